/*
 * Checks how a layout plan is shown as page cards, page details and notices. The rules for columns
 * and texts are called directly, without a window on screen; the later tests show the preview and
 * read the canvas back through its tags. Pages are numbered from 1 in the plan, while tags,
 * details and the selection use indexes from 0. Drawing depends on the real width of the canvas,
 * so those tests wait for the window and process events before they look at positions.
 */
#include "eklo_book/layouts/widgets/layout_plan_preview.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

using namespace eklo::book::layouts;

namespace {

// The single template has one block with a source and one without; the details show the missing
// source as "-".
LayoutDefinition definition() {
    LayoutDefinition layout{.id = "L", .name = "Classic"};
    layout.page_templates = {
        PageTemplate{.id = "grid6",
                     .mode = LayoutMode::GRID,
                     .blocks = {BlockTemplate{.id = "title", .type = "text", .source = "unit.title"},
                                BlockTemplate{.id = "cells", .type = "diagram_grid"}}}};
    return layout;
}

// Has no slices, an estimated fill of zero and a template the definition knows. The tests change
// just the fields they are about.
PlannedPage page(int number) {
    return PlannedPage{
        .number = number, .chapter_id = "c", .section_id = "s", .template_id = "grid6", .mode = LayoutMode::GRID};
}

// The page at index i has number i + 1, so pages[2] is page 3.
LayoutPlan plan_of(int pages) {
    LayoutPlan plan{.book_id = "book", .layout_id = "L"};
    for (int i = 1; i <= pages; ++i) plan.pages.push_back(page(i));
    return plan;
}

BookPlan book() { return BookPlan{.id = "book", .title = "Life and Death", .layout_id = "L"}; }

} // namespace

TEST(LayoutPlanPreview, ColumnsFollowTheCanvasWidth) {
    // The pairs sit on the edges of the rule: a left margin of 18 and 196 for each column, a 178
    // wide card and its gap. Two columns need 18 + 2 * 196 = 410 and three need 606, so 409 and
    // 605 stay one lower. Narrower canvases, even of width 0, still get one column.
    const std::vector<std::pair<int, int>> cases = {{0, 1},   {150, 1}, {409, 1}, {410, 2},
                                                    {605, 2}, {606, 3}, {1000, 5}};
    for (const auto &[width, columns] : cases) EXPECT_EQ(LayoutPlanPreview::column_count(width), columns) << width;
}

TEST(LayoutPlanPreview, CardTexts) {
    PlannedPage two_units = page(3);
    // Slices are zero-based with an exclusive end: 0 to 6 reads "1-6" and 6 to 9 reads "7-9".
    two_units.slices = {{"a", 0, 6}, {"b", 6, 9}};
    // Rounded to whole percent: 0.726 gives 73%, and 0.304 further down gives 30%.
    two_units.estimated_fill = 0.726;
    two_units.selection_rule_id = "r1";
    PlannedPage pending = page(4);
    pending.requires_measurement = true;
    // The fill is set on purpose: a page that still needs measuring shows the pending line in
    // place of the percentage.
    pending.estimated_fill = 0.5;
    PlannedPage continuation = page(5);
    continuation.fragment_index = 2;
    continuation.fragment_count = 3;
    continuation.estimated_fill = 0.304;
    PlannedPage blank = page(6);
    // The blank flag outranks the rest: the template, chapter and section that page() filled in do
    // not appear on the card.
    blank.blank = true;
    // The pages are copied into the table here, so changes to them have to come before this line.
    const std::vector<std::pair<PlannedPage, QString>> cases = {
        {two_units, "grid6\n\nChapter\nc\n\nSection\ns\n\nItems\n1-6, 7-9\n\nEstimated fill: 73%\n\nRule: r1"},
        {pending, "grid6\n\nChapter\nc\n\nSection\ns\n\nItems\n-\n\nFinal flow length pending"},
        {page(7), "grid6\n\nChapter\nc\n\nSection\ns\n\nItems\n-"}, // fill 0: no fill line
        {continuation, "grid6\n\nChapter\nc\n\nSection\ns\n\nItems\n-\n\nEstimated fill: 30%\nContinuation 2/3"},
        {blank, "Blank page\n\nChapter starts on recto"},
    };
    for (const auto &[planned, text] : cases) EXPECT_EQ(LayoutPlanPreview::card_text(planned), text) << planned.number;
}

