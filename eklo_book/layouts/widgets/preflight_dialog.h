#pragma once
// The preflight report in a window of its own: counts, one coloured row per issue, and the
// report's text form for the clipboard.
#include "eklo_book/layouts/preflight.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace eklo::toolkit {
class TreeTable;
}

namespace eklo::book::layouts {

class PreflightDialog : public QDialog {
    Q_OBJECT
public:
    // Transient for the parent and not modal.
    explicit PreflightDialog(const PreflightReport &report, QWidget *parent = nullptr);

    const PreflightReport &report() const { return report_; }
    QLabel *summary_label() const { return summary_; }
    toolkit::TreeTable *issue_table() const { return table_; }
    QPushButton *copy_button() const { return copy_; }
    QPushButton *close_button() const { return close_; }

    // Replaces the clipboard content with the report's text.
    void copy_report();

    // The row colour of each level: error #a02020, warning #9a6200, info #40556d.
    static QColor level_color(const QString &level);

private:
    PreflightReport report_;
    QLabel *summary_;
    toolkit::TreeTable *table_;
    QPushButton *copy_;
    QPushButton *close_;
};

// Opens the report over the parent window and returns it.
PreflightDialog *show_preflight_report(QWidget *parent, const PreflightReport &report);

} // namespace eklo::book::layouts
