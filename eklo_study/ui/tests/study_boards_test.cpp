/*
 * Draws short constructed games on the study boards and reads back what stands on each point. The
 * path is the same in most tests: load a game into a GameStudyController, restore it to a number
 * of played moves, hand it to a board manager, render, then query marker_at, the replayed position
 * or the canvas items by tag. Board1Manager shows a numbered diagram with an overlap panel, and
 * Board2Manager replays the played moves. The last tests cover the overlap panel alone and the
 * window that keeps a diagram square.
 */
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/testing/window_frame.h"
#include "eklo_study/core/game_study_controller.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/ui/board1_manager.h"
#include "eklo_study/ui/board2_manager.h"
#include "eklo_study/ui/diagram_window.h"
#include "eklo_study/ui/overlap_overlay.h"

#include <QAbstractGraphicsShapeItem>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace eklo::study;
using eklo::toolkit::TagCanvas;

namespace {

// The SGF point for a zero-based column and row, column first: point(3, 3) is "dd". On a 19x19
// board both run from 0 to 18, 'a' to 's'.
QString point(int x, int y) { return QString(QChar(u'a' + x)) + QChar(u'a' + y); }

// Joins the nodes behind a 19x19 root, so {"B[aa]", "W[ss]"} becomes "(;GM[1]SZ[19];B[aa];W[ss])".
QString game_of(const QStringList &nodes) { return "(;GM[1]SZ[19];" + nodes.join(';') + ")"; }

// `count` moves, black first, on distinct points row by row.
QString alternating_game(int count) {
    QStringList nodes;
    // Move n stands at column (n - 1) % 19 and row (n - 1) / 19, so move 20 is White at (0, 1).
    // The colours form a checkerboard, which means the second row takes stones of the first: move
    // 20 leaves Black's stone at (0, 0) without a liberty. Tests that look for plain stones on row
    // 0 stay below 20 played moves.
    for (int i = 0; i < count; ++i) nodes.append(QString(i % 2 ? "W[%1]" : "B[%1]").arg(point(i % 19, i / 19)));
    return game_of(nodes);
}

// Black takes White's corner stone at move 3; move 5 is played where move 2 stood.
const QStringList CAPTURE_GAME = {"B[ba]", "W[aa]", "B[ab]", "W[cc]", "B[aa]", "W[dd]"};

// Sets the mode together with the count. With n = 3, moves 1-3 form the first diagram and moves
// 4-6 the second.
StudyLoadOptions moves_per_diagram(int n) {
    StudyLoadOptions options;
    options.diagram_mode = "moves";
    options.moves_per_diagram = n;
    return options;
}

// A 600 px canvas and a controller for each test. Boards are made in the test body and refer to
// both, so they are gone before the fixture's members are.
class BoardTest : public ::testing::Test {
protected:
    TagCanvas canvas;
    GameStudyController controller{{}, {}, 7u};
    void SetUp() override { canvas.setFixedSize(600, 600); }
    // Mouse events need widget positions, while the tests reckon in canvas coordinates.
    QPoint view_of(double x, double y) const { return canvas.view_point({x, y}); }
};

} // namespace

TEST_F(BoardTest, FirstDiagramShowsFirstMoveNumberAndOverlapLine) {
    controller.load_game(game_of(CAPTURE_GAME));
    Board1Manager board(canvas, 600);
    board.set_controller(&controller);
    board.render_diagram();
    EXPECT_EQ(board.marker_at(0, 0), "Move:W:2") << "the first move on the point keeps it";
    // The diagram prints moves instead of playing them out, so White's move 2 keeps its number
    // although move 3 captures it.
    EXPECT_EQ(board.marker_at(1, 0), "Move:B:1");
    EXPECT_EQ(board.marker_at(3, 3), "Move:W:6");
    EXPECT_EQ(board.marker_at(5, 5), "Empty");
    // Move 5 fell on the point of move 2, which already shows a number, so it is told in words.
    EXPECT_EQ(board.overlap_overlay->lines(), QStringList{"5 at 2"});
    EXPECT_FALSE(canvas.find_withtag("stone").isEmpty());
}

