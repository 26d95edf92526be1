// The dual-board study widget offscreen on a virtual clock: the diagrams and their numbering,
// guesses, the out-of-attempts showing, the hints of both boards and board 2's paused navigation.
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_study/ui/game_study_board_widget.h"
#include "eklo_study/ui/overlap_overlay.h"
#include "eklo_study/ui/tests/game_study_test_peer.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace eklo::study;
using eklo::toolkit::VirtualScheduler;

namespace {

// One move of a test game: colour is 'B' or 'W' as SGF writes it, and x and y count columns and
// rows from 0.
struct M {
    char colour;
    int x, y;
};

// Writes each coordinate as a letter counted from 'a', so {'B', 3, 3} and {'W', 15, 15} become
// ";B[dd];W[pp]". The size goes only into the SZ property; the moves are not checked against it.
QString sgf_of(const std::vector<M> &moves, int size = 19) {
    QString sgf = QStringLiteral("(;GM[1]SZ[%1]").arg(size);
    for (const M &m : moves)
        sgf += QStringLiteral(";%1[%2%3]").arg(QChar(m.colour)).arg(QChar(u'a' + m.x)).arg(QChar(u'a' + m.y));
    return sgf + ")";
}

// `count` moves, black first, on distinct points row by row.
std::vector<M> row_moves(int count) {
    std::vector<M> moves;
    // Move 19 starts the second row at (0, 1), and index 24 lands on (5, 1). Even indices are
    // black, odd ones white. The points fit a 19-line board up to 361 moves.
    for (int i = 0; i < count; ++i) moves.push_back({i % 2 ? 'W' : 'B', i % 19, i / 19});
    return moves;
}

int canvas_items_with(eklo::toolkit::TagCanvas *canvas, const char *tag) {
    return int(canvas->find_withtag(tag).size());
}

class BoardWidgetTest : public ::testing::Test {
protected:
    // Declared before the widget, because members are destroyed in reverse order and the widget's
    // callbacks refer to both the clock and the completed list.
    VirtualScheduler clock;
    std::vector<std::pair<double, GuessStatistics>> completed;
    std::unique_ptr<GameStudyBoardWidget> widget;

