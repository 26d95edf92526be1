/*
 * Exercises the SGF main-line reader, the splitting of a game into numbered diagrams, and the
 * footnotes that stand for stones played on an occupied point. The records are SGF text, mostly
 * from the fixture helpers; they go through simple_sgf_parse or the renderer's constructor and the
 * results are compared with expected values. Move numbers start at 1 and count stones only, while
 * points start at 0 with x first.
 */
#include "eklo_study/core/static_diagram.h"
#include "study_sgf_fixture.h"

#include <gtest/gtest.h>

using namespace eklo::study;
using eklo::study::testing::alternating_game;
using eklo::study::testing::game_of;

namespace {

// A diagram reduced to its inclusive first and last move. The defaulted comparison lets EXPECT_EQ
// check a whole split at once.
struct Range {
    int start;
    int end;
    bool operator==(const Range &) const = default;
};

std::vector<Range> ranges(const std::vector<StaticDiagram> &diagrams) {
    std::vector<Range> result;
    for (const auto &d : diagrams) result.push_back({d.start_move, d.end_move});
    return result;
}

} // namespace

TEST(SimpleSgfParse, ReadsPointsAndSkipsWhatIsNoMove) {
    struct Case {
        const char *name;
        QString sgf;
        std::vector<Move> moves;
    };
    // Letters count from a = 0, so "pd" is {15, 3}. A point off the board, such as "tt" or "za",
    // gives no move, and the moves after it are still read.
    const std::vector<Case> cases = {
        {"plain", game_of({"B[pd]", "W[dp]"}), {{15, 3, StoneColor::BLACK}, {3, 15, StoneColor::WHITE}}},
        {"pass empty and tt", game_of({"B[]", "W[tt]", "B[aa]"}), {{0, 0, StoneColor::BLACK}}},
        {"setup is no move", QStringLiteral("(;GM[1]AB[aa][bb]AW[cc];W[ss])"), {{18, 18, StoneColor::WHITE}}},
        {"move after a comment in its node",
         game_of({"C[look]B[cd]", "W[dc]C[reply]"}),
         {{2, 3, StoneColor::BLACK}, {3, 2, StoneColor::WHITE}}},
        {"letters beyond s", game_of({"B[za]", "W[ab]"}), {{0, 1, StoneColor::WHITE}}},
        {"variations follow the main line",
         QStringLiteral("(;GM[1];B[aa](;W[bb];B[cc])(;W[dd]C[;B[ee]]))"),
         {{0, 0, StoneColor::BLACK}, {1, 1, StoneColor::WHITE}, {2, 2, StoneColor::BLACK}}},
        {"no moves", QStringLiteral("(;GM[1]C[nothing])"), {}},
        {"not SGF at all", QStringLiteral("hello"), {}},
    };
    for (const auto &c : cases) EXPECT_EQ(simple_sgf_parse(c.sgf), c.moves) << c.name;
}

TEST(StaticDiagramRenderer, ReadsBoardSizeAndNumbersMoves) {
    const StaticDiagramRenderer small(QStringLiteral("(;GM[1]SZ[13];B[aa];W[];B[bb])"));
    EXPECT_EQ(small.board_size, 13);
    EXPECT_EQ(small.total_moves, 2);
    // The pass takes no number: move 2 is the second stone.
    EXPECT_EQ(small.get_move_at(2), (Move{1, 1, StoneColor::BLACK}));
    // Numbers outside 1 to total_moves give an empty result instead of a neighbouring move.
    EXPECT_FALSE(small.get_move_at(0));
    EXPECT_FALSE(small.get_move_at(3));
    EXPECT_EQ(StaticDiagramRenderer(game_of({"B[aa]"})).board_size, 19);
    // Without an SZ property the size falls back to 19; the line above has SZ[19] in its text.
    EXPECT_EQ(StaticDiagramRenderer(QStringLiteral("(;GM[1];B[aa])")).board_size, 19);
}