TEST(LayoutPlanPreview, DetailsOfPagesAndNoticeLocations) {
    LayoutPlan plan = plan_of(3);
    plan.pages[0].slices = {{"a", 0, 6}, {"b", 6, 9}};
    plan.pages[0].estimated_fill = 0.5;
    plan.pages[0].selection_rule_id = "r1";
    plan.pages[0].selection_reason = "first page";
    // The second page gathers the optional parts: a continuation, a pending measurement with its
    // note, and an empty chapter that is shown as "-".
    plan.pages[1].fragment_index = 2;
    plan.pages[1].fragment_count = 3;
    plan.pages[1].requires_measurement = true;
    plan.pages[1].measurement_note = "flow estimate";
    plan.pages[1].chapter_id = "";
    plan.pages[2].blank = true;
    plan.pages[2].template_id = "not in the definition"; // blank pages name no template of the layout
    // The window is never shown; the detail texts come from the plan and the definition alone.
    LayoutPlanPreview preview(nullptr, book(), definition(), plan);
    // The number in brackets is the size of the range, end minus start: 6 to 9 gives "7-9 (3)".
    EXPECT_EQ(preview.detail_text(0), "Page: 1\nChapter: c\nSection: s\nTemplate: grid6\nMode: grid\n"
                                      "Final measurement: not required\nEstimated fill: 50%\nMeasurement: -\n"
                                      "Selection rule: r1\nSelection reason: first page\n\nContent ranges:\n"
                                      "  a: 1-6 (6)\n  b: 7-9 (3)\n\nBlocks:\n  title: text <- unit.title\n"
                                      "  cells: diagram_grid <- -");
    // Unlike the card, the details keep the fill line when the fill is zero or the measurement is
    // pending, and the continuation line appears just for a page in several fragments.
    EXPECT_EQ(preview.detail_text(1), "Page: 2\nChapter: -\nSection: s\nTemplate: grid6\nMode: grid\n"
                                      "Final measurement: required\nContinuation: 2/3\nEstimated fill: 0%\n"
                                      "Measurement: flow estimate\nSelection rule: -\nSelection reason: -\n\n"
                                      "Content ranges:\n  none\n\nBlocks:\n  title: text <- unit.title\n"
                                      "  cells: diagram_grid <- -");
    // The blank page prints its unknown template id as it is and has no "Blocks" part, as there is
    // no template to take blocks from.
    EXPECT_EQ(preview.detail_text(2), "Page: 3\nChapter: c\nSection: s\nTemplate: not in the definition\nMode: grid\n"
                                      "Final measurement: not required\nEstimated fill: 0%\nMeasurement: -\n"
                                      "Selection rule: -\nSelection reason: -\n\nContent ranges:\n  none");
    // With three pages the valid indexes are 0 to 2. One past the end and a negative index both
    // give an empty text instead of an error.
    EXPECT_EQ(preview.detail_text(3), "");
    EXPECT_EQ(preview.detail_text(-1), "");

    // Empty ids are left out together with their slash, so a notice without a section reads "c/u"
    // and not "c//u".
    const std::vector<std::pair<LayoutIssue, QString>> locations = {
        {LayoutIssue{.chapter_id = "c", .section_id = "s", .unit_id = "u"}, "c/s/u"},
        {LayoutIssue{.chapter_id = "c", .unit_id = "u"}, "c/u"},
        {LayoutIssue{}, ""},
    };
    for (const auto &[issue, location] : locations) EXPECT_EQ(LayoutPlanPreview::notice_location(issue), location);
}

TEST(LayoutPlanPreview, APageNamingATemplateTheDefinitionLacksIsRefused) {
    LayoutPlan plan = plan_of(1);
    plan.pages[0].template_id = "missing";
    // The constructor itself throws, before there is a window to show. A blank page is exempt, as
    // the third page of the previous test shows.
    EXPECT_THROW(LayoutPlanPreview(nullptr, book(), definition(), plan), eklo::core::KeyError);
}