    // Replaces the widget with a fresh one, so a test can open several games in turn. The
    // completed list is not emptied here; a test that opens more than one game and counts
    // completions has to clear it.
    void open(const QString &sgf, BoardWidgetGameOptions options = {}) {
        widget = std::make_unique<GameStudyBoardWidget>(
            nullptr, 1000, 600,
            [this](double s, const GuessStatistics &g) {
                // Keeps the seconds and statistics handed over at each found move, so that tests
                // can look at them after the widget has gone on to the next move.
                completed.push_back({s, g});
            },
            [this] { return clock.now() / 1000.0; });
        widget->load_game(sgf, options);
        // The new hint system knows nothing of the loaded game, so board 1 is drawn once more
        // below to give it a region for the first move. The hint tests read that region right
        // after open.
        widget->hint_system = HintSystem(19, 7u); // seeded placement
        GameStudyBoardWidgetTestPeer(*widget).draw_board1();
    }
    GameStudyBoardWidgetTestPeer peer() { return GameStudyBoardWidgetTestPeer(*widget); }
    // Clicks the right points from index first up to, but not including, last: find(moves, 0, 25)
    // finds moves 1 to 25. The clicks must start at the move now sought, or they count as wrong
    // guesses.
    void find(const std::vector<M> &moves, int first, int last) {
        for (int i = first; i < last; ++i) peer().click_board1(moves[i].x, moves[i].y);
    }
    int hint_items(eklo::toolkit::TagCanvas *canvas) const { return int(canvas->find_withtag("hint").size()); }
    QString feedback() const { return widget->feedback_label->text(); }
    // Of the indices used below, 1 goes ten moves back, 2 one back, 3 one forward and 5 to the
    // end.
    QAbstractButton *nav(int i) const { return widget->nav_buttons[i]; }
};

TEST_F(BoardWidgetTest, GeometryLabelsAndAGameWithoutMoves) {
    open("(;GM[1]SZ[19])");
    // The numbers fit a margin on both sides and 18 gaps between 19 lines: (1000 - 60) / 18 is
    // 52.2, cut to 52, and (600 - 40) / 18 is 31.1, cut to 31.
    EXPECT_EQ(widget->geometry1.margin, 30);
    EXPECT_EQ(widget->geometry1.cell_size, 52);
    EXPECT_EQ(widget->geometry2.margin, 20);
    EXPECT_EQ(widget->geometry2.cell_size, 31);
    EXPECT_EQ(widget->move_label->text(), "Move: 0 / 0");
    EXPECT_EQ(widget->diagram_label->text(), "Diagram 1 of 1");
    EXPECT_EQ(widget->attempt_label->text(), "Attempt: 0 / 3");
    peer().click_board1(3, 3);
    EXPECT_EQ(widget->move_guesser.current_attempts, 0) << "clicks are ignored without a move to find";
    for (auto *b : widget->nav_buttons) EXPECT_FALSE(b->isEnabled());
}

TEST_F(BoardWidgetTest, NumberingAcrossDiagramsAndAWhiteFirstMove) {
    const auto moves = row_moves(30);
    BoardWidgetGameOptions options;
    options.diagram_mode = "moves";
    // The number of moves per diagram stays at its default, which splits the 30 moves into
    // diagrams of 25 and 5. Finding the 25th move is therefore what turns the page.
    open(sgf_of(moves), options);
    EXPECT_EQ(widget->diagram_label->text(), "Diagram 1 of 2");
    EXPECT_EQ(peer().marker1(0, 0), "Move:B:1");
    find(moves, 0, 25);
    EXPECT_EQ(completed.size(), 25u);
    // The index counts from 0 and the label from 1, so both name the second diagram.
    EXPECT_EQ(widget->diagram_index, 1);
    EXPECT_EQ(widget->diagram_label->text(), "Diagram 2 of 2");
    EXPECT_EQ(widget->move_label->text(), "Move: 25 / 30");
    EXPECT_EQ(peer().marker1(moves[0].x, moves[0].y), "Black Stone") << "the first diagram's stones are plain";
    EXPECT_EQ(peer().marker1(moves[24].x, moves[24].y), "Black Stone");
    EXPECT_EQ(peer().marker1(moves[25].x, moves[25].y), "Move:W:26") << "numbered in the game, not the diagram";
    EXPECT_EQ(peer().marker1(moves[29].x, moves[29].y), "Move:W:30");
    EXPECT_EQ(peer().marker2(moves[24].x, moves[24].y), "Black Stone") << "board 2 keeps the found moves";
    EXPECT_TRUE(peer().marker2(moves[25].x, moves[25].y).isEmpty());
    EXPECT_EQ(canvas_items_with(widget->canvas2, "last_move_marker"), 1);

    // The colour has to come from the record; taking it from the move's number would make this
    // first move black.
    open(sgf_of({{'W', 3, 3}, {'B', 15, 15}}));
    EXPECT_EQ(peer().marker1(3, 3), "Move:W:1");
}

TEST_F(BoardWidgetTest, GuessesAndHiddenNumbers) {
    const std::vector<M> moves = {{'B', 3, 3}, {'W', 15, 15}, {'B', 15, 3}, {'W', 3, 15}};
    BoardWidgetGameOptions options;
    options.hide_move_numbers = true;
    open(sgf_of(moves), options);
    // Time passes only before the wrong click, and the right one follows at the same instant. The
    // 2.5 seconds expected below thus show that a wrong guess does not restart the move's timing.
    clock.advance(2500);
    peer().click_board1(4, 3); // distance 1
    EXPECT_EQ(widget->attempt_label->text(), "Attempt: 1 / 3");
    peer().click_board1(3, 3);
    EXPECT_EQ(feedback(), "✓ Correct! (2 attempts)");
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_DOUBLE_EQ(completed[0].first, 2.5);
    EXPECT_EQ(completed[0].second.current_attempts, 2) << "statistics before the reset";
    EXPECT_EQ(widget->attempt_label->text(), "Attempt: 2 / 3") << "labels are updated before the reset";
    EXPECT_EQ(peer().marker1(3, 3), "Black Stone") << "a found move loses its number";
    EXPECT_EQ(peer().marker1(15, 15), "Move:W:2");
    peer().click_board2(15, 15); // board 2 takes guesses too
    EXPECT_EQ(feedback(), "✓ Correct! First try!");
    find(moves, 2, 4);
    EXPECT_EQ(feedback(), "Game completed!");
    peer().click_board1(9, 9);
    EXPECT_EQ(widget->move_guesser.current_attempts, 0) << "a completed game takes no clicks";
}

TEST_F(BoardWidgetTest, OutOfAttemptsShowsThatMoveOnceASecondLater) {
    const std::vector<M> moves = {{'B', 3, 3}, {'W', 15, 15}, {'B', 15, 3}};
    // The second round skips the move while its showing is still pending. The delayed step belongs
    // to move 0, so it must not carry the game on to index 2 when it comes due.
    for (const bool skip_during_wait : {false, true}) {
        // The list outlives the widget that open replaces, and the check for no completions has to
        // hold for each round by itself.
        completed.clear();
        open(sgf_of(moves));
        for (int i = 0; i < 3; ++i) peer().click_board1(10, 10);
        EXPECT_EQ(feedback(), "Out of attempts! Showing correct move...");
        EXPECT_EQ(hint_items(widget->canvas2), 1) << "the board-2 hint came with the third wrong attempt";
        peer().click_board1(3, 3);
        EXPECT_EQ(widget->current_move_index, 0) << "clicks wait for the showing";
        if (skip_during_wait) {
            widget->skip_button->click();
            EXPECT_EQ(widget->current_move_index, 1);
        }
        // Together the two advances pin the delay to exactly 1000 ms: nothing happens at 999, and
        // the move appears with the last millisecond.
        clock.advance(999);
        EXPECT_EQ(widget->current_move_index, skip_during_wait ? 1 : 0);
        clock.advance(1);
        EXPECT_EQ(widget->current_move_index, 1) << "exactly that move, once";
        EXPECT_EQ(feedback(), "Correct move was at (3, 3)");
        EXPECT_EQ(widget->move_guesser.current_attempts, 0) << "the next move starts afresh";
        EXPECT_TRUE(completed.empty()) << "a shown move is not a completed one";
        EXPECT_EQ(peer().marker2(3, 3), "Black Stone");
    }
}

TEST_F(BoardWidgetTest, HintsOfBothBoards) {
    const std::vector<M> moves = {{'B', 9, 9}, {'W', 3, 3}};
    struct Case {
        const char *name;
        int b1_size, b2_size, after;
        bool b2_on;
        int region;                 // side of the region made, 0: none
        int board2_at_start;        // hint items on board 2 after loading
        const char *button_message; // "Show Hint (Board 2)"
    };
    // The region's side is the larger of the two boards' sizes, so 7 and 5 give 7, and 5 with a
    // board-2 size of 0 still gives 5. The button's message goes by board 2's size instead, hence
    // 5×5 in the row with the region of 7.
    for (const Case &c : std::initializer_list<Case>{
             {"defaults", 5, 5, 2, true, 5, 0, "Hint shown! Move is in 5×5 gray region"},
             {"board 2 from the start", 5, 5, 0, true, 5, 1, "Hint shown! Move is in 5×5 gray region"},
             {"the larger size for both", 7, 5, 2, true, 7, 0, "Hint shown! Move is in 5×5 gray region"},
             {"board-2 size 0", 5, 0, 2, true, 5, 0, "Hints are disabled (hint size = 0)"},
             {"board-2 hints off", 5, 5, 2, false, 5, 0, "Click on Board 1 to guess the next move"}}) {
        BoardWidgetGameOptions options;
        options.hint_board1_size = c.b1_size;
        options.hint_board2_size = c.b2_size;
        options.hint_board2_after = c.after;
        options.hint_board2_enabled = c.b2_on;
        open(sgf_of(moves), options);
        // Asserted, not merely expected, since the lines below dereference the region and would be
        // undefined without one.
        ASSERT_TRUE(widget->hint_system.hint_region.has_value()) << c.name;
        EXPECT_EQ(widget->hint_system.hint_region->size, c.region) << c.name;
        // Checks that the region contains the move rather than where it lies, so the test does not
        // hang on the placement the seed happens to give.
        EXPECT_TRUE(widget->hint_system.hint_region->contains(9, 9)) << c.name;
        EXPECT_EQ(hint_items(widget->canvas1), 1) << c.name;
        EXPECT_EQ(hint_items(widget->canvas2), c.board2_at_start) << c.name;
        widget->hint_button->click();
        EXPECT_EQ(feedback(), c.button_message) << c.name;
        // Another move is still to be found, so the empty boards show that a hint ends with its
        // own move, not with the game.
        peer().click_board1(9, 9);
        EXPECT_EQ(hint_items(widget->canvas1) + hint_items(widget->canvas2), 0) << c.name << ": found, hints gone";
        EXPECT_FALSE(widget->hint_system.hint_region) << c.name;
    }
}

TEST_F(BoardWidgetTest, PausedNavigationOverEarlierDiagrams) {
    const auto moves = row_moves(12);
    // With 25 per diagram all 12 moves share one diagram. With 5, the seven found moves fill the
    // first diagram and reach two moves into the second.
    for (const int per_diagram : {25, 5}) {
        BoardWidgetGameOptions options;
        options.diagram_mode = "moves";
        options.moves_per_diagram = per_diagram;
        open(sgf_of(moves), options);
        find(moves, 0, 7);
        widget->set_paused(true);
        for (auto *b : widget->nav_buttons) EXPECT_TRUE(b->isEnabled());
        nav(2)->click(); // -1
        EXPECT_EQ(widget->navigation_move_index, 6);
        // Ten back from 6 would be -4, so this also checks that navigation stops at 0.
        nav(1)->click(); // -10
        EXPECT_EQ(widget->navigation_move_index, 0);
        EXPECT_EQ(widget->move_label->text(), "Navigate: 0 / 7 (Paused)");
        // The 12 moves all lie in row 0, so scanning that row counts every stone. At index 0 only
        // stones of an earlier diagram can remain: none with 25 per diagram, five with 5.
        int stones = 0;
        for (int x = 0; x < 19; ++x) stones += !peer().marker2(x, 0).isEmpty();
        EXPECT_EQ(stones, per_diagram == 25 ? 0 : 5) << "the earlier diagram's stones stand at every index";
        EXPECT_EQ(canvas_items_with(widget->canvas2, "last_move_marker"), 0);
        nav(5)->click(); // end
        EXPECT_EQ(widget->move_label->text(), "Navigate: 7 / 7 (Paused)");
        EXPECT_EQ(canvas_items_with(widget->canvas2, "last_move_marker"), 1);
        // Saves a picture only when the variable names a folder; the checks do not depend on it.
        const QByteArray folder = qgetenv("EKLO_SCREENSHOT_DIR");
        if (!folder.isEmpty() && per_diagram == 5) {
            widget->show();
            QApplication::processEvents();
            widget->grab().save(QDir(QString::fromUtf8(folder)).filePath("dual_board_widget.png"));
        }
        nav(3)->click(); // +1 stays at the found moves
        EXPECT_EQ(widget->navigation_move_index, 7);

        nav(0)->click();
        // Goes straight to the guesser, so an attempt is counted without a click that might redraw
        // the boards or move the navigation.
        widget->move_guesser.check_guess(0, 0, 1, 1); // an attempt that navigation must keep
        nav(4)->click();
        EXPECT_EQ(widget->move_guesser.current_attempts, 1);
        // The game goes on from the seven found moves, wherever navigation stands, so the right
        // point is that of index 7.
        peer().click_board1(moves[7].x, moves[7].y); // a guess while paused counts
        EXPECT_EQ(widget->current_move_index, 8);
        EXPECT_EQ(widget->move_label->text(), "Move: 8 / 12");
        widget->set_paused(false);
        for (auto *b : widget->nav_buttons) EXPECT_FALSE(b->isEnabled());
        // Qt ignores click() on a disabled button. Had it acted, the start button would have taken
        // the index from 8 to 0.
        nav(0)->click();
        EXPECT_EQ(widget->navigation_move_index, 8) << "the buttons act only while paused";
    }
}

TEST_F(BoardWidgetTest, ALaterMoveOnAFoundPointTakesItsColour) {
    // The fourth move falls on the point of the first, which is the case under test: board 2 shows
    // the later colour, and the overlay notes "4 at 1", move 4 on the point of move 1.
    const std::vector<M> moves = {{'B', 3, 3}, {'W', 4, 4}, {'B', 5, 5}, {'W', 3, 3}};
    open(sgf_of(moves));
    find(moves, 0, 4);
    EXPECT_EQ(peer().marker2(3, 3), "White Stone");
    EXPECT_EQ(widget->overlap_overlay->lines(), QStringList{"4 at 1"});
}

// One move is found first, so an index of 1 and a total of 3 afterwards show that the refused load
// changed neither. The moves would fit a 13-line board as well, which leaves the size as the only
// ground for refusal.
TEST_F(BoardWidgetTest, ARecordOfAnotherSizeIsRefusedAndTheGameBeforeStays) {
    const auto moves = row_moves(3);
    open(sgf_of(moves));
    peer().click_board1(0, 0);
    EXPECT_THROW(widget->load_game(sgf_of(moves, 13)), eklo::core::ValueError);
    EXPECT_EQ(widget->current_move_index, 1);
    EXPECT_EQ(widget->total_moves, 3);
}

} // namespace
