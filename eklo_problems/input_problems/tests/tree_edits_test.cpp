/*
 * Runs the operations on problem trees on small SGF strings. import_problem_sgf builds a tree
 * whose nodes each hold a whole position; a test then edits nodes or stones directly, calls an
 * operation and reads back positions, properties, numbers or titles. A direct edit does not
 * spread: after a change to the root's stones the children are stale until rebuild_subtree_states
 * replays their moves, and a variant's AB, AW and AE stay as they were until store_node_setup
 * runs. Points count from 1 at the top left, so "cc" is Point{3, 3}.
 */
#include "eklo_problems/input_problems/move_numbers.h"
#include "eklo_problems/input_problems/node_properties.h"
#include "eklo_problems/input_problems/problem_sgf_import.h"
#include "eklo_problems/input_problems/tree_edits.h"
#include "eklo_problems/input_problems/variant_titles.h"

#include <gtest/gtest.h>

using namespace eklo::problems;
using namespace eklo::problems::input;
using eklo::go::Color;
using eklo::go::Point;

TEST(TreeRebuild, RootSetupChangesReplayEveryLine) {
    // A move whose point now holds a setup stone replaces it; a move that became suicide keeps
    // its parent's position.
    auto p = import_problem_sgf("(;AW[ba][ab](;B[cc])(;B[aa]))");
    ProblemNode *root = p.root.get();
    root->board_state.stones.set(Point{3, 3}, Color::White);
    rebuild_subtree_states(root);
    EXPECT_EQ(root->children[0]->board_state.stones.color_at(Point{3, 3}), Color::Black);
    // White on ba and ab takes both liberties of aa, so the black move there has none and the
    // corner stays empty.
    EXPECT_EQ(root->children[1]->board_state.stones.color_at(Point{1, 1}), Color::Empty);
    QStringList logged;
    root->board_state.stones.set(Point{2, 1}, Color::White);
    rebuild_subtree_states(root, [&](const QString &l) { logged << l; });
    // Only the suicide at aa is logged. Playing cc onto an occupied point is not a failure,
    // because the move replaces the stone.
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.front().startsWith("[REBUILD] Failed to rebuild state for child"));
}

TEST(TreeRebuild, PositionVariantSetupIsItsDifferenceToTheParent) {
    auto p = import_problem_sgf("(;AB[aa]AW[bb])");
    // A child without a move is a position variant. It starts from a copy of the parent's
    // position, and the edits below are what AB, AW and AE must express.
    ProblemNode *variant = p.root->add_child(p.root->board_state);
    variant->board_state.stones.set(Point{3, 3}, Color::Black);
    variant->board_state.stones.set(Point{2, 2}, Color::Empty);
    variant->board_state.stones.set(Point{4, 4}, Color::White);
    store_node_setup(*variant);
    EXPECT_EQ(*node_property(*variant, "AB"), QStringList{"cc"});
    EXPECT_EQ(*node_property(*variant, "AW"), QStringList{"dd"});
    // bb is White in the parent and empty here, which only AE can say. aa is the same in both and
    // is listed nowhere.
    EXPECT_EQ(*node_property(*variant, "AE"), QStringList{"bb"});
    variant->board_state.stones.set(Point{2, 2}, Color::White); // back to the parent's stone
    store_node_setup(*variant);
    // A property with no points left is removed, not kept as an empty list, so readers can test
    // for a null pointer.
    EXPECT_EQ(node_property(*variant, "AE"), nullptr);
    // The round trip: the parent's position plus the stored properties must give the variant's
    // position again.
    ProblemPosition applied = p.root->board_state;
    apply_node_setup(applied, *variant);
    EXPECT_TRUE(same_position(applied, variant->board_state));
}

TEST(TreeRebuild, EmptyNodesAreSplicedPassesAndVariantsWithTextsStay) {
    auto p = import_problem_sgf("(;AB[aa];B[bb])");
    ProblemNode *root = p.root.get();
    ProblemNode *b = root->children.front().get();
    ProblemNode *empty = b->add_child(b->board_state);
    ProblemNode *below = empty->add_child(empty->board_state);
    // An assigned move_pt together with a colour makes this a pass, so it must survive although it
    // changes no stone.
    below->move_pt = QString();
    below->move_color = "W";
    ProblemNode *kept = b->add_child(b->board_state);
    kept->comment = "note";
    const auto spliced = splice_empty_nodes(*root);
    EXPECT_EQ(spliced.count, 1);
    // Lets a caller that still holds a pointer to the spliced node find the node that took over
    // its place.
    EXPECT_EQ(spliced.replacements.at(empty), below);
    ASSERT_EQ(b->children.size(), 2u);
    // The child moves up into the slot of its removed parent, ahead of "kept", so the order of the
    // variations does not change.
    EXPECT_EQ(b->children[0].get(), below);
    EXPECT_EQ(below->parent, b);
}

