/*
 * Checks how a problem tree is numbered and cut into variations, and how import fills gaps between
 * move numbers. Trees are written as SGF and imported, and nodes are then found again by their
 * titles. The numbering is a separate value holding number and node pairs; the lookups take it
 * together with a node or the root, so the imported problem must stay alive while they are used.
 * Two tests leave the numbering out and check the passes inserted on import and the segments into
 * which a line of moves is compressed.
 */
#include "eklo_problems/input_problems/node_properties.h"
#include "eklo_problems/input_problems/problem_sgf_import.h"
#include "eklo_problems/input_problems/variation_numbering.h"

#include <gtest/gtest.h>

using namespace eklo::problems;
using namespace eklo::problems::input;

namespace {

// Nodes by title, for trees written in SGF with N[] on each node that matters.
ProblemNode *by_title(ProblemNode *root, const QString &title) {
    // Depth-first search with an explicit stack. Children are pushed left to right, so the
    // rightmost branch is visited first; a title used twice would return the match reached first
    // in that order, so titles looked up here should be unique.
    std::vector<ProblemNode *> stack{root};
    while (!stack.empty()) {
        ProblemNode *n = stack.back();
        stack.pop_back();
        if (n->title == title) return n;
        for (auto &c : n->children) stack.push_back(c.get());
    }
    return nullptr;
}

QStringList numbered_titles(ProblemNode *root) {
    QStringList out;
    const auto n = variation_numbering(root);
    // Follows the order of the endpoints, so a comparison checks both the numbers and their
    // sequence. An endpoint without a title shows as "?".
    for (const auto &[number, node] : n.endpoints)
        out << QStringLiteral("%1:%2").arg(number).arg(node->title.value_or("?"));
    return out;
}

} // namespace