TEST_F(BoardTest, LaterDiagramStandsOnThePositionWithCapturesApplied) {
    controller.load_game(game_of(CAPTURE_GAME), moves_per_diagram(3));
    controller.restore_to_move(3);
    Board1Manager board(canvas, 600);
    board.set_controller(&controller);
    board.render_diagram();
    // Three moves are played, so the next one, move 4, opens the second diagram.
    ASSERT_EQ(controller.current_diagram->start_move, 4);
    EXPECT_EQ(board.marker_at(1, 0), "Black Stone");
    EXPECT_EQ(board.marker_at(0, 1), "Black Stone");
    EXPECT_EQ(board.marker_at(0, 0), "Move:B:2") << "move 5, shown as the diagram's second";
    EXPECT_EQ(board.marker_at(2, 2), "Move:W:1");
    // Move 2 belongs to the earlier diagram and its stone is captured, so move 5 finds a free
    // point and needs no overlap line.
    EXPECT_TRUE(board.overlap_overlay->lines().isEmpty());
    EXPECT_FALSE(board.overlap_overlay->isVisible());
}

TEST_F(BoardTest, HiddenNumbersForPlayedMoves) {
    StudyLoadOptions options;
    options.hide_move_numbers = true;
    controller.load_game(alternating_game(20), options);
    // Moves 1 to 12 fill columns 0 to 11 of row 0. Those become plain stones, and moves 13 to 20
    // keep their numbers.
    controller.restore_to_move(12);
    Board1Manager board(canvas, 600);
    board.set_controller(&controller);
    board.render_diagram();
    EXPECT_EQ(board.marker_at(0, 0), "Black Stone");
    EXPECT_EQ(board.marker_at(11, 0), "White Stone");
    EXPECT_EQ(board.marker_at(12, 0), "Move:B:13");
    EXPECT_EQ(board.marker_at(0, 1), "Move:W:20");
}

TEST_F(BoardTest, SequentialChunkShowsNumbersUntilTheFirstPlacement) {
    StudyLoadOptions options;
    options.game_mode = "sequential_memorization";
    options.sequential_chunk_size = 3;
    // Moves 4 and 6 share a point inside the chunk 4-6; move 7 returns to move 1's point.
    controller.load_game(game_of({"B[aa]", "W[ss]", "B[ab]", "W[cc]", "B[dd]", "W[cc]", "B[aa]"}), options);
    // With three moves played and chunks of three, the chunk on show is moves 4 to 6, numbered 1
    // to 3.
    controller.restore_to_move(3);
    Board1Manager board(canvas, 600);
    board.set_controller(&controller);
    board.render_sequential_diagram();
    EXPECT_EQ(board.marker_at(0, 0), "Black Stone");
    EXPECT_EQ(board.marker_at(2, 2), "Move:W:1");
    EXPECT_EQ(board.marker_at(3, 3), "Move:B:2");
    // Move 6 is the chunk's third and lands on its first, move 4.
    EXPECT_EQ(board.overlap_overlay->lines(), QStringList{"3 at 1"});
    // The count is set directly, in place of playing a stone. From the first placement on, the
    // numbers and the overlap line must vanish, while stones from before the chunk stay.
    controller.chunk_placed_count = 1;
    board.render_sequential_diagram();
    EXPECT_EQ(board.marker_at(2, 2), "Empty");
    EXPECT_EQ(board.marker_at(0, 1), "Black Stone");
    EXPECT_TRUE(board.overlap_overlay->lines().isEmpty());

    GameStudyController full;
    full.load_game(alternating_game(3));
    board.set_controller(&full);
    // The item ids before and after are compared, which shows whether the drawing was touched.
    const auto before = canvas.find_withtag("all");
    board.render_sequential_diagram(); // not the sequential mode: warns and leaves the canvas
    EXPECT_EQ(canvas.find_withtag("all"), before);
}

