/*
 * Checks geometry editing on two levels: first the functions that snap, clamp or refuse rectangles
 * in millimetres, then the editor window driven by mouse events and button clicks. The long window
 * test is one sequence in which steps build on the rectangles and selection left by earlier ones,
 * so they cannot be reordered freely. Most drag distances are written as millimetres times the
 * editor's scale, which keeps the expected results independent of the canvas size.
 */
#include "eklo_book/layouts/widgets/visual_geometry_editor.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsRectItem>
#include <QJsonArray>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace eklo::book::layouts;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// An A5 page: a heading band and two grid cells of one unit.
GeometryPage a5_page() {
    GeometryPage page{.number = 2, .width_mm = 148, .height_mm = 210, .template_id = "g"};
    // The two cells share a block_id and differ in item_index, which gives them the keys "cell:0"
    // and "cell:1". The title's 12.3 and 10.1 lie off the half-millimetre grid, so the tests can
    // tell an untouched rectangle from a snapped one.
    page.blocks = {
        BlockPlacement{.block_id = "title", .block_type = "heading", .rect = {12.3, 10.1, 120, 12.2}},
        BlockPlacement{.block_id = "cell", .block_type = "go_diagram", .rect = {12, 30, 60, 60}, .item_index = 0},
        BlockPlacement{.block_id = "cell", .block_type = "go_diagram", .rect = {76, 30, 60, 60}, .item_index = 1},
    };
    return page;
}

// Gives the message of a core error, or a fixed text when nothing was thrown, so a missing refusal
// shows up as a plain mismatch.
QString failure(const std::function<void()> &f) {
    try {
        f();
    } catch (const eklo::core::Error &e) {
        return e.message();
    }
    return "no failure";
}

// Sends a full press, move and release. The points are canvas coordinates and are converted to
// whole viewport pixels first; the small rounding this causes disappears when the result snaps to
// half a millimetre.
void drag(VisualGeometryEditor &editor, QPointF from, QPointF to) {
    QWidget *viewport = editor.canvas()->viewport();
    const QPoint start = editor.canvas()->view_point(from);
    const QPoint end = editor.canvas()->view_point(to);
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    // A move event has no button of its own but must report the left one as held, hence NoButton
    // followed by LeftButton. sendEvent delivers it before the release.
    QMouseEvent move(QEvent::MouseMove, QPointF(end), viewport->mapToGlobal(QPointF(end)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, end);
}

} // namespace

TEST(GeometryEditing, SnappingAndClamping) {
    // Exact ties go to the even half step: 10.25 doubles to 20.5, rounds to 20 and gives 10.0,
    // while 10.75 doubles to 21.5, rounds to 22 and gives 11.0.
    const std::vector<std::pair<double, double>> snaps = {{10.25, 10.0}, {10.75, 11.0}, {10.2, 10.0}, {10.3, 10.5},
                                                          {2.8, 3.0},    {2.7, 2.5},    {0.25, 0.0},  {-0.3, -0.5}};
    for (const auto &[mm, snapped] : snaps) EXPECT_EQ(snap_half_mm(mm), snapped) << mm;

    // On the 148 x 210 page this block ends at x 140 and y 50, which leaves 8 mm to the right. The
    // limits expected below follow from that.
    const RectMM start{100, 20, 40, 30};
    struct Case {
        DragMode mode;
        double dx, dy;
        RectMM expected;
    };
    const std::vector<Case> cases = {
        {DragMode::Move, 30, 0, {108, 20, 40, 30}}, // right edge stops at 148
        {DragMode::Move, -150, -50, {0, 0, 40, 30}},    {DragMode::Move, 1.3, 0.2, {101.5, 20, 40, 30}},
        {DragMode::Resize, -50, -40, {100, 20, 3, 3}},  // at least 3 mm
        {DragMode::Resize, 100, 300, {8, 0, 140, 210}}, // at most the page, moved back inside
        {DragMode::Resize, 200, 0, {0, 20, 148, 30}},   {DragMode::Resize, 5.2, 0.1, {100, 20, 45, 30}},
    };
    for (const Case &c : cases) {
        const RectMM r = dragged_rect(c.mode, start, c.dx, c.dy, 148, 210);
        EXPECT_EQ(r, c.expected) << c.dx << "," << c.dy << " -> " << r.x << " " << r.y << " " << r.width << " "
                                 << r.height;
    }

    // Snapping comes before the checks, so a width of 2.8 becomes 3 and passes, while 2.7 becomes
    // 2.5 and is refused below.
    EXPECT_EQ(typed_rect(10.25, 10.75, 2.8, 50, 148, 210), (RectMM{10, 11, 3, 50}));
    // The edge cases also snap first: -0.3 becomes -0.5, 48.3 becomes 48.5 and ends at 148.5, and
    // 40.3 becomes 40.5 and ends at 210.5.
    const std::vector<std::pair<std::array<double, 4>, QString>> refused = {
        {{10, 10, 2.7, 50}, "Block width and height must be at least 3 mm"},
        {{10, 10, 50, 1}, "Block width and height must be at least 3 mm"},
        {{-0.3, 10, 50, 50}, "Block must stay inside the page"},
        {{100, 10, 48.3, 50}, "Block must stay inside the page"},
        {{0, 170, 50, 40.3}, "Block must stay inside the page"},
    };
    for (const auto &[v, message] : refused)
        EXPECT_EQ(failure([&] { typed_rect(v[0], v[1], v[2], v[3], 148, 210); }), message) << v[0];
    EXPECT_EQ(typed_rect(98, 170, 50, 40, 148, 210), (RectMM{98, 170, 50, 40})); // touching the edges is inside
}