TEST(LayoutPlanPreview, WindowDrawsCardsInRowsAndSelectsByClick) {
    QMainWindow parent;
    parent.show();
    LayoutPlan plan = plan_of(5);
    plan.issues = {
        LayoutIssue{
            .level = IssueLevel::Error, .message = "Items 6-6 are not assigned", .chapter_id = "c", .unit_id = "u"},
        LayoutIssue{.level = IssueLevel::Warning, .message = "Underfilled", .section_id = "s"},
        LayoutIssue{.level = IssueLevel::Info, .message = "Chosen automatically"}};
    QPointer<LayoutPlanPreview> preview = show_layout_plan_preview(&parent, book(), definition(), plan);
    // The sizes and the canvas positions below hold once the window system has shown the window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    EXPECT_EQ(preview->windowTitle(), "Book Layout Preview - Life and Death");
    EXPECT_FALSE(preview->isModal());
    EXPECT_EQ(preview->size(), QSize(1080, 720));
    EXPECT_EQ(preview->minimumSize(), QSize(760, 520));
    EXPECT_TRUE(preview->title_label()->font().bold());
    EXPECT_EQ(preview->title_label()->font().pointSize(), 12);
    EXPECT_EQ(preview->summary_label()->text(), "Classic | 5 planned pages | 3 notices");
    EXPECT_EQ(preview->notebook()->tab_label(0), "Page");
    EXPECT_EQ(preview->notebook()->tab_label(1), "Notices (3)");

    eklo::toolkit::TreeTable *notices = preview->notice_table();
    EXPECT_EQ(notices->header()->sectionSize(0), 65);
    EXPECT_EQ(notices->header()->sectionSize(1), 110);
    EXPECT_EQ(notices->header()->sectionResizeMode(2), QHeaderView::Stretch);
    const QStringList rows = notices->children();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(notices->values(rows[0]), (QStringList{"error", "c/u", "Items 6-6 are not assigned"}));
    // The severity colours the text of the row; the checks read it in the first column for the
    // error and in the last one for the warning.
    EXPECT_EQ(notices->row(rows[0])->foreground(0).color().name(), "#9b1c1c");
    EXPECT_EQ(notices->row(rows[1])->foreground(2).color().name(), "#8a5a00");
    EXPECT_EQ(notices->row(rows[2])->foreground(0).style(), Qt::NoBrush); // info keeps the default colour

    // A canvas 420 pixels wide holds two columns: page 3 starts the second row.
    preview->canvas()->setFixedWidth(420 + preview->canvas()->verticalScrollBar()->width());
    // Delivers the resize, after which the cards are laid out for the new width.
    QApplication::processEvents();
    // The fixed positions and clicks below are worked out for 420 pixels, so the test stops here
    // if the viewport has another width.
    ASSERT_EQ(preview->canvas()->viewport()->width(), 420);
    eklo::toolkit::TagCanvas *canvas = preview->canvas();
    // The corner is 18 + column * 196 across and 18 + row * 248 down. Index 4 lies in column 0 of
    // row 2, so its top is 18 + 2 * 248 = 514.
    const std::vector<std::pair<int, QPointF>> corners = {
        {0, {18, 18}}, {1, {214, 18}}, {2, {18, 266}}, {4, {18, 514}}};
    for (const auto &[index, corner] : corners) {
        const QList<int> card = canvas->find_withtag(QStringLiteral("page_%1").arg(index));
        ASSERT_EQ(card.size(), 3) << index; // rectangle, heading, body
        // The rectangle is the first of the card's three items. The cast gives null for another
        // item type, and the assertion stops the test before it is used.
        auto *rect = dynamic_cast<QGraphicsRectItem *>(canvas->item(card[0]));
        ASSERT_TRUE(rect);
        EXPECT_EQ(rect->rect(), QRectF(corner, QSizeF(178, 230))) << index;
    }
    // Five pages in two columns need three rows, the last one half filled, which makes a height of
    // 18 + 744 = 762.
    EXPECT_EQ(canvas->sceneRect(), QRectF(0, 0, 420, 18 + 3 * 248));
    // Looks the item up by its tag on each call, so it does not depend on the items surviving a
    // change of the selection.
    auto outline = [&](int index) {
        auto *rect = dynamic_cast<QGraphicsRectItem *>(
            canvas->item(canvas->find_withtag(QStringLiteral("page_%1").arg(index))[0]));
        return std::make_pair(rect->pen().color().name(), rect->pen().widthF());
    };
    // The first page is selected on opening: its outline is thicker and in another colour, and the
    // details already describe it.
    EXPECT_EQ(outline(0), std::make_pair(QString("#b9472f"), 3.0));
    EXPECT_EQ(outline(1), std::make_pair(QString("#777269"), 1.0));
    EXPECT_TRUE(preview->details()->toPlainText().startsWith("Page: 1\n"));

    // The point (250, 60) lies in the second card, which spans 214 to 392 across and 18 to 248
    // down. view_point() turns canvas coordinates into those the mouse event needs.
    QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {}, canvas->view_point(QPointF(250, 60)));
    EXPECT_EQ(preview->selected_index(), 1);
    EXPECT_EQ(outline(1), std::make_pair(QString("#b9472f"), 3.0));
    EXPECT_EQ(outline(0), std::make_pair(QString("#777269"), 1.0));
    EXPECT_TRUE(preview->details()->toPlainText().startsWith("Page: 2\n"));
    // The first card ends at 18 + 178 = 196 and the second starts at 214, so 205 hits neither.
    // Such a click keeps the selection.
    QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {}, canvas->view_point(QPointF(205, 60))); // the gap
    EXPECT_EQ(preview->selected_index(), 1);

    // Does nothing unless the environment variable names a file, in which case an image of the
    // window is written there.
    if (const QByteArray shot = qgetenv("EKLO_PLAN_PREVIEW_SCREENSHOT"); !shot.isEmpty())
        preview->grab().save(QString::fromLocal8Bit(shot));

    preview->close_button()->click();
    // The close button leaves a pending deletion. It must be delivered before the QPointer can be
    // null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(preview);
}