TEST_F(BoardTest, RenderRemovesTheHintAndResizeClampsAndSkipsSameSize) {
    controller.load_game(alternating_game(10));
    Board1Manager board(canvas, 600);
    board.set_controller(&controller);
    board.render_diagram();
    board.show_hint();
    EXPECT_EQ(canvas.find_withtag("hint").size(), 1);
    board.render_diagram();
    EXPECT_TRUE(canvas.find_withtag("hint").isEmpty());
    // The stored id has to be cleared along with the item, or it would name an item that no longer
    // exists.
    EXPECT_FALSE(board.hint_canvas_id.has_value());

    board.resize_board(150);
    // A size of 150 is raised to the smallest board, 200.
    EXPECT_EQ(board.board_size, 200);
    EXPECT_EQ(canvas.width(), 200);
    // (200 - 2 * 20) / 18 is 8.9, kept as 8 whole pixels, just as 600 gives 31.
    EXPECT_EQ(board.cell_size, 8);
    const auto items = canvas.find_withtag("all");
    board.resize_board(200);
    EXPECT_EQ(canvas.find_withtag("all"), items);
}

TEST_F(BoardTest, PressesBecomePointsAndDisabledClicksAreDropped) {
    canvas.show();
    // The canvas must be on screen before the simulated clicks can reach it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    std::vector<std::pair<int, int>> clicks;
    Board1Manager board(canvas, 600, [&](int x, int y) { clicks.emplace_back(x, y); });
    // margin 20, cell 31
    QTest::mouseClick(canvas.viewport(), Qt::LeftButton, {}, view_of(20 + 2 * 31 + 14, 20 + 31 - 14));
    QTest::mouseClick(canvas.viewport(), Qt::LeftButton, {}, view_of(2, 2)); // more than half a cell off
    board.disable_clicks();
    // This is exactly the point (0, 0), so nothing but the disabling can keep it out of the list.
    QTest::mouseClick(canvas.viewport(), Qt::LeftButton, {}, view_of(20, 20));
    board.enable_clicks();
    QTest::mouseClick(canvas.viewport(), Qt::LeftButton, {}, view_of(20 + 18 * 31, 20 + 18 * 31));
    // The first click lies 76 px right of and 17 px below the first point: 76 / 31 = 2.45 gives
    // column 2 and 17 / 31 = 0.55 gives row 1. Both offsets of 14 px are within half a cell, 15.5.
    EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{2, 1}, {18, 18}}));
}

TEST_F(BoardTest, ReplayBoardNavigatesThroughPlayedMoves) {
    controller.load_game(alternating_game(40));
    controller.restore_to_move(37);
    // Declared before the board, which keeps pointers to them, so that they outlive it.
    QPushButton back, forward;
    Board2Manager board(canvas, 600, {&back, &forward});
    board.set_controller(&controller);
    board.enable_navigation();
    EXPECT_TRUE(back.isEnabled());
    EXPECT_EQ(board.navigation_move_index, 37);
    board.nav_back_10();
    board.nav_back_10();
    // Two steps of ten back from 37.
    EXPECT_EQ(board.shown_move_count(), 17);
    // get_stone counts columns and rows from 1, unlike marker_at, so (17, 1) is the point (16, 0).
    EXPECT_EQ(board.board.get_stone(17, 1), "Black Stone") << "move 17 at (16, 0)";
    EXPECT_TRUE(board.board.get_stone(18, 1).isEmpty());
    EXPECT_EQ(canvas.find_withtag("last_move_marker").size(), 1);
    board.nav_goto_end();
    EXPECT_EQ(board.shown_move_count(), 37);
    // Targets out of range are pulled to the nearest end: -4 to the empty board, and 99 further
    // down to 37, the moves played so far and not the 40 in the game.
    board.navigate_to_move(-4);
    EXPECT_EQ(board.shown_move_count(), 0);
    // With no move shown there is no last move to mark.
    EXPECT_TRUE(canvas.find_withtag("last_move_marker").isEmpty());
    board.nav_back_1();
    EXPECT_EQ(board.navigation_move_index, 0);
    board.navigate_to_move(99);
    EXPECT_EQ(board.shown_move_count(), 37);
    board.navigate_to_move(5);
    board.disable_navigation();
    EXPECT_FALSE(forward.isEnabled());
    // Switching navigation off from move 5 brings the board back to the latest played position.
    EXPECT_EQ(board.shown_move_count(), 37);
    board.navigate_to_move(3); // off: nothing changes
    EXPECT_EQ(board.shown_move_count(), 37);
}