TEST(VisualGeometryEditor, DragsResizesTypesAndResets) {
    QMainWindow parent;
    ScriptedDialogs boxes;
    std::optional<QJsonObject> accepted;
    QPointer<VisualGeometryEditor> editor = show_visual_geometry_editor(
        &parent, a5_page(), [&](const QJsonObject &rects) { accepted = rects; });
    // The scale depends on the laid-out canvas, so the window must be exposed and its pending
    // resizes handled before positions are read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    QApplication::processEvents();
    EXPECT_EQ(editor->windowTitle(), "Page Geometry - Page 2");
    EXPECT_EQ(editor->size(), QSize(980, 760));
    EXPECT_EQ(editor->minimumSize(), QSize(760, 600));
    EXPECT_EQ(editor->keys(), (QStringList{"title", "cell:0", "cell:1"}));
    EXPECT_EQ(editor->selected_key(), "title");
    EXPECT_DOUBLE_EQ(editor->field(0)->value(), 12.3); // never changed: unsnapped
    EXPECT_DOUBLE_EQ(editor->field(3)->value(), 12.2);

    const QSize canvas = editor->canvas()->viewport()->size();
    // Recomputes the editor's fit independently: 20 pixels are kept free on each side, and the
    // tighter direction decides.
    const double scale = std::min((canvas.width() - 40) / 148.0, (canvas.height() - 40) / 210.0);
    EXPECT_DOUBLE_EQ(editor->scale(), scale);
    EXPECT_DOUBLE_EQ(editor->page_origin().y(), std::max(20.0, (canvas.height() - 210 * scale) / 2));
    auto *selected = dynamic_cast<QGraphicsRectItem *>(
        editor->canvas()->item(editor->canvas()->find_withtag("block_title").first()));
    EXPECT_EQ(selected->pen().color().name(), "#b33b27");
    EXPECT_EQ(selected->brush().color().name(), "#d9e2ef");
    EXPECT_EQ(editor->canvas()->find_withtag("handle").size(), 1);

    // Moving the second cell far to the right stops at the page's right edge.
    const QRectF cell = editor->screen_rect("cell:1");
    drag(*editor, cell.center(), cell.center() + QPointF(100 * scale, 0));
    EXPECT_EQ(editor->selected_key(), "cell:1");
    EXPECT_EQ(editor->block_choice()->currentText(), "cell:1");
    EXPECT_EQ(editor->current_rect("cell:1"), (RectMM{88, 30, 60, 60}));
    EXPECT_DOUBLE_EQ(editor->field(0)->value(), 88);

    // Resizing from the lower-right corner, below the minimum.
    const QRectF first = editor->screen_rect("cell:0");
    // Three pixels inside the corner is within reach of the resize handle. The pull to the left is
    // almost 80 mm, more than the width of 60, so the width stops at 3 while the height stays.
    drag(*editor, first.bottomRight() - QPointF(3, 3), first.bottomRight() - QPointF(80 * scale, 3));
    EXPECT_EQ(editor->current_rect("cell:0"), (RectMM{12, 30, 3, 60}));

    // A press outside every block changes nothing.
    drag(*editor, QPointF(2, 2), QPointF(60, 60));
    EXPECT_EQ(editor->selected_key(), "cell:0");

    // Typed coordinates: refused ones change nothing, accepted ones are snapped.
    editor->field(2)->setValue(2.7);
    boxes.expect(DialogCall::Error, "Page Geometry");
    editor->button("Apply Coordinates")->click();
    EXPECT_EQ(boxes.calls().back().message, "Block width and height must be at least 3 mm");
    EXPECT_EQ(editor->current_rect("cell:0"), (RectMM{12, 30, 3, 60}));
    // A refused entry leaves the typed numbers in the fields, so x and width are replaced here
    // while y and height still hold 30 and 60.
    editor->field(0)->setValue(10.25);
    editor->field(2)->setValue(2.8);
    editor->button("Apply Coordinates")->click();
    EXPECT_EQ(editor->current_rect("cell:0"), (RectMM{10, 30, 3, 60}));

    // Optional: a picture is saved when the variable names a file. It is taken before the resets,
    // so the edited blocks are visible.
    if (const QByteArray shot = qgetenv("EKLO_GEOMETRY_EDITOR_SCREENSHOT"); !shot.isEmpty())
        editor->grab().save(QString::fromLocal8Bit(shot));

    editor->button("Reset Selected")->click();
    EXPECT_EQ(editor->current_rect("cell:0"), (RectMM{12, 30, 60, 60}));
    // Resetting one block must leave the other's move in place.
    EXPECT_EQ(editor->current_rect("cell:1"), (RectMM{88, 30, 60, 60}));
    editor->block_choice()->setCurrentText("title");
    drag(*editor, editor->screen_rect("title").center(), editor->screen_rect("title").center() + QPointF(9, 9));
    editor->button("Reset Page")->click();
    // The drag had snapped the title, so equality with 12.3 and 10.1 shows that the original
    // values return, not their rounded forms.
    for (const BlockPlacement &block : a5_page().blocks)
        EXPECT_EQ(editor->current_rect(PageGeometryEngine::placement_key(block)), block.rect);
    EXPECT_DOUBLE_EQ(editor->field(1)->value(), 10.1);

    // The rectangle read before the first drag fits again, because the page reset put this cell
    // back where it started.
    drag(*editor, cell.center(), cell.center() + QPointF(0, 10 * scale));
    editor->button("Use Geometry")->click();
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->value("cell:1").toArray(), (QJsonArray{76, 40, 60, 60}));
    EXPECT_EQ(accepted->value("title").toArray(), (QJsonArray{12.3, 10.1, 120, 12.2}));
    // Blocks that were not edited are handed back too.
    EXPECT_EQ(accepted->size(), 3);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(editor);
}