TEST(LayoutPlanPreview, AnEmptyPlanDrawsNoCardsAndKeepsOneRow) {
    LayoutPlanPreview preview(nullptr, book(), definition(), LayoutPlan{});
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    QApplication::processEvents();
    preview.redraw();
    EXPECT_EQ(preview.canvas()->item_count(), 0);
    // The scroll area keeps the height of one row, 18 + 248 = 266, although there is nothing to
    // draw in it.
    EXPECT_EQ(preview.canvas()->sceneRect().height(), 18 + 248);
    EXPECT_EQ(preview.details()->toPlainText(), "");
    // The summary drops its notices part when there are none, while the tab title keeps the zero.
    EXPECT_EQ(preview.summary_label()->text(), "Classic | 0 planned pages");
    EXPECT_EQ(preview.notebook()->tab_label(1), "Notices (0)");
}

TEST(LayoutPlanPreview, ALongPlanDrawsTheRowsNearTheViewAndScrollingDrawsTheRest) {
    LayoutPlan plan{.book_id = "book", .layout_id = "L"};
    // 600 pages are far more than the window can show at once, so most rows lie outside the view.
    for (int n = 1; n <= 600; ++n) plan.pages.push_back(page(n));
    LayoutPlanPreview preview(nullptr, book(), definition(), plan);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    QApplication::processEvents();
    preview.redraw();
    eklo::toolkit::TagCanvas *canvas = preview.canvas();
    // Taken from the real viewport, because the default width of the canvas is not fixed by this
    // test.
    const int columns = LayoutPlanPreview::column_count(canvas->viewport()->width());
    // Division rounded up, so a partly filled last row counts: five columns give 604 / 5 = 120
    // rows, and seven give 606 / 7 = 86.
    const int rows = (600 + columns - 1) / columns;
    EXPECT_EQ(canvas->sceneRect().height(), 18 + rows * 248); // the whole plan scrolls
    EXPECT_EQ(canvas->find_withtag("page_0").size(), 3u);
    EXPECT_TRUE(canvas->find_withtag("page_599").isEmpty());
    // An upper bound instead of an exact number, since the count of drawn rows depends on the
    // window's height. Drawing the whole plan would put 600 cards on the canvas.
    EXPECT_LT(canvas->find_withtag("card").size(), 200);

    // Scrolling to the end must bring in the last rows once the events have run, and cards far
    // from the view are taken off again, so the number of items stays bounded.
    canvas->verticalScrollBar()->setValue(canvas->verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_EQ(canvas->find_withtag("page_599").size(), 3u);
    EXPECT_TRUE(canvas->find_withtag("page_0").isEmpty());
    // A click on the last card still selects it.
    const QList<int> last = canvas->find_withtag("page_599");
    // Read after the scrolling, because the last card has no items before it. Its centre is a
    // point inside the card whatever the number of columns is.
    const QRectF card = canvas->item(last[0])->sceneBoundingRect();
    QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {}, canvas->view_point(card.center()));
    // The index counts within the whole plan and not within the drawn cards, so page 600 is 599.
    EXPECT_EQ(preview.selected_index(), 599);
}