TEST_F(BoardTest, ReplayBoardRemovesCapturesAndMarksByStoneColour) {
    controller.load_game(game_of(CAPTURE_GAME));
    controller.restore_to_move(3);
    Board2Manager board(canvas, 600);
    // Unlike a diagram, this board plays the moves out, so move 3 really takes the stone in the
    // corner.
    board.set_controller(&controller);
    board.render_board();
    EXPECT_TRUE(board.board.get_stone(1, 1).isEmpty()) << "White's corner stone was taken";
    const auto ring = canvas.find_withtag("last_move_marker");
    ASSERT_EQ(ring.size(), 1);
    EXPECT_EQ(canvas.bbox(QString::number(ring[0]))->width(), 2 * 7 + 2) << "radius 7 at 600 px, pen 2";
}

TEST_F(BoardTest, CrossMarkerContrastsWithTheStone) {
    QTemporaryDir dir;
    StudyDatabase db(dir.filePath("games.db"));
    // Stored before the board is made, so the setting is in place whenever the board reads it.
    db.set_setting("last_move_marker", "cross");
    controller.load_game(alternating_game(4));
    Board2Manager board(canvas, 600, {}, {}, &db);
    board.set_controller(&controller);
    struct Case {
        int played;
        QColor colour;
    };
    // After 3 moves the last stone is Black's and the cross is white; after 4 it is White's and
    // the cross is black.
    for (const Case c : {Case{3, QColor("white")}, Case{4, QColor("black")}}) {
        controller.restore_to_move(c.played);
        board.render_board();
        const auto lines = canvas.find_withtag("last_move_marker");
        // A cross is two line items under the same tag, where the ring is one.
        ASSERT_EQ(lines.size(), 2) << c.played;
        const auto *line = static_cast<QAbstractGraphicsShapeItem *>(canvas.item(lines[0]));
        EXPECT_EQ(line->pen().color(), c.colour) << c.played;
        EXPECT_NEAR(canvas.bbox(QString::number(lines[0]))->width(), 2 * 6, 1.5) << "half-size 6 at 600 px";
    }
}

TEST_F(BoardTest, HintSquaresAndWrongClickCircles) {
    controller.load_game(alternating_game(3));
    Board2Manager board(canvas, 600);
    board.set_controller(&controller);
    board.show_hint_at(0, 0, 3);
    auto box = canvas.bbox("hint");
    ASSERT_TRUE(box.has_value());
    // That is 3.5: the square's outline is 2 px wide, so the box reaches 1 px beyond it on each
    // side.
    EXPECT_NEAR(box->left(), 20 - 15.5 - 1, 0.01); // half a cell before column 0, pen included
    // Three columns starting at 0 end at column 2, and half a cell beyond it comes to 97.5.
    EXPECT_NEAR(box->right(), 20 + 2 * 31 + 15.5 - 1 + 1, 0.01);
    board.show_hint_at(9, 9, 12);
    box = canvas.bbox("hint");
    // From column 9 the board has 10 columns left, 9 to 18. The width also shows that the earlier
    // square is gone, since the tag's box would otherwise reach back to column 0.
    EXPECT_NEAR(box->width(), 10 * 31 - 1 + 2, 0.01) << "a side of 12 covers 10 points";
    board.show_hint_at(9, 9, 0);
    EXPECT_TRUE(canvas.find_withtag("hint").isEmpty());

    board.show_wrong_click_hint(3, 3);
    // A second wrong click replaces the first circle, so one id is left; the true passed with the
    // third click keeps the earlier one beside it.
    board.show_wrong_click_hint(4, 4);
    EXPECT_EQ(board.wrong_click_hint_ids.size(), 1);
    board.show_wrong_click_hint(5, 5, true);
    EXPECT_EQ(board.wrong_click_hint_ids.size(), 2);
    for (const int id : board.wrong_click_hint_ids) EXPECT_NE(canvas.item(id), nullptr);
    // Clearing empties the list, so one id is saved first to check that the item itself left the
    // canvas.
    const int circle = board.wrong_click_hint_ids.front();
    board.clear_wrong_click_hint();
    EXPECT_TRUE(board.wrong_click_hint_ids.isEmpty());
    EXPECT_EQ(canvas.item(circle), nullptr);
}

