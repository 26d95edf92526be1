/*
 * Builds small move trees by hand and checks the code that works on them: freeing a tree, turning
 * a position into a grid and back, rebuilding positions from moves, shifting moves by a point
 * function, and removing one language's text. The two tree passes start at the root and can report
 * through a logger, whose lines the tests compare. Points are one-based (x, y), and a move is a
 * pair of letters, so ab is (1, 2).
 */
#include "eklo_core/errors.h"
#include "eklo_problems/domain/problem_node.h"

#include <gtest/gtest.h>

#include <unordered_map>

using namespace eklo::problems;
using eklo::go::Color;

namespace {

ProblemPosition position_with(std::initializer_list<std::pair<Point, Color>> stones, int size = 9) {
    ProblemPosition p(size, size);
    for (const auto &[pt, c] : stones) p.stones.set(pt, c);
    return p;
}

// The child gets an empty board and the move is recorded as text alone, so a stone found there
// later comes from the rebuild or from the test itself.
ProblemNode *add_move(ProblemNode *parent, const QString &point, const QString &color) {
    ProblemNode *child = parent->add_child(ProblemPosition(9, 9));
    child->move_pt = point;
    child->move_color = color;
    return child;
}

// The logger captures a pointer to this Log, so the Log must outlive it.
struct Log {
    QStringList lines;
    ProblemLogger logger() {
        return [this](const QString &level, const QString &line) { lines << level + " " + line; };
    }
};

} // namespace

TEST(ProblemNode, ChildrenKeepCallOrderAndNodesAreKeysByIdentity) {
    ProblemNode root{ProblemPosition(9, 9)};
    ProblemNode *a = root.add_child(ProblemPosition(9, 9));
    ProblemNode *b = root.add_child(ProblemPosition(9, 9));
    ProblemNode *c = root.add_child(ProblemPosition(9, 9));
    ASSERT_EQ(root.children.size(), 3u);
    EXPECT_EQ(root.children[0].get(), a);
    EXPECT_EQ(root.children[2].get(), c);
    for (ProblemNode *n : {a, b, c}) {
        EXPECT_EQ(n->parent, &root);
        EXPECT_FALSE(n->move_pt);
        EXPECT_FALSE(n->move_color);
    }
    // Keys are node addresses, so editing the comment or stones of a node leaves its entry
    // findable.
    std::unordered_map<const ProblemNode *, int> numbers{{a, 1}, {b, 2}};
    a->comment = "changed";
    a->board_state.stones.set({1, 1}, Color::Black);
    EXPECT_EQ(numbers.at(a), 1);
    EXPECT_EQ(numbers.at(b), 2);
}

TEST(ProblemNode, DeepLinesAreFreedWithoutRecursion) {
    auto root = std::make_unique<ProblemNode>(ProblemPosition(9, 9));
    ProblemNode *node = root.get();
    // A destructor that recursed from parent to child would nest 200000 calls and exhaust the
    // stack. The 1x1 boards keep memory low, and the test passes by surviving the reset.
    for (int i = 0; i < 200000; ++i) node = node->add_child(ProblemPosition(1, 1));
    root.reset();
}

TEST(ProblemNode, CellFormRoundTrips) {
    ProblemPosition p = position_with({{{3, 4}, Color::Black}, {{5, 5}, Color::White}});
    p.marks[{2, 2}] = "Label:A";
    const eklo::shared::BoardGrid grid = get_board_state(p);
    EXPECT_EQ(grid.at(3, 4).stone, eklo::shared::BLACK_STONE);
    EXPECT_EQ(grid.at(2, 2).markup, "Label:A");
    // (5, 5) is the centre point of a 9x9 board; the cell keeps its handicap type even with a
    // white stone on it.
    EXPECT_EQ(grid.at(5, 5).type, eklo::shared::CELL_HANDICAP_POINT);
    const ProblemPosition back = position_from_grid(grid);
    EXPECT_TRUE(back.stones.same_stones(p.stones));
    EXPECT_EQ(back.marks, p.marks);
}

TEST(ProblemTreeRebuild, StonesArePutDownWithoutCapturesOrLegality) {
    ProblemNode root{ProblemPosition(9, 9)};
    // White at (1,1) is surrounded by the black move at (1,2); the second line plays on a stone.
    ProblemNode *capture = add_move(&root, "ab", "B");
    ProblemNode *occupied = add_move(&root, "ba", "W");
    ProblemNode *next = add_move(capture, "cc", "W");
    // The neighbours of the white stone on (1, 1) are (2, 1) and (1, 2), so B[ab] fills its last
    // liberty, yet it must stay. W[ba] lands on the black stone at (2, 1) and replaces it.
    const ProblemPosition start = position_with({{{1, 1}, Color::White}, {{2, 1}, Color::Black}});
    Log log;
    rebuild_problem_tree_states(&root, setup_board_factory(), start, 9, 9, log.logger());
    EXPECT_EQ(capture->board_state.stones.color_at({1, 1}), Color::White);
    EXPECT_EQ(capture->board_state.stones.color_at({1, 2}), Color::Black);
    EXPECT_EQ(occupied->board_state.stones.color_at({2, 1}), Color::White);
    EXPECT_EQ(occupied->board_state.stones.color_at({1, 1}), Color::White);
    EXPECT_EQ(next->board_state.stones.color_at({1, 2}), Color::Black);
    EXPECT_EQ(next->board_state.stones.color_at({3, 3}), Color::White);
    EXPECT_EQ(root.board_state.stones.color_at({1, 2}), Color::Empty);
    EXPECT_EQ(log.lines.first(), "info [REBUILD] Rebuilt board state for B[ab]");
}