TEST(StaticDiagramRenderer, SplitsTheGameByMode) {
    struct Case {
        int moves;
        QString mode;
        int per_diagram;
        std::vector<Range> expected;
    };
    // A numeric mode divides the moves evenly and the last diagram takes the remainder: 101 moves
    // in 4 give 25, 25, 25 and 26. With 2 moves in 3 the share is 0, so the first two ranges run
    // from 1 to 0, which means empty. A per-diagram count below 1 acts as 1, and the modes "5" and
    // "" yield no diagram.
    const std::vector<Case> cases = {
        {0, "all", 25, {{0, 0}}},
        {0, "moves", 25, {}},
        {0, "3", 25, {{0, 0}, {0, 0}, {0, 0}}},
        {2, "3", 25, {{1, 0}, {1, 0}, {1, 2}}},
        {100, "3", 25, {{1, 33}, {34, 66}, {67, 100}}},
        {100, "2", 25, {{1, 50}, {51, 100}}},
        {101, "4", 25, {{1, 25}, {26, 50}, {51, 75}, {76, 101}}},
        {60, "moves", 25, {{1, 25}, {26, 50}, {51, 60}}},
        {60, "all", 25, {{1, 60}}},
        {3, "moves", 0, {{1, 1}, {2, 2}, {3, 3}}},
        {3, "moves", -4, {{1, 1}, {2, 2}, {3, 3}}},
        {60, "5", 25, {}},
        {60, "", 25, {}},
    };
    for (const auto &c : cases) {
        const StaticDiagramRenderer renderer(alternating_game(c.moves));
        EXPECT_EQ(ranges(renderer.generate_diagrams(c.mode, c.per_diagram)), c.expected)
            << c.moves << " moves, mode " << c.mode.toStdString() << ", " << c.per_diagram;
    }
}

TEST(StaticDiagram, OverlapsKeepTheFirstStoneAndReferToIt) {
    StaticDiagram diagram(1, 200);
    diagram.add_move(3, 3, StoneColor::BLACK, 14);
    diagram.add_move(3, 3, StoneColor::WHITE, 89);
    diagram.add_move(3, 3, StoneColor::BLACK, 140);
    diagram.add_move(5, 5, StoneColor::BLACK, 3);
    diagram.add_move(5, 5, StoneColor::WHITE, 105);
    diagram.add_move(7, 7, StoneColor::WHITE, 8);
    EXPECT_EQ(diagram.stones.at({3, 3}), (DiagramStone{StoneColor::BLACK, 14}));
    // The list of an overlapped point starts with the stone that stays drawn, and the later
    // numbers follow in playing order.
    EXPECT_EQ(diagram.overlaps.at({3, 3}), (QList<int>{14, 89, 140}));
    EXPECT_FALSE(diagram.overlaps.contains({7, 7}));
    // Moves that are not drawn as stones still count among the diagram's moves.
    EXPECT_EQ(diagram.moves.size(), 6u);
    // Plain character order, not numeric: "105 at 3" before "140 at 14" before "89 at 14".
    EXPECT_EQ(diagram.get_footnotes(), (QStringList{"105 at 3", "140 at 14", "89 at 14"}));
}

TEST(StaticDiagramRenderer, OverlapsCountOnlyInsideOneDiagram) {
    // Moves 1 and 3 share a point, but they fall in different diagrams.
    const StaticDiagramRenderer renderer(game_of({"B[aa]", "W[bb]", "B[aa]", "W[cc]"}));
    // Four moves in two diagrams make 1-2 and 3-4, so move 3 finds its point empty in the second
    // one and is drawn there.
    const auto split = renderer.generate_diagrams(QStringLiteral("2"));
    ASSERT_EQ(split.size(), 2u);
    EXPECT_TRUE(split[1].get_footnotes().isEmpty());
    EXPECT_EQ(split[1].stones.at({0, 0}).move_num, 3);
    const auto whole = renderer.generate_diagrams(QStringLiteral("all"));
    EXPECT_EQ(whole[0].get_footnotes(), QStringList{"3 at 1"});
    // A range past the end of the game keeps its requested start and holds no moves.
    const auto past_end = renderer.create_diagram(10, 20);
    EXPECT_EQ(past_end.start_move, 10);
    EXPECT_TRUE(past_end.moves.empty());
}
