/*
 * Tests the dialog in which a user draws, moves, orders and saves frames round the diagrams of a
 * page, first through free functions on plain rectangles and then through the whole window. The
 * window tests hand presses, moves and releases straight to the dialog's methods, with page points
 * turned into canvas positions, and read the outcome from its frames, selection, status and table.
 * Message boxes are scripted: a test announces the box it expects before the step that raises it.
 * Insert, edit and swap questions are answered by replacing the dialog's ask hooks.
 */
#include "eklo_book/editor/detection/manual_diagram_dialog.h"

#include "eklo_core/errors.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QCheckBox>
#include <QDir>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// Boxes are given as left, top, right and bottom, while the frames made from them are QRectF with
// a width and a height: {10, 20, 110, 90} becomes QRectF(10, 20, 100, 70).
PreviewItem item(int position, WholeBox proposed, std::optional<WholeBox> stored = std::nullopt,
                 std::optional<qint64> duplicate_of = std::nullopt) {
    PreviewItem i;
    i.position = position;
    i.proposed = proposed;
    i.stored = stored;
    i.duplicate_of = duplicate_of;
    return i;
}

// A page of 300 × 400 points rendered at 2 pixels a point, with two boards drawn on it.
QImage page_image() {
    QImage image(600, 800, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QPen(Qt::black, 2));
    // Nine lines each way, from pixel 60 to 60 + 25 * 8 = 260. At 2 pixels a point that is 30 to
    // 130 points, the first box the auto-detect test proposes.
    for (int i = 0; i < 9; ++i) {
        p.drawLine(60 + 25 * i, 60, 60 + 25 * i, 260);
        p.drawLine(60, 60 + 25 * i, 260, 60 + 25 * i);
    }
    return image;
}

// Members are built in this order and destroyed in reverse, so the scripted boxes, the clock and
// the preview function are there before the dialog and outlive it.
struct Window {
    ScriptedDialogs boxes;
    eklo::toolkit::VirtualScheduler clock;
    // Empty until a test sets it, and calling it empty would throw, so set it before
    // auto_detect(). The dialog reaches it through the lambda below, so a test may replace it
    // between two detections.
    std::function<RefinementPreview(int)> preview;
    ManualDiagramDialog dialog;

    // The lambda keeps this, so a Window must stay where it was built. The 2.0 is the pixels a
    // point of page_image(), and 7 is the page number the auto-detect test expects back.
    explicit Window(const QList<QRectF> &frames = {})
        : dialog(nullptr, ManualSelectionPage{page_image(), 2.0, 7, [this](int page) { return preview(page); }},
                 frames) {
        dialog.show();
        dialog.show_image();
    }
    // Takes page points, also ones off the page such as x = -100, so that tests can drag past an
    // edge.
    QPointF at(double x, double y) const { return dialog.canvas_point({x, y}); }
    // Goes by way of the midpoint, so the dialog sees a move under way before the one that ends at
    // the target.
    void drag(QPointF from, QPointF to) {
        dialog.canvas_press(from);
        dialog.canvas_move((from + to) / 2);
        dialog.canvas_move(to);
        dialog.canvas_release(to);
    }
    // One string a row, the number column and the x column joined, such as "1:10.0", so that a
    // single comparison checks both order and numbering.
    QStringList numbers_and_x() const {
        QStringList out;
        for (int r = 0; r < dialog.list()->rowCount(); ++r)
            out << dialog.list()->item(r, 0)->text() + ":" + dialog.list()->item(r, 1)->text();
        return out;
    }
};

} // namespace

// Frames come out sorted by position, not in the order of the items: positions 1, 2 and 3 remain,
// while 4 and 5 are dropped.
TEST(ManualDiagramFrames, FromAPreviewInPlaceOrder) {
    RefinementPreview preview;
    preview.items = {item(3, {50, 60, 150, 160}), item(1, {10, 20, 110, 90}),
                     item(2, {0, 0, 0, 0}, WholeBox{5, 5, 45, 45}), // no proposal: the stored box
                     item(4, {10, 20, 110, 90}, std::nullopt, 7),   // a duplicate
                     item(5, {30, 30, 30, 80})};                    // empty
    EXPECT_EQ(frames_from_preview(preview),
              (QList<QRectF>{QRectF(10, 20, 100, 70), QRectF(5, 5, 40, 40), QRectF(50, 60, 100, 100)}));
}

