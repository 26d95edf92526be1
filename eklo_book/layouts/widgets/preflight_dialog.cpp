/*
 * Shows a finished preflight report as a bold line of counts over a table of issues, and copies
 * its text form to the clipboard on request. The dialog fills its widgets once, in the
 * constructor, from its own copy of the report, and has no way to reload. The level strings tie
 * the parts together: they pick the colours, name the table's row tags and mark the rows.
 */
#include "eklo_book/layouts/widgets/preflight_dialog.h"

#include "eklo_core/toolkit/tree_table.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book::layouts {

namespace {

// Each string serves as a row tag and as the key for level_color(), so a new level needs an entry
// in both places.
const QStringList LEVELS = {QStringLiteral("error"), QStringLiteral("warning"), QStringLiteral("info")};

} // namespace

// The match is exact and in lower case; another string, "ERROR" included, gives an invalid QColor.
QColor PreflightDialog::level_color(const QString &level) {
    if (level == QLatin1String("error")) return QColor(QStringLiteral("#a02020"));
    if (level == QLatin1String("warning")) return QColor(QStringLiteral("#9a6200"));
    if (level == QLatin1String("info")) return QColor(QStringLiteral("#40556d"));
    return {};
}

PreflightDialog::PreflightDialog(const PreflightReport &report, QWidget *parent) : QDialog(parent), report_(report) {
    setWindowTitle(QStringLiteral("Book Layout Preflight"));
    setModal(false);
    resize(980, 560);
    setMinimumSize(720, 400);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);

    summary_ = new QLabel(QStringLiteral("%1 pages | %2 errors | %3 warnings")
                              .arg(report_.page_count)
                              .arg(report_.error_count())
                              .arg(report_.warning_count()),
                          this);
    QFont bold = summary_->font();
    bold.setBold(true);
    bold.setPointSize(11);
    summary_->setFont(bold);
    layout->addWidget(summary_);

    table_ = new toolkit::TreeTable({{QStringLiteral("level"), QStringLiteral("Level"), 80},
                                     {QStringLiteral("code"), QStringLiteral("Code"), 190},
                                     {QStringLiteral("location"), QStringLiteral("Location"), 220},
                                     {QStringLiteral("message"), QStringLiteral("Message"), 430, 20, true}},
                                    false, this);
    for (const QString &level : LEVELS) table_->tag_configure(level, toolkit::RowStyle{level_color(level), {}, {}});
    QList<toolkit::TreeTable::NewRow> rows;
    rows.reserve(qsizetype(report_.issues.size()));
    // The level appears in capitals, but the tag keeps the report's own spelling, because the tags
    // above are configured in lower case: "error" shows as "ERROR" and still finds its colour.
    for (const PreflightIssue &issue : report_.issues)
        rows.append({{}, {}, {issue.level.toUpper(), issue.code, issue.location, issue.message}, {issue.level}});
    table_->insert_rows({}, -1, rows);
    layout->addWidget(table_, 1);

    auto *buttons = new QHBoxLayout;
    copy_ = new QPushButton(QStringLiteral("Copy Report"), this);
    close_ = new QPushButton(QStringLiteral("Close"), this);
    buttons->addWidget(copy_);
    buttons->addStretch(1);
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    connect(copy_, &QPushButton::clicked, this, &PreflightDialog::copy_report);
    connect(close_, &QPushButton::clicked, this, &QDialog::close);
}

void PreflightDialog::copy_report() { QApplication::clipboard()->setText(report_.as_text()); }

PreflightDialog *show_preflight_report(QWidget *parent, const PreflightReport &report) {
    auto *dialog = new PreflightDialog(report, parent);
    // Closing the dialog deletes it, so the returned pointer must not be used after that. The
    // attribute is set here and not in the constructor, which leaves the lifetime of a directly
    // built dialog to its creator.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

} // namespace eklo::book::layouts
