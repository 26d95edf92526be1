/*
 * Checks the preflight dialog from both ends: a report with one issue of each level opened through
 * show_preflight_report, and a report with no issues built directly on the stack. The first test
 * walks one dialog through its whole life, from window setup through summary, table rows and
 * clipboard to closing and deletion, so its steps depend on their order. Expected clipboard text
 * comes from the report's own as_text, which ties the copy button to that format.
 */
#include "eklo_book/layouts/widgets/preflight_dialog.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

using namespace eklo::book::layouts;

namespace {

PreflightReport report_of_all_levels() {
    std::vector<PreflightIssue> issues = {
        {"info", "automatic_template_selected", "Template 'g43' was chosen automatically", "unit u"},
        {"warning", "page_underfilled", "Estimated page fill is only 8%", "page 2, chapter c, section s"},
        {"error", "content_range_missing", "Items 6-6 are not assigned to a page",
         "page 2, chapter c, section s, unit u"},
    };
    // The issues are written above as info, warning, error, the reverse of what the rows must
    // show. Without this sort the row checks in the first test would meet INFO first.
    sort_preflight_issues(issues);
    return PreflightReport{.page_count = 2, .issues = issues};
}

} // namespace

TEST(PreflightDialog, ShowsTheReportAsColouredRowsInReportOrder) {
    QMainWindow parent;
    parent.show();
    // QPointer turns null when the dialog is destroyed, which lets the last check of the test
    // detect the deletion without touching freed memory.
    QPointer<PreflightDialog> dialog = show_preflight_report(&parent, report_of_all_levels());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Book Layout Preflight");
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->parentWidget(), &parent);
    EXPECT_EQ(dialog->size(), QSize(980, 560));
    EXPECT_EQ(dialog->minimumSize(), QSize(720, 400));
    EXPECT_EQ(dialog->layout()->contentsMargins(), QMargins(12, 12, 12, 12));
    EXPECT_EQ(dialog->summary_label()->text(), "2 pages | 1 errors | 1 warnings");
    EXPECT_TRUE(dialog->summary_label()->font().bold());
    EXPECT_EQ(dialog->summary_label()->font().pointSize(), 11);

    eklo::toolkit::TreeTable *table = dialog->issue_table();
    QStringList headings;
    for (int c = 0; c < table->columnCount(); ++c) headings << table->headerItem()->text(c);
    EXPECT_EQ(headings, (QStringList{"Level", "Code", "Location", "Message"}));
    // Column 3 is left out because it stretches, so its width follows the window instead of a
    // fixed number.
    for (const auto &[column, width] : std::vector<std::pair<int, int>>{{0, 80}, {1, 190}, {2, 220}})
        EXPECT_EQ(table->header()->sectionSize(column), width) << column;
    EXPECT_EQ(table->header()->sectionResizeMode(3), QHeaderView::Stretch);
    EXPECT_EQ(table->header()->sectionResizeMode(0), QHeaderView::Interactive);

    const QStringList rows = table->children();
    ASSERT_EQ(rows.size(), 3);
    const QStringList colours{"#a02020", "#9a6200", "#40556d"};
    const QStringList levels{"ERROR", "WARNING", "INFO"};
    for (int r = 0; r < 3; ++r) {
        QTreeWidgetItem *item = table->row(rows[r]);
        EXPECT_EQ(item->text(0), levels[r]);
        // Column 3 stands for the row here: the message text carries the colour of the level, not
        // just the level cell.
        EXPECT_EQ(item->foreground(3).color().name(), colours[r]) << r;
    }
    EXPECT_EQ(table->values(rows[0]),
              (QStringList{"ERROR", "content_range_missing", "page 2, chapter c, section s, unit u",
                           "Items 6-6 are not assigned to a page"}));

    // Writes a picture of the dialog when the variable names a file; an unset or empty variable
    // skips it and no check depends on it.
    if (const QByteArray shot = qgetenv("EKLO_PREFLIGHT_SCREENSHOT"); !shot.isEmpty())
        dialog->grab().save(QString::fromLocal8Bit(shot));

    // A known text goes in first, so the comparison below can succeed only if the click really
    // replaced the clipboard.
    QApplication::clipboard()->setText("before");
    dialog->copy_button()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), report_of_all_levels().as_text());
    EXPECT_EQ(dialog->copy_button()->text(), "Copy Report");

    dialog->close_button()->click();
    // A deleteLater request waits for an event loop, and none runs here, so the pending deletions
    // are delivered by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog); // closed and deleted
}

TEST(PreflightDialog, AReportWithoutIssuesHasNoRows) {
    PreflightDialog dialog(PreflightReport{.page_count = 0});
    EXPECT_EQ(dialog.summary_label()->text(), "0 pages | 0 errors | 0 warnings");
    EXPECT_TRUE(dialog.issue_table()->children().isEmpty());
    dialog.copy_report();
    EXPECT_EQ(QApplication::clipboard()->text(), "Pages: 0\nErrors: 0\nWarnings: 0\n\nNo issues found.");
}