TEST(ProblemTreeRebuild, PassesAndOffBoardMovesCopyTheParentPosition) {
    ProblemNode root{ProblemPosition(9, 9)};
    ProblemNode *pass = add_move(&root, "", "W");
    // Letter z is column 26, beyond a 9x9 board, so zz ends up like the empty pass text: no stone
    // is added.
    ProblemNode *off = add_move(&root, "zz", "B");
    ProblemPosition start = position_with({{{4, 4}, Color::Black}});
    start.marks[{4, 4}] = "Triangle";
    rebuild_problem_tree_states(&root, setup_board_factory(), start, 9, 9);
    for (ProblemNode *n : {pass, off}) {
        EXPECT_TRUE(n->board_state.stones.same_stones(root.board_state.stones));
        EXPECT_EQ(n->board_state.marks, root.board_state.marks);
    }
    // The copied marks must be independent, so a change in the child may not reach the root.
    pass->board_state.marks[{4, 4}] = "Square";
    EXPECT_EQ(root.board_state.mark_at({4, 4}), "Triangle");
}

TEST(ProblemTreeRebuild, FailingBoardKeepsTheOldPositionAndChildrenStartFromTheParent) {
    ProblemNode root{ProblemPosition(9, 9)};
    ProblemNode *child = add_move(&root, "aa", "B");
    child->board_state.stones.set({9, 9}, Color::White); // the old position, kept
    ProblemNode *grandchild = add_move(child, "bb", "W");
    int calls = 0;
    const BoardFactory failing_first = [&calls]() -> std::unique_ptr<GoBoardLike> {
        // The counter is captured by reference, so copies of the factory share it and just the
        // first call, made for child, throws.
        if (calls++ == 0) throw eklo::core::RuntimeError("no board");
        return setup_board_factory()();
    };
    Log log;
    rebuild_problem_tree_states(&root, failing_first, ProblemPosition(9, 9), 9, 9, log.logger());
    EXPECT_EQ(child->board_state.stones.color_at({9, 9}), Color::White);
    EXPECT_EQ(child->board_state.stones.color_at({1, 1}), Color::Empty);
    EXPECT_EQ(grandchild->board_state.stones.color_at({2, 2}), Color::White);
    // The stone that child keeps after its failure is not passed down to the next move.
    EXPECT_EQ(grandchild->board_state.stones.color_at({9, 9}), Color::Empty);
    EXPECT_EQ(log.lines.first(), "error [REBUILD] Failed to rebuild state for aa: no board");
}

TEST(ProblemTreeTransform, MovesOnlyWhatStaysOnTheBoard) {
    ProblemNode root{ProblemPosition(9, 9)};
    ProblemNode *a = add_move(&root, "ab", "B");
    ProblemNode *b = add_move(a, "ia", "W");
    ProblemNode *pass = add_move(a, "", "W");
    a->markup_points.insert({1, 2});
    Log log;
    // One column to the right takes ab (1, 2) to bb (2, 2), while ia (9, 1) would land on column
    // 10. The skipped move and the pass leave no log line, and markup_points are not shifted.
    transform_problem_tree_moves(
        &root,
        [](const Point &p) {
            return Point{p.x + 1, p.y};
        },
        9, 9, log.logger());
    EXPECT_EQ(a->move_pt, "bb");
    EXPECT_EQ(b->move_pt, "ia"); // off the board after the move: unchanged
    EXPECT_EQ(pass->move_pt, "");
    EXPECT_EQ(a->markup_points, (std::set<Point>{{1, 2}}));
    EXPECT_EQ(log.lines, QStringList{"info [TRANSFORM] Move ab -> bb"});

    Log quiet;
    transform_problem_tree_moves(
        &root, [](const Point &p) { return p; }, 9, 9, quiet.logger());
    EXPECT_TRUE(quiet.lines.isEmpty());
}

TEST(LanguageTexts, RemoveDropsOneCodeAndKeepsTheOrderOfTheRest) {
    LanguageTexts texts;
    texts.set("en", "one");
    texts.set("RU", "два");
    texts.set("uk", "три");
    // Codes match whatever their case: RU was stored, Ru removes it, and ru then finds an empty
    // text.
    texts.remove("Ru");
    texts.remove("ja"); // absent: nothing happens
    ASSERT_EQ(texts.entries().size(), 2u);
    EXPECT_EQ(texts.entries()[0].first, "en");
    EXPECT_EQ(texts.entries()[1].first, "uk");
    EXPECT_EQ(texts.get("ru"), "");
}