TEST(TreeRebuild, LeakedRootSetupStonesAreRemoved) {
    auto p = import_problem_sgf("(;AB[cc];B[dd])");
    ProblemNode *root = p.root.get();
    root->board_state.stones.set(Point{4, 4}, Color::White); // a setup stone where the move is played
    // Copied after the stray stone was set, so both positions contain it. The result is 2 because
    // the stone is taken out of each, and the baseline is changed in place.
    ProblemPosition baseline = root->board_state;
    EXPECT_EQ(prune_tree_moves_from_root_state(root, baseline), 2);
    EXPECT_EQ(root->board_state.stones.color_at(Point{4, 4}), Color::Empty);
    EXPECT_EQ(baseline.stones.color_at(Point{4, 4}), Color::Empty);
    EXPECT_EQ(baseline.stones.color_at(Point{3, 3}), Color::Black);
}

TEST(EditorMoveNumbers, SequenceNumbersPassesMnAndBoundaries) {
    auto p = import_problem_sgf("(;AB[aa];B[dd];W[];B[cc];W[ee]MN[10];B[ff])");
    ProblemNode *last = p.root.get();
    while (!last->children.empty()) last = last->children.front().get();
    const MoveSequence seq = move_sequence_for(last, 1);
    // The pass takes number 2 but has no point to show, so 2 is left out. MN[10] renumbers ee, and
    // counting goes on from there with 11.
    EXPECT_EQ(seq.numbers, (QList<int>{1, 3, 10, 11}));
    EXPECT_EQ(seq.points.front(), QPoint(4, 4));
    const auto numbers = variation_move_numbers(p.root.get(), 1);
    EXPECT_EQ(numbers.at(last), 11);
    EXPECT_EQ(variation_move_number(last, 1), 11);

    auto framed = import_problem_sgf("(;AB[aa];B[dd];W[ee];N[Continuation]EKST[5];B[ff];W[gg])");
    ProblemNode *end = framed.root.get();
    while (!end->children.empty()) end = end->children.front().get();
    const MoveSequence after = move_sequence_for(end, 1);
    EXPECT_TRUE(after.has_boundary);
    // The node with EKST[5] is a boundary: dd and ee before it are left out, and the next move,
    // ff, gets 5.
    EXPECT_EQ(after.numbers, (QList<int>{5, 6}));
    EXPECT_EQ(variation_move_number(end, 1), 6);
    // The token shows the SGF letters in upper case, not a board vertex; the last argument decides
    // whether they appear.
    EXPECT_EQ(variation_move_token(*end, 6, true), "○6 GG");
    EXPECT_EQ(variation_move_token(*end->parent, 5, false), "●5");
}

TEST(VariantTitles, SuggestionsAndVertices) {
    struct Case {
        QString vertex_of;
        int w, h;
        QString expected;
    };
    // Columns skip the letter I, so the tenth is K, and rows count from the bottom: jj on 19 lines
    // is 19 - 10 + 1 = 10. Text that is too short or a point off the board gives no value, shown
    // here as "".
    const Case vertices[] = {{"aa", 19, 19, "A19"}, {"ss", 19, 19, "T1"}, {"jj", 19, 19, "K10"},
                             {"a", 19, 19, ""},     {"tt", 19, 19, ""},   {"zz", 26, 26, "Z1"}};
    for (const Case &c : vertices) {
        EXPECT_EQ(sgf_point_to_vertex_text(c.vertex_of, c.w, c.h).value_or(""), c.expected)
            << c.vertex_of.toStdString();
    }
    ProblemNode root(ProblemPosition(19, 19));
    auto add = [&](ProblemNode *parent, const QString &pt, const QString &color, std::optional<QString> title) {
        ProblemNode *n = parent->add_child(parent->board_state);
        n->move_pt = pt;
        n->move_color = color;
        n->title = title;
        return n;
    };
    ProblemNode *first = add(&root, "cq", "B", std::nullopt);
    EXPECT_EQ(suggest_variant_title(*first, &root, 1, 19, 19), "Correct: Black C3");
    first->title = "Correct: Black C3";
    ProblemNode *second = add(&root, "dp", "W", std::nullopt);
    // A sibling's full title "Correct: Black C3" does not use up the prefix; siblings titled
    // "Correct" and "Mistake" do, and the third suggestion below is the bare move.
    EXPECT_EQ(suggest_variant_title(*second, &root, 1, 19, 19), "Correct: White D4");
    first->title = "Correct";
    second->title = "Mistake";
    ProblemNode *third = add(&root, "eo", "B", std::nullopt);
    EXPECT_EQ(suggest_variant_title(*third, &root, 1, 19, 19), "Black E5");
    ProblemNode *pass = add(first, "", "W", std::nullopt);
    // A pass has no vertex to name, so the title falls back to a number. Once a sibling has that
    // title, a suffix keeps the suggestion unique.
    EXPECT_EQ(suggest_variant_title(*pass, &root, 1, 19, 19), "Var 01");
    add(first, "", "W", QString("Var 01"));
    EXPECT_EQ(suggest_variant_title(*pass, &root, 1, 19, 19), "Var 01-1");
}