// Covers the two unusual inputs: a page with nothing to select, and a page on which two placements
// have the same key.
TEST(VisualGeometryEditor, APageWithoutBlocksAndRepeatedKeys) {
    ScriptedDialogs boxes;
    std::optional<QJsonObject> accepted;
    auto *empty = new VisualGeometryEditor(nullptr, GeometryPage{.number = 1, .width_mm = 105, .height_mm = 148},
                                           [&](const QJsonObject &rects) { accepted = rects; });
    empty->redraw();
    EXPECT_EQ(empty->canvas()->find_withtag("all").size(), 1); // the page only
    EXPECT_EQ(empty->selected_key(), "");
    // With no selection these buttons must return quietly; no dialog is expected from any of them.
    for (const char *text : {"Apply Coordinates", "Reset Selected", "Reset Page"}) empty->button(text)->click();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(empty->field(i)->value(), 0);
    empty->button("Use Geometry")->click();
    ASSERT_TRUE(accepted);
    // Accepting an empty page still calls back, with an object that has no keys.
    EXPECT_TRUE(accepted->isEmpty());

    GeometryPage twice = a5_page();
    twice.blocks.push_back(BlockPlacement{.block_id = "title", .block_type = "text", .rect = {5, 5, 50, 20}});
    bool called = false;
    // The callback only records that it ran, because cancelling must close the window without
    // handing anything back.
    auto *editor = new VisualGeometryEditor(nullptr, twice, [&](const QJsonObject &) { called = true; });
    QPointer<VisualGeometryEditor> alive = editor;
    EXPECT_EQ(editor->keys(), (QStringList{"title", "cell:0", "cell:1"}));
    EXPECT_EQ(editor->current_rect("title"), (RectMM{5, 5, 50, 20})); // the later placement counts
    editor->button("Cancel")->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
    EXPECT_FALSE(called);
}