// The frame's right edge is at 130 and its bottom at 120. Dragging "w" by 95 would put the left
// edge at 125, so it is held at 130 - 20 = 110; by -40 it would reach -10, so it stops at 0 and
// the width grows to 130. A move past the page's edge keeps the size.
TEST(ManualDiagramFrames, DragsStayOnThePageAndNeverShrinkBelowTheMinimum) {
    const QRectF start(30, 40, 100, 80);
    const struct {
        const char *action;
        double dx, dy;
        QRectF expected;
    } cases[] = {
        {"move", -50, 10, QRectF(0, 50, 100, 80)}, {"move", 5, -60, QRectF(35, 0, 100, 80)},
        {"w", 95, 0, QRectF(110, 40, 20, 80)},     {"w", -40, 0, QRectF(0, 40, 130, 80)},
        {"e", -200, 0, QRectF(30, 40, 20, 80)},    {"n", 0, 100, QRectF(30, 100, 100, 20)},
        {"se", -90, -70, QRectF(30, 40, 20, 20)},  {"nw", -10, -10, QRectF(20, 30, 110, 90)},
        {"s", 0, 15, QRectF(30, 40, 100, 95)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(dragged_frame(start, c.action, c.dx, c.dy), c.expected) << c.action << " " << c.dx << "," << c.dy;

    // The frame spans 100 to 300 across and 100 to 200 down. Points up to 5 outside or inside an
    // edge still take hold of it, and a corner goes before its edges: (299, 105) is near the right
    // edge too, yet gives "ne".
    const QRectF f(100, 100, 200, 100);
    const struct {
        QPointF at;
        const char *hit;
    } hits[] = {{{102, 98}, "nw"}, {{299, 105}, "ne"}, {{95, 201}, "sw"}, {{305, 195}, "se"},   {{97, 150}, "w"},
                {{303, 150}, "e"}, {{200, 95}, "n"},   {{200, 204}, "s"}, {{200, 150}, "move"}, {{50, 50}, ""}};
    for (const auto &h : hits) EXPECT_EQ(frame_hit(f, h.at), h.hit) << h.hit;
}

TEST(ManualDiagramDialog, DrawsFramesOfAtLeastTwentyPoints) {
    Window w;
    EXPECT_EQ(w.dialog.windowTitle(), "Manual Diagram Edit");
    EXPECT_TRUE(w.dialog.drawing()); // no frames: drawing and Continuous on
    EXPECT_TRUE(w.dialog.continuous_check()->isChecked());
    // The height of 80 is ample, so the width alone decides.
    w.drag(w.at(20, 20), w.at(39, 100)); // 19 points wide: dropped
    EXPECT_TRUE(w.dialog.diagrams.isEmpty());
    w.drag(w.at(100, 120), w.at(30, 30)); // drawn backwards
    ASSERT_EQ(w.dialog.diagrams.size(), 1);
    const QRectF f = w.dialog.diagrams[0];
    // The corners have gone to canvas coordinates and back, hence the tolerance. The corner of the
    // frame is the smaller x and y, whichever end the drag began at.
    EXPECT_NEAR(f.x(), 30, 0.01);
    EXPECT_NEAR(f.y(), 30, 0.01);
    EXPECT_NEAR(f.width(), 70, 0.01);
    EXPECT_NEAR(f.height(), 90, 0.01);
    EXPECT_EQ(w.dialog.selected_index, 0);
    EXPECT_TRUE(w.dialog.drawing()); // Continuous keeps drawing on
    // A press outside the image starts nothing.
    w.drag(QPointF(1, 1), w.at(60, 60));
    EXPECT_EQ(w.dialog.diagrams.size(), 1);

    w.dialog.continuous_check()->click(); // off: drawing ends
    EXPECT_FALSE(w.dialog.drawing());
    // Writes a picture only when the variable is set, so an ordinary run leaves no file.
    if (const QString shots = qEnvironmentVariable("EKLO_SCREENSHOT_DIR"); !shots.isEmpty())
        w.dialog.grab().save(QDir(shots).filePath("manual_diagram_dialog.png"));
}

TEST(ManualDiagramDialog, SelectedFramesMoveAndResizeWithinTheirLimits) {
    Window w({QRectF(30, 40, 100, 80), QRectF(150, 200, 60, 60)});
    EXPECT_FALSE(w.dialog.drawing());
    EXPECT_EQ(w.dialog.selected_index, 0);
    // A press on the other frame selects it; dragging its inside moves it, never off the page.
    w.drag(w.at(180, 230), w.at(-100, 230));
    EXPECT_EQ(w.dialog.selected_index, 1);
    EXPECT_EQ(w.dialog.diagrams[1], QRectF(0, 200, 60, 60));
    // Its right edge dragged past the left edge stops 20 points from it.
    w.drag(w.at(60, 230), w.at(-50, 230));
    // The right edge would land at -50, left of the frame's own left edge at 0; the width stays 20
    // instead of turning negative.
    EXPECT_EQ(w.dialog.diagrams[1], QRectF(0, 200, 20, 60));
    EXPECT_EQ(w.dialog.list()->item(1, 3)->text(), "20.0");
    // A press on no frame clears the selection.
    w.dialog.canvas_press(w.at(280, 380));
    EXPECT_FALSE(w.dialog.selected_index.has_value());
}

TEST(ManualDiagramDialog, DraggingARowRenumbersTheFrames) {
    Window w({QRectF(10, 10, 30, 30), QRectF(50, 10, 30, 30), QRectF(90, 10, 30, 30), QRectF(130, 10, 30, 30)});
    QTableWidget *list = w.dialog.list();
    // Row positions are asked of the table itself, so the test does not depend on a row height.
    const auto row_y = [&](int r) { return list->visualItemRect(list->item(r, 0)).center().y(); };
    w.dialog.list_press(QPoint(10, row_y(0)));
    w.dialog.list_move(QPoint(10, row_y(0) + 3)); // under 5 pixels: no drag yet
    EXPECT_EQ(w.numbers_and_x().front(), "1:10.0");
    w.dialog.list_move(QPoint(10, row_y(2)));
    w.dialog.list_release();
    // The dragged frame is taken out and put in at the target, not swapped with it: the two it
    // passed move up one. Numbers follow the rows, and the selection follows the frame.
    EXPECT_EQ(w.numbers_and_x(), (QStringList{"1:50.0", "2:90.0", "3:10.0", "4:130.0"}));
    EXPECT_EQ(w.dialog.selected_index, 2);
    EXPECT_EQ(w.dialog.diagrams[2], QRectF(10, 10, 30, 30));
}

TEST(ManualDiagramDialog, InsertEditSwapAndDelete) {
    Window w({QRectF(10, 10, 30, 30), QRectF(50, 10, 30, 30), QRectF(90, 10, 30, 30)});
    w.dialog.ask_insert = [](int count) { return InsertedDiagram{count + 1, QRectF(5, 200, 40, 40)}; };
    w.dialog.insert_diagram();
    EXPECT_EQ(w.dialog.diagrams.size(), 4);
    EXPECT_EQ(w.dialog.diagrams.back(), QRectF(5, 200, 40, 40)); // count + 1 appends
    EXPECT_EQ(w.dialog.selected_index, 3);
    // Positions in the answer count from 1, so this one goes in front and pushes the others back.
    w.dialog.ask_insert = [](int) { return InsertedDiagram{1, QRectF(0, 0, 25, 25)}; };
    w.dialog.insert_diagram();
    EXPECT_EQ(w.dialog.diagrams.front(), QRectF(0, 0, 25, 25));

    // An error thrown by the question must end in a message box and not escape edit_selected().
    // The x of 0 in the message shows that the frame just inserted is the selected one.
    w.dialog.ask_edit = [](const QRectF &f) -> std::optional<QRectF> {
        throw eklo::core::ValueError(QStringLiteral("bad box %1").arg(f.x()));
    };
    w.boxes.expect(DialogCall::Error, "Error");
    w.dialog.edit_selected();
    EXPECT_EQ(w.boxes.calls().back().message, "Could not edit diagram: bad box 0");
    w.dialog.ask_edit = [](const QRectF &) { return std::optional<QRectF>(QRectF(1, 2, 30, 40)); };
    w.dialog.edit_selected();
    EXPECT_EQ(w.dialog.diagrams.front(), QRectF(1, 2, 30, 40));

    w.dialog.ask_swap = [](int) { return std::optional<std::pair<int, int>>({1, 5}); };
    w.boxes.expect(DialogCall::AutoClose, "Swap Complete");
    w.dialog.change_places();
    EXPECT_EQ(w.boxes.calls().back().message, "Diagrams 1 and 5 have swapped positions.");
    EXPECT_EQ(w.dialog.diagrams.back(), QRectF(1, 2, 30, 40));

    // Delete keeps the place, Control+Z takes the last frame.
    w.dialog.select(4);
    w.dialog.delete_selected();
    EXPECT_EQ(w.dialog.selected_index, 3);
    EXPECT_EQ(w.dialog.diagrams.size(), 4);
    QTest::keyClick(&w.dialog, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.dialog.diagrams.size(), 3);
    w.boxes.expect(DialogCall::YesNo, "Confirm").answer_with(false);
    w.dialog.clear_all();
    EXPECT_EQ(w.dialog.diagrams.size(), 3);
    w.boxes.expect(DialogCall::YesNo, "Confirm").answer_with(true);
    w.dialog.clear_all();
    EXPECT_TRUE(w.dialog.diagrams.isEmpty());
    w.boxes.expect(DialogCall::AutoClose, "Not Enough Diagrams");
    w.dialog.change_places();
    EXPECT_EQ(w.boxes.calls().back().message, "At least two diagrams are required to swap positions.");
    w.boxes.expect(DialogCall::Warning, "Warning");
    w.dialog.edit_selected();
    EXPECT_EQ(w.boxes.calls().back().message, "Select a diagram to edit.");
}

TEST(ManualDiagramDialog, AutoDetectReplacesTheFramesWithOneUndo) {
    Window w({QRectF(10, 10, 30, 30)});
    int asked_page = 0;
    w.preview = [&](int page) {
        asked_page = page;
        return RefinementPreview{};
    };
    w.dialog.auto_detect();
    EXPECT_EQ(asked_page, 7);
    // A detection without frames replaces nothing, so there is nothing to undo either.
    EXPECT_EQ(w.dialog.status(), "No frames found. Existing frames kept.");
    EXPECT_EQ(w.dialog.diagrams, QList<QRectF>{QRectF(10, 10, 30, 30)});
    EXPECT_FALSE(w.dialog.undo_auto_button()->isEnabled());

    w.preview = [](int) {
        RefinementPreview p;
        p.items = {item(1, {30, 30, 130, 130}), item(2, {150, 30, 250, 130})};
        return p;
    };
    w.dialog.auto_detect();
    EXPECT_EQ(w.dialog.status(), "Found 2 frames. Review and edit them, then Save.");
    EXPECT_EQ(w.dialog.diagrams.size(), 2);
    EXPECT_EQ(w.dialog.selected_index, 0);
    EXPECT_FALSE(w.dialog.continuous_check()->isChecked());
    ASSERT_TRUE(w.dialog.undo_auto_button()->isEnabled());
    w.dialog.undo_auto();
    EXPECT_EQ(w.dialog.status(), "Previous frames restored.");
    EXPECT_EQ(w.dialog.diagrams, QList<QRectF>{QRectF(10, 10, 30, 30)});
    w.dialog.auto_detect();
    w.dialog.undo_auto();
    w.dialog.undo_auto(); // one level only
    EXPECT_EQ(w.dialog.diagrams, QList<QRectF>{QRectF(10, 10, 30, 30)});

    // A failed detection reports the error's own text in a box, and the frame restored above
    // survives.
    w.preview = [](int) -> RefinementPreview { throw eklo::core::RuntimeError(QStringLiteral("render failed")); };
    w.boxes.expect(DialogCall::Error, "Auto-detect Frames");
    w.dialog.auto_detect();
    EXPECT_EQ(w.dialog.status(), "Automatic detection failed. Existing frames kept.");
    EXPECT_EQ(w.boxes.calls().back().message, "render failed");
    EXPECT_EQ(w.dialog.diagrams.size(), 1);
}

TEST(ManualDiagramDialog, OnlySaveLeavesAResult) {
    {
        Window w({QRectF(10, 10, 30, 30)});
        w.dialog.cancel();
        EXPECT_FALSE(w.dialog.result.has_value());
    }
    {
        Window w({QRectF(10, 10, 30, 30)});
        w.dialog.close();
        EXPECT_FALSE(w.dialog.result.has_value());
    }
    Window w({QRectF(10, 10, 30, 30)});
    // The only frame is selected from the start, so this leaves none to save. The optional keeps a
    // saved empty list apart from a dialog left without saving.
    w.dialog.delete_selected();
    QTest::keyClick(&w.dialog, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(w.dialog.result.has_value());
    EXPECT_TRUE(w.dialog.result->isEmpty()); // an empty list is a result too
}
