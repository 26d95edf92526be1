#pragma once
// "Import TOC JSON": the entries of a contents JSON file reviewed before they are imported, with
// the file's warnings and the bulk level bar. The entries change only on "Import".
#include "eklo_book/generator/toc_json_import.h"

#include <QDialog>
#include <QList>

class QLabel;

namespace eklo::toolkit {
class TreeTable;
}

namespace eklo::book::generator {

class TocJsonPreviewDialog : public QDialog {
    Q_OBJECT
public:
    // A modal child of `owner` over the entries read from `path`.
    TocJsonPreviewDialog(QWidget *owner, const QString &path, const QList<toc_json::TocJsonEntry> &entries);

    // The reviewed entries ("Import" hands them on).
    const QList<toc_json::TocJsonEntry> &working() const { return working_; }
    // Sets the level of the rows (their ids) in the working copy and in the table.
    void set_level(const QStringList &rows, int level);

    QLabel *warnings_label = nullptr; // none when the file has no warnings
    toolkit::TreeTable *table = nullptr;

private:
    QList<toc_json::TocJsonEntry> working_;
};

} // namespace eklo::book::generator