TEST(VariationNumbering, PlainAndFramedNumbers) {
    struct Case {
        QString sgf;
        QStringList numbers;
    };
    const Case cases[] = {
        // Leaves left to right.
        {"(;AB[aa](;B[bb]N[a](;W[cc]N[a1])(;W[dd]N[a2]))(;B[ee]N[b]))", {"1:a1", "2:a2", "3:b"}},
        // EKFR 3 on an inner node: the untagged leaves follow from 4.
        {"(;AB[aa](;B[bb]N[a]EKFR[3](;W[cc]N[a1])(;W[dd]N[a2])))", {"3:a", "4:a1", "5:a2"}},
        // Two nodes with EKFR 2: the first in pre-order is the frame.
        {"(;AB[aa](;B[bb]N[x]EKFR[2])(;B[cc]N[y]EKFR[2]))", {"2:x", "3:y"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sgf.toStdString());
        auto imported = import_problem_sgf(c.sgf);
        EXPECT_EQ(numbered_titles(imported.root.get()), c.numbers);
    }
}

TEST(VariationNumbering, NumberForNodePathsAndStarts) {
    auto p = import_problem_sgf("(;AB[aa](;B[bb]N[a](;W[cc]N[a1])(;W[dd]N[a2]))(;B[ee]N[b]))");
    ProblemNode *root = p.root.get();
    const auto n = variation_numbering(root);
    ProblemNode *a = by_title(root, "a");
    EXPECT_EQ(variation_number_for_node(n, a), 1);
    // Leaves under a are 1 and 2. Asking for 2 returns it, while 3 belongs to b and falls back to
    // 1, the first number below a. A null node gives 0.
    EXPECT_EQ(variation_number_for_node(n, a, 2), 2);
    EXPECT_EQ(variation_number_for_node(n, a, 3), 1);
    EXPECT_EQ(variation_number_for_node(n, nullptr), 0);

    // Variation 0 is the root alone. The tree has three endpoints, so 4 and -1 are out of range
    // and give an empty path, which is not the same as the root path.
    EXPECT_EQ(variation_leaf_path(n, root, 0), std::vector<ProblemNode *>{root});
    EXPECT_TRUE(variation_leaf_path(n, root, 4).empty());
    EXPECT_TRUE(variation_leaf_path(n, root, -1).empty());
    EXPECT_EQ(variation_leaf_path(n, root, 2).back(), by_title(root, "a2"));
    EXPECT_EQ(variation_descendant_numbers(n, a), (std::vector<int>{1, 2}));
}

TEST(VariationNumbering, StartNodeOfAPath) {
    // root -> a (two children) -> b (one child) -> c
    auto p = import_problem_sgf("(;AB[aa](;B[bb]N[a](;W[cc]N[b];B[dd]N[c])(;W[ee]N[other])))");
    ProblemNode *root = p.root.get();
    auto path = path_to(by_title(root, "c"));
    // The fork at a has b and other as children, so the line towards c starts at b, just after the
    // fork.
    EXPECT_EQ(variation_path_start_node(path), by_title(root, "b"));
    // The mark on b moves the start one node further, to c. A mark on c itself then leaves the
    // answer at c, the last node of the path.
    set_node_property(*by_title(root, "b"), "EKST", {"1"});
    EXPECT_EQ(variation_path_start_node(path), by_title(root, "c"));
    set_node_property(*by_title(root, "c"), "EKST", {"4"});
    EXPECT_EQ(variation_path_start_node(path), by_title(root, "c"));
    EXPECT_EQ(variation_path_start_node({root}), root);
    EXPECT_EQ(variation_path_start_node({}), nullptr);
}

TEST(VariationNumbering, FramedPassGapsAreFilledOnlyWhereColoursFit) {
    struct Case {
        QString sgf;
        int passes;
    };
    // Between move 3 and move 6 the numbers 4 and 5 are free. After a black 3 they are white and
    // black, so a white 6 fits and a black 6 does not. The last case has the same gap and colours
    // but no EKFR, and nothing is inserted.
    const Case cases[] = {
        {"(;AB[aa]EKFR[1];B[bb]MN[3];W[cc]MN[6])", 2},
        {"(;AB[aa]EKFR[1];B[bb]MN[3];B[cc]MN[6])", 0},
        {"(;AB[aa];B[bb]MN[3];W[cc]MN[6])", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sgf.toStdString());
        auto p = import_problem_sgf(c.sgf);
        EXPECT_EQ(p.inserted_passes, c.passes);
    }
    auto p = import_problem_sgf("(;AB[aa]EKFR[1];B[bb]MN[3];W[cc]MN[6])");
    ProblemNode *b = p.root->children.front().get();
    // Stops here if no pass was inserted or a fork appeared, since the steps below follow the
    // first child without checking again.
    ASSERT_EQ(b->children.size(), 1u);
    ProblemNode *pass1 = b->children.front().get();
    EXPECT_EQ(pass1->move_color, "W");
    EXPECT_EQ(pass1->move_pt, "");
    EXPECT_EQ(node_property_int(*pass1, "MN"), 4);
    ProblemNode *pass2 = pass1->children.front().get();
    EXPECT_EQ(pass2->move_color, "B");
    EXPECT_EQ(node_property_int(*pass2, "MN"), 5);
    EXPECT_EQ(pass2->children.front()->move_pt, "cc");
}

TEST(VariationNumbering, CompressedSegmentsStopAtMarksAndForks) {
    auto p = import_problem_sgf("(;AB[aa];B[bb];W[cc];B[dd]N[t];W[ee](;B[ff])(;B[gg]))");
    // B[bb], W[cc] and B[dd] form the segment: the titled node is included and ends it.
    auto seg = compressed_variation_segment(p.root->children.front().get());
    ASSERT_EQ(seg.size(), 3u);
    EXPECT_EQ(seg.back()->title, "t");
    auto rest = compressed_variation_segment(seg.back()->children.front().get());
    EXPECT_EQ(rest.size(), 1u); // the fork at W[ee]
}
