#pragma once
// "Merge Multiple PDFs": a modal window that merges a list of PDF files, top to bottom, into one
// output, asking each protected file's password as it opens it.
#include "eklo_core/toolkit/top_window.h"

#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;

namespace eklo::book::pdf_viewer {

class MultiplePdfMergeDialog : public toolkit::TopWindow {
    Q_OBJECT
    friend class MultiplePdfMergeDialogTestPeer;

public:
    // on_saved(output) runs after a successful merge, once the dialog is gone.
    MultiplePdfMergeDialog(QWidget *parent, const QStringList &initial_paths = {},
                           std::function<void(const QString &)> on_saved = {});

    QStringList paths() const;
    QString output_path() const;
    void set_output_path(const QString &path);
    QString status_text() const;
    QListWidget *path_list() const { return list_; }

private:
    // An empty path or one already listed (same text) is ignored; the first path proposes the output
    // "{path without extension}_merged.pdf" while the output entry is empty.
    void _add_path(const QString &path);
    void _add_pdfs();
    void _remove_selected();
    void _move_selected(int direction);
    void _browse_output();
    void _merge();

    std::function<void(const QString &)> on_saved_;
    QListWidget *list_ = nullptr;
    QLineEdit *output_ = nullptr;
    QLabel *status_ = nullptr;
};

} // namespace eklo::book::pdf_viewer