TEST(OverlapPanel, LinesReplaceAndShowOnlyWhileTheItemStands) {
    TagCanvas canvas;
    canvas.setFixedSize(400, 400);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    OverlapOverlay panel(&canvas);
    panel.update_overlaps({"27 at 21", "30 at 4", "31 at 4"});
    EXPECT_EQ(panel.lines().size(), 3);
    EXPECT_TRUE(panel.isVisible());
    // QRect's right() is the last pixel inside, hence the + 1: the panel ends 10 px short of the
    // canvas edge.
    EXPECT_EQ(panel.geometry().right() + 1, 400 - 10);
    panel.move(30, 200); // dragged away
    panel.update_overlaps({"5 at 2"});
    EXPECT_EQ(panel.lines(), QStringList{"5 at 2"});
    EXPECT_EQ(panel.geometry().top(), 10) << "back in the corner";
    panel.update_overlaps({});
    EXPECT_FALSE(panel.isVisible());
    // Deleting all items also removes the one that holds the panel. Updates then leave it hidden
    // until recreate_canvas_window puts a new item in place.
    canvas.delete_items("all");
    panel.update_overlaps({"5 at 2"});
    EXPECT_FALSE(panel.isVisible()) << "the canvas was cleared";
    panel.recreate_canvas_window();
    panel.update_overlaps({"5 at 2"});
    EXPECT_TRUE(panel.isVisible());
}

TEST(DiagramWindowTest, InformationLineAndSquareResize) {
    GameStudyController controller;
    controller.load_game(alternating_game(60), moves_per_diagram(25));
    // 60 moves at 25 each make diagrams 1-25, 26-50 and 51-60. With 37 played the next move is 38,
    // in the second.
    controller.restore_to_move(37);
    DiagramWindow window(nullptr, 400);
    window.set_controller(&controller);
    window.render_diagram();
    EXPECT_EQ(window.info_label->text(), "Move 38/60 | Diagram 2/3");
    window.update_info(eklo::games::LocalGame::from_json({{"Black_Player", "Lee"}}));
    EXPECT_EQ(window.info_label->text(), "Lee vs Unknown | Move 38/60 | Diagram 2/3");
    controller.restore_to_move(60);
    window.render_diagram();
    // Nothing is left to play, so the line stays at 60 and does not count on to 61.
    EXPECT_EQ(window.info_label->text(), "Move 60/60 | Diagram 3/3");

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int line = window.info_label->sizeHint().height();
    // The longer side decides: 700 x 500 becomes 700 x 700. The board then gets what the
    // information line and 12 px leave of the height.
    window.resize(700, 500);
    QApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(700, 700));
    EXPECT_EQ(window.board1_manager->board_size, 700 - line - 12);
    window.resize(200, 150);
    QApplication::processEvents();
    // Below the minimum, the window goes to 260 x 260, and the board does not shrink under 200.
    EXPECT_EQ(window.size(), QSize(260, 260));
    EXPECT_EQ(window.board1_manager->board_size, std::max(200, 260 - line - 12));
    const int before = window.board1_manager->board_size;
    window.resize(261, 261);
    QApplication::processEvents();
    EXPECT_EQ(window.board1_manager->board_size, before) << "a 1-pixel change draws nothing";
}

// Board 1 at its default size is taller than a 1280 x 800 screen: the square it keeps is one the
// screen holds, frame and all.
TEST(DiagramWindowTest, KeepsItsSquareOnTheScreen) {
    DiagramWindow window(nullptr, 1000);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.resize(1040, 1040);
    const QRect frame = eklo::toolkit::testing::settled_frame_geometry(&window);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(frame)) << frame.y() << " " << frame.height();
    EXPECT_EQ(window.width(), window.height());
    // The difference between frame and window height is what the title bar and borders take. With
    // 800 px available and 30 px of frame, the window must be at least 769 high.
    EXPECT_GE(window.height(), screen.height() - (frame.height() - window.height()) - 1) << "as large as it fits";
    EXPECT_EQ(window.board1_manager->board_size, window.board_side_for(window.height()));
}

TEST(DiagramWindowTest, ClosingTellsTheOwnerFirst) {
    int closed = 0;
    auto *window = new DiagramWindow(nullptr, 300, [&] { ++closed; });
    window->show();
    window->close();
    EXPECT_EQ(closed, 1);
    // The window is still read after close(), so the object has to survive that call; its
    // destruction may not complete inside it.
    EXPECT_TRUE(window->is_destroyed());
    QApplication::processEvents();
}
