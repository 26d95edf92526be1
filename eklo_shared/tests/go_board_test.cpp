/*
 * Tests the board rules on small positions drawn as text, together with the undo history and the
 * SGF form of a position. Board points are 1-based, with a ring of border cells around them that
 * can be read but not played on. Most rule tests write stones straight into the grid and then call
 * set_stone, which handles captures, suicide and the ban on restoring the previous position. Cells
 * hold free text, so several tests check how text other than the two stone values is treated.
 */
#include "eklo_core/testing/error_message.h"
#include "eklo_shared/board/board_sgf.h"
#include "eklo_shared/board/board_state.h"
#include "eklo_shared/board/go_board.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <gtest/gtest.h>

using namespace eklo::shared;

namespace {

// A board from rows of text ('X' black, 'O' white, '.' empty), row 1 at the top.
GoBoard board_from(const std::vector<std::string> &rows) {
    // The width comes from the first row, so all rows must be equally long. Stones are written
    // without being played, which leaves the capture lists empty and no previous position.
    GoBoard board(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y) {
        for (size_t x = 0; x < rows[y].size(); ++x) {
            const char c = rows[y][x];
            if (c == 'X') board.board.at(static_cast<int>(x) + 1, static_cast<int>(y) + 1).stone = BLACK_STONE;
            if (c == 'O') board.board.at(static_cast<int>(x) + 1, static_cast<int>(y) + 1).stone = WHITE_STONE;
        }
    }
    return board;
}

// Anything but the two exact stone texts shows as '.', so a marker such as "Move:W:1" looks free
// here.
std::vector<std::string> rows_of(const GoBoard &board) {
    std::vector<std::string> rows;
    for (int y = 1; y <= board.num_y; ++y) {
        std::string row;
        for (int x = 1; x <= board.num_x; ++x) {
            const QString s = board.get_stone(x, y);
            row += s == BLACK_STONE ? 'X' : s == WHITE_STONE ? 'O' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace

TEST(GoBoard, NewBoardHasBorderRingAndStarPoints) {
    GoBoard board;
    EXPECT_EQ(board.num_x, 19);
    EXPECT_EQ(board.board_type, "Full Board");
    EXPECT_EQ(board.board.num_x(), 19);
    // The ring reaches from 0 to size + 1, so a 19-line board has cells up to (20, 20).
    EXPECT_TRUE(board.board.contains(0, 0));
    EXPECT_TRUE(board.board.contains(20, 20));
    EXPECT_EQ(board.board.at(4, 4).type, "Handicap_Point");
    EXPECT_EQ(board.board.at(10, 10).type, "Handicap_Point");
    EXPECT_EQ(board.board.at(4, 5).type, "Empty");
    EXPECT_TRUE(board.board.at(0, 0).stone.isNull());
    EXPECT_EQ(GoBoard::handicap_points(19, 19).size(), 9);
    EXPECT_EQ(GoBoard::handicap_points(13, 13).size(), 5);
    EXPECT_EQ(GoBoard::handicap_points(9, 9).size(), 5);
    EXPECT_TRUE(GoBoard::handicap_points(19, 13).isEmpty());
    EXPECT_FALSE(board.previous_board.has_value());
}

// For a refused play, `after` repeats `before` and `captured` is 0.
struct PlayCase {
    const char *name;
    std::vector<std::string> before;
    int x, y;
    bool black;
    bool accepted;
    std::vector<std::string> after;
    int captured; // stones of the other colour taken
};

class GoBoardPlay : public ::testing::TestWithParam<PlayCase> {};

TEST_P(GoBoardPlay, CapturesAndRefusals) {
    const PlayCase &c = GetParam();
    GoBoard board = board_from(c.before);
    const BoardGrid before = board.get_board_state();
    const bool ok = board.set_stone(c.x, c.y, c.black ? BLACK_STONE : WHITE_STONE);
    EXPECT_EQ(ok, c.accepted);
    EXPECT_EQ(rows_of(board), c.after);
    // The lists are named after the colour taken, so Black's captures are found in captured_white.
    const auto &taken = c.black ? board.captured_white : board.captured_black;
    EXPECT_EQ(taken.size(), c.captured);
    if (ok) {
        // An accepted play remembers the position before it. A refused one must leave the grid as
        // it was and the memory unset, as board_from left it.
        ASSERT_TRUE(board.previous_board.has_value());
        EXPECT_TRUE(*board.previous_board == before);
    } else {
        EXPECT_TRUE(board.board == before);
        EXPECT_FALSE(board.previous_board.has_value());
    }
}

// Captures come before the suicide test: in capture_beats_suicide White at (1,1) has no free
// neighbour, but removing the two black stones beside it gives it room. Only groups touching the
// new stone are examined, so in no_capture_without_contact the black stone at (2,2) stays although
// it has no liberty. In over_existing_stone the replaced stone is overwritten and not counted as
// captured.
INSTANTIATE_TEST_SUITE_P(
    TinyBoards, GoBoardPlay,
    ::testing::Values(
        PlayCase{"corner_capture", {"O..", "X..", "..."}, 2, 1, true, true, {".X.", "X..", "..."}, 1},
        PlayCase{"group_capture", {"OO.", "XX.", "..."}, 3, 1, true, true, {"..X", "XX.", "..."}, 2},
        PlayCase{"three_groups_at_once", {"X.X", "OXO", ".O."}, 2, 1, false, true, {".O.", "O.O", ".O."}, 3},
        PlayCase{"no_capture_without_contact", {".O.", "OXO", "XOX"}, 1, 1, false, true, {"OO.", "OXO", "XOX"}, 0},
        PlayCase{"suicide_refused", {".X.", "X..", "..."}, 1, 1, false, false, {".X.", "X..", "..."}, 0},
        PlayCase{"group_suicide_refused", {"O.X", "XX.", "..."}, 2, 1, false, false, {"O.X", "XX.", "..."}, 0},
        PlayCase{"capture_beats_suicide", {".XO", "XO.", "O.."}, 1, 1, false, true, {"O.O", ".O.", "O.."}, 2},
        PlayCase{"over_existing_stone", {"X..", "...", "..."}, 1, 1, false, true, {"O..", "...", "..."}, 0},
        PlayCase{"off_board", {"...", "...", "..."}, 4, 1, true, false, {"...", "...", "..."}, 0},
        PlayCase{"border_is_not_a_point", {"...", "...", "..."}, 0, 0, true, false, {"...", "...", "..."}, 0}),
    [](const auto &param_info) { return std::string(param_info.param.name); });

// Black's stone at (3,2) has its only liberty on the point it just captured. An immediate retake
// would restore the position before the capture, which is what is refused. After one play by each
// side the board holds two more stones, so the same retake gives a new position.
TEST(GoBoard, KoRecaptureRefusedUntilPlayElsewhere) {
    GoBoard board = board_from({".XO.", "XO.O", ".XO.", "...."});
    ASSERT_TRUE(board.set_stone(3, 2, BLACK_STONE)); // black takes the white stone at (2,2)
    EXPECT_EQ(board.captured_white.size(), 1);
    EXPECT_EQ(board.get_stone(2, 2), QString());
    const BoardGrid after_take = board.get_board_state();
    EXPECT_FALSE(board.set_stone(2, 2, WHITE_STONE)); // immediate retake
    EXPECT_TRUE(board.board == after_take);
    EXPECT_EQ(board.captured_black.size(), 0);       // the refused capture is not counted
    ASSERT_TRUE(board.set_stone(4, 4, WHITE_STONE)); // a ko threat elsewhere
    ASSERT_TRUE(board.set_stone(1, 4, BLACK_STONE));
    EXPECT_TRUE(board.set_stone(2, 2, WHITE_STONE)); // now the retake is allowed
    EXPECT_EQ(board.captured_black.size(), 1);
}

// The ban compares whole positions and needs no capture: putting White back on (1,1) would
// recreate the starting grid.
TEST(GoBoard, AnOverwriteThatRestoresThePreviousPositionIsRefused) {
    GoBoard board = board_from({"O..", "...", "..."});
    ASSERT_TRUE(board.set_stone(1, 1, BLACK_STONE));  // replaces the white stone
    EXPECT_FALSE(board.set_stone(1, 1, WHITE_STONE)); // would give back the position before
    EXPECT_EQ(rows_of(board), (std::vector<std::string>{"X..", "...", "..."}));
    // Written straight into the grid, the position is read again before the next play.
    board.board.at(1, 1).stone = QString();
    EXPECT_TRUE(board.set_stone(2, 2, WHITE_STONE));
    // The remembered position must show the cell erased by hand, not the black stone that stood
    // there after the last play.
    EXPECT_TRUE(std::as_const(*board.previous_board).at(1, 1).stone.isNull());
    EXPECT_EQ(rows_of(board), (std::vector<std::string>{"...", ".O.", "..."}));
}

TEST(GoBoard, SizesPastTheLargestBoardAreRefused) {
    EXPECT_EQ(eklo::testing::error_message([] { GoBoard(53, 19); }), "Unsupported board size: 53x19 (1 to 52 lines)");
    GoBoard board(52, 52);
    EXPECT_EQ(eklo::testing::error_message([&] { board.resize(60, 2); }),
              "Unsupported board size: 60x2 (1 to 52 lines)");
    // A refused resize leaves the old size in force, and the far corner can still be played.
    EXPECT_EQ(board.num_x, 52);
    EXPECT_TRUE(board.set_stone(52, 52, WHITE_STONE));
    GoBoard none(0, 0);
    EXPECT_FALSE(none.set_stone(1, 1, BLACK_STONE));
}

TEST(GoBoard, MarkupToolsAndResize) {
    GoBoard board(5, 5);
    board.set_markup(2, 2, MARK_TRIANGLE);
    // Column 0 is a real cell of the grid, so set_markup has to test for the border itself; (9, 9)
    // lies outside the grid altogether.
    board.set_markup(0, 2, MARK_SQUARE); // off the board: ignored
    board.set_markup(9, 9, MARK_SQUARE);
    ASSERT_TRUE(board.set_stone(3, 3, BLACK_STONE));
    EXPECT_EQ(board.get_markup(2, 2), "Triangle");
    EXPECT_TRUE(board.get_markup(0, 2).isNull());
    EXPECT_TRUE(board.get_stone(6, 1).isNull());
    EXPECT_TRUE(board.board.at(0, 2).markup.isNull());

    // Cells inside both sizes keep their stone and mark; (3,3) is now on the right edge. The ring
    // moves with the size, to (4, 8) at its far corner.
    board.resize(3, 7);
    EXPECT_EQ(board.num_x, 3);
    EXPECT_EQ(board.num_y, 7);
    EXPECT_EQ(board.get_stone(3, 3), BLACK_STONE);
    EXPECT_EQ(board.get_markup(2, 2), "Triangle");
    EXPECT_TRUE(board.board.contains(4, 8));

    board.remove_markup(2, 2);
    EXPECT_TRUE(board.get_markup(2, 2).isNull());
    board.set_markup(1, 1, MARK_LABEL_PREFIX + "A");
    ASSERT_TRUE(board.set_stone(1, 2, WHITE_STONE));
    board.clear_tools();
    EXPECT_TRUE(board.get_stone(3, 3).isNull());
    EXPECT_TRUE(board.get_markup(1, 1).isNull());
    EXPECT_TRUE(board.previous_board.has_value()); // clear_tools keeps the ko memory

    // No stone has been captured so far, so an entry is added by hand to give clear_board
    // something to empty.
    board.captured_black.append(QPoint(1, 1));
    board.clear_board();
    EXPECT_TRUE(board.captured_black.isEmpty());
    EXPECT_FALSE(board.previous_board.has_value());
}

TEST(GoBoard, FreeTextCellsAndStateCopies) {
    GoBoard board(3, 3);
    // Windows store their own markers; "Empty" still counts as a free point.
    board.board.at(1, 2).type = "Stone";
    board.board.at(1, 2).stone = "Empty";
    board.board.at(2, 1).stone = "Move:W:1";
    BoardGrid copy = board.get_board_state();
    copy.at(3, 3).stone = BLACK_STONE;
    EXPECT_TRUE(board.get_stone(3, 3).isNull());     // the copy is independent
    // The new stone's other neighbour, (2,1), holds a marker, so the play succeeds only if "Empty"
    // counts as a liberty.
    EXPECT_TRUE(board.set_stone(1, 1, BLACK_STONE)); // liberty at (1,2) holds "Empty"
    // The colour is read out of the marker text, so a white move marker has Black as its opposite.
    EXPECT_EQ(GoBoard::other_color("Move:W:1"), BLACK_STONE);
    board.set_board_state(std::move(copy));
    EXPECT_EQ(board.get_stone(3, 3), BLACK_STONE);
    // Taking over a grid of another size also changes the board's own dimensions.
    board.set_board_state(BoardGrid(4, 2));
    EXPECT_EQ(board.num_x, 4);
    EXPECT_EQ(board.num_y, 2);
}

// With room for three states, saving 1 to 4 leaves 2, 3, 4 and position 2. Two undos return 3 and
// then 2, a third returns null, and redo returns 3. Saving 9 from there replaces the 4.
TEST(BoardState, UndoRedoAndTruncation) {
    BasicBoardState<int> state(3);
    EXPECT_EQ(state.history_position, -1);
    EXPECT_EQ(state.undo(), nullptr);
    EXPECT_EQ(state.redo(), nullptr);
    for (int k = 1; k <= 4; ++k) state.save_state(k);
    EXPECT_EQ(state.history, (QList<int>{2, 3, 4})); // only the newest max_history
    EXPECT_EQ(state.history_position, 2);
    // The undo inside this assertion is itself the first step back, so the next line already
    // reaches 2.
    ASSERT_NE(state.undo(), nullptr);
    EXPECT_EQ(*state.undo(), 2);
    EXPECT_EQ(state.undo(), nullptr);
    EXPECT_EQ(*state.redo(), 3);
    state.save_state(9); // drops the redo branch
    EXPECT_EQ(state.history, (QList<int>{2, 3, 9}));
    EXPECT_EQ(state.redo(), nullptr);

    BoardState boards;
    EXPECT_EQ(boards.max_history, 50);
    GoBoard board(2, 2);
    boards.save_state(board.get_board_state());
    board.set_stone(1, 1, BLACK_STONE);
    boards.save_state(board.get_board_state());
    const BoardGrid *back = boards.undo();
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->at(1, 1).stone.isNull());
    // The pointer refers to the stored entry and is no copy, so it must not be kept across a later
    // save.
    EXPECT_EQ(back, &boards.history[0]); // returned as stored
}

TEST(BoardSgf, PositionWrittenAndSetUpAgain) {
    GoBoard board(9, 9);
    ASSERT_TRUE(board.set_stone(1, 1, BLACK_STONE));
    ASSERT_TRUE(board.set_stone(9, 2, WHITE_STONE));
    board.set_markup(3, 3, MARK_TRIANGLE);
    // The "]" would end an SGF value early, so the writer puts a backslash before it and the
    // reader takes it off again.
    board.set_markup(4, 4, MARK_LABEL_PREFIX + "A]");
    board.board.at(5, 5).stone = "Move:B:3"; // not SGF: left out
    const QString sgf = board_to_sgf(board);
    // Points are written column letter first: (9, 2) becomes "ib".
    EXPECT_EQ(sgf, "(;FF[4]GM[1]CA[UTF-8]SZ[9]AB[aa]AW[ib]TR[cc]LB[dd:A\\]])");
    GoBoard copy(9, 9);
    apply_sgf_setup(copy, *SGFParser().parse_tree(sgf));
    EXPECT_EQ(copy.get_stone(1, 1), BLACK_STONE);
    EXPECT_EQ(copy.get_stone(9, 2), WHITE_STONE);
    EXPECT_EQ(copy.get_markup(3, 3), MARK_TRIANGLE);
    EXPECT_EQ(copy.get_markup(4, 4), "Label:A]");
    // A square board writes one number, any other shape width:height.
    EXPECT_EQ(board_to_sgf(GoBoard(13, 7)), "(;FF[4]GM[1]CA[UTF-8]SZ[13:7])");
    EXPECT_EQ(sgf_point_of(1, 1), "aa");
    EXPECT_EQ(board_point_of(u"sa", 19, 19), QPoint(19, 1));
    // "t" is the twentieth letter, one past the last line of a 19x19 board, so no point is
    // returned.
    EXPECT_FALSE(board_point_of(u"tt", 19, 19));
}
