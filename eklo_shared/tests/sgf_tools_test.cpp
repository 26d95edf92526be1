/*
 * Checks the SGF helpers that work on whole texts or trees: board size, point letters, variation
 * paths, placement on a 19x19 board and removal of empty nodes. Most tests hand a literal SGF
 * string to one function and compare the result, or the error text, with an exact value. The node
 * removal test instead parses a tree, changes it in place and follows its nodes by pointer.
 * Written SGF is compared as text, so property order and escapes count too.
 */
#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"
#include "eklo_shared/sgf/empty_nodes.h"
#include "eklo_shared/sgf/normalize.h"
#include "eklo_shared/sgf/sgf_dimensions.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_points.h"
#include "eklo_shared/sgf/sgf_writer.h"
#include "eklo_shared/sgf/variation_paths.h"

#include <gtest/gtest.h>

using namespace eklo::shared;
using eklo::core::ValueError;

namespace {

// An empty result means that the call threw no ValueError, which the size test below relies on to
// tell success from failure.
QString error_of(const std::function<void()> &call) { return eklo::testing::error_message<ValueError>(call); }

} // namespace

TEST(SgfDimensions, SizesAndErrors) {
    struct Case {
        QString sgf;
        int w, h;
        const char *error;
    } cases[] = {
        {"(;FF[4];B[aa])", 19, 19, ""},
        {"(;SZ[9])", 9, 9, ""},
        {"(;SZ[13:7])", 13, 7, ""},
        {"(;SZ[ 52 : 2 ])", 52, 2, ""},
        {"", 0, 0, "A readable SGF is required to determine the full board size"},
        {"   ", 0, 0, "A readable SGF is required to determine the full board size"},
        {"no tree at all", 0, 0, "SGF contains no game tree"},
        {"(;SZ[1])", 0, 0, "Invalid SGF board size"},
        {"(;SZ[53])", 0, 0, "Invalid SGF board size"},
        {"(;SZ[9:9:9])", 0, 0, "Invalid SGF board size"},
        {"(;SZ[nine])", 0, 0, "Invalid SGF board size"},
        {"(;SZ[19:])", 0, 0, "Invalid SGF board size"},
    };
    for (const Case &c : cases) {
        // Filled through the lambda's reference capture. Rows that expect an error never compare
        // it, so their 0, 0 is just a filler.
        std::pair<int, int> size{0, 0};
        const QString error = error_of([&] { size = sgf_dimensions(c.sgf); });
        EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.sgf.toStdString();
        if (error.isEmpty()) {
            EXPECT_EQ(size, std::make_pair(c.w, c.h)) << c.sgf.toStdString();
        }
    }
}

TEST(SgfPoints, LettersRangesAndNeighbours) {
    EXPECT_EQ(sgf::point(u"aa", 19, 19), QPoint(0, 0));
    // Small letters count from 0 and capitals go on from 26, so "sA" is column 18, row 26.
    EXPECT_EQ(sgf::point(u"sA", 52, 52), QPoint(18, 26));
    EXPECT_EQ(sgf::point(u"ZZ", 52, 52), QPoint(51, 51));
    EXPECT_FALSE(sgf::point(u"tt", 19, 19)); // the old pass
    EXPECT_FALSE(sgf::point(u"", 19, 19));
    EXPECT_FALSE(sgf::point(u"abc", 19, 19));
    EXPECT_FALSE(sgf::point(u"a1", 19, 19));
    EXPECT_EQ(sgf::coord(0), "a");
    EXPECT_EQ(sgf::coord(26), "A");
    EXPECT_EQ(sgf::coord(52), "");
    // Corners may come in any order: "cb:ba" spans columns 1 to 2 and rows 0 to 1, listed column
    // by column. "aa:zz" leaves the 19x19 board at z = 25 and is dropped whole rather than
    // clipped, so (0, 0) is absent.
    EXPECT_EQ(sgf::expand_points({"cb:ba", "dd", "aa:zz", "ss"}, 19, 19),
              (QList<QPoint>{{1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 3}, {18, 18}}));
    EXPECT_EQ(sgf::neighbors(u"aa", 19, 19), (QStringList{"ba", "ab"}));
    EXPECT_EQ(sgf::neighbors(QPoint(1, 1), 3, 3).size(), 4);
    EXPECT_TRUE(sgf::neighbors(u"tt", 19, 19).isEmpty());
}

TEST(VariationPaths, EnumerationLimitsAndErrors) {
    const QString tree = "(;SZ[9](;B[aa];W[bb](;B[cc])(;B[dd]))(;B[ee]))";
    // A path holds the child index chosen at each step below the root: {0, 0, 1} is B[aa], W[bb],
    // B[dd].
    EXPECT_EQ(enumerate_variation_paths(tree), (QList<VariationPath>{{0, 0, 0}, {0, 0, 1}, {1}}));
    EXPECT_EQ(enumerate_variation_paths(tree, 2), (QList<VariationPath>{{0, 0, 0}, {0, 0, 1}}));
    // A limit of 0 still yields the first path, so a readable tree gives at least one here.
    EXPECT_EQ(enumerate_variation_paths(tree, 0), (QList<VariationPath>{{0, 0, 0}}));
    // A lone root has one path, and that path is empty.
    EXPECT_EQ(enumerate_variation_paths("(;SZ[9])"), (QList<VariationPath>{{}}));
    EXPECT_EQ(enumerate_variation_paths("(;SZ[9];B[aa];W[bb])"), (QList<VariationPath>{{0, 0}}));
    EXPECT_EQ(enumerate_variation_paths("(;SZ[9](B[aa])(W[bb]))"), (QList<VariationPath>{{0}, {1}})); // reading fix
    EXPECT_EQ(error_of([] { enumerate_variation_paths(""); }), "Invalid SGF");
    EXPECT_EQ(error_of([] { preferred_solution_variation("nothing"); }), "Invalid SGF");
}

TEST(VariationPaths, PreferredSolutionMarkers) {
    struct Case {
        const char *comment;
        // The result counts variations from 1, and 1 is also the answer when no variation is
        // marked.
        int expected; // the marked second variation, or 1
    } cases[] = {
        {"Correct!", 2},  {"This is CORRECT.", 2},    {"incorrect", 1},        {"correctly", 1},
        {"Right", 2},     {"That's right choice", 2}, {"RIGHTCHOICE", 2},      {"downright", 2},
        {"righteous", 1}, {"correct_answer", 1},      {"Правильный ответ", 2}, {"правильна відповідь!", 2},
        {"wrong", 1},
    };
    for (const Case &c : cases) {
        // The comment sits on the reply W[cc], so the marker has to be found below the variation's
        // first move.
        const QString sgf = QStringLiteral("(;SZ[9](;B[aa]C[Wrong])(;B[bb];W[cc]C[%1]))").arg(c.comment);
        EXPECT_EQ(preferred_solution_variation(sgf), c.expected) << c.comment;
    }
    EXPECT_EQ(preferred_solution_variation("(;SZ[9](;B[aa])(;B[bb]N[RIGHT]))"), 2);
    EXPECT_EQ(preferred_solution_variation("(;SZ[9]C[correct](;B[aa])(;B[bb]))"), 1); // the root is on every path
}

TEST(VariationPaths, PointsAlongAPath) {
    const QString sgf = "(;SZ[5]AB[aa:ab]AW[ee]TR[cc];B[bb]LB[dd:x](;W[ca]AR[ae:be]LB[eb:1])(;W[tt]))";
    const VariationPoints first = sgf_variation_points(sgf, {0, 0});
    EXPECT_EQ(first.width, 5);
    // From the root come (0,0), (0,1), (4,4) and (2,2), from the moves (1,1) and (2,0), and from
    // the last node's arrow ends and label (0,4), (1,4) and (4,1). The label dd, which would be
    // (3,3), belongs to an earlier node and is missing.
    EXPECT_EQ(first.points, (QSet<QPoint>{{0, 0}, {0, 1}, {4, 4}, {2, 2}, {1, 1}, {2, 0}, {0, 4}, {1, 4}, {4, 1}}));
    // Clamped to the last child (a pass), and only the last node's labels count.
    const VariationPoints second = sgf_variation_points(sgf, {0, 7, 3});
    EXPECT_EQ(second.points, (QSet<QPoint>{{0, 0}, {0, 1}, {4, 4}, {2, 2}, {1, 1}}));
    const VariationPoints root = sgf_variation_points(sgf, {});
    EXPECT_EQ(root.points, (QSet<QPoint>{{0, 0}, {0, 1}, {4, 4}, {2, 2}}));
    EXPECT_EQ(error_of([] { sgf_variation_points("", {}); }), "Invalid SGF");
}

TEST(Normalize, LowerLeftPlacementRoundTrip) {
    const QString small = "(;FF[4]SZ[9:5]AB[aa][ie]AW[ca:cb]LB[ba:A]C[a \\] b];B[ee](;W[ab]AR[aa:ie])(;W[]))";
    const QString normal = normalize_sgf_to_lower_left_19(small);
    // Five rows at the bottom of nineteen move down by 14: row a becomes o and e becomes s, while
    // columns stay. In LB[ba:A] the part after the colon is label text and keeps its letter.
    EXPECT_EQ(normal, "(;FF[4]SZ[19]AB[ao][is]AW[co:cp]LB[bo:A]C[a \\] b];B[es](;W[ap]AR[ao:is])(;W[]))");
    EXPECT_EQ(sgf_dimensions(normal), std::make_pair(19, 19));
    // Moving the rows back up gives the original tree.
    EXPECT_EQ(normalize_sgf_to_lower_left_19(normal), normal);
    EXPECT_EQ(normalize_sgf_to_lower_left_19("(;SZ[19](B[aa])(W[bb]))"), "(;SZ[19](;B[aa])(;W[bb]))");
    // The "(B" here is comment text, so it must not gain a semicolon as the real variations above
    // do.
    EXPECT_EQ(normalize_sgf_to_lower_left_19("(;SZ[19]C[(B];B[aa])"), "(;SZ[19]C[(B];B[aa])");
    EXPECT_EQ(normalize_sgf_to_lower_left_19("(;AB[aa])"), "(;AB[aa])"); // 19x19 without SZ
    // Thirteen rows would fit, but 21 columns are too many.
    EXPECT_EQ(error_of([] { normalize_sgf_to_lower_left_19("(;SZ[21:13])"); }),
              "Cannot place 21x13 board on a 19x19 book board");
    EXPECT_EQ(error_of([] { normalize_sgf_to_lower_left_19("(;SZ[60])"); }),
              "Cannot place 60x60 board on a 19x19 book board");
    EXPECT_EQ(error_of([] { normalize_sgf_to_lower_left_19("  "); }), "Invalid SGF");
}

TEST(EmptyNodes, RemovedBottomUpWithReplacements) {
    auto root = SGFParser().parse_tree(u"(;SZ[9];C[];B[aa](;;W[bb])(;))");
    // Empty: a node whose properties are all empty texts or that has none.
    auto is_empty = [](const SGFNode &node, const SGFNode &) {
        for (const SgfProperty &p : node.properties) {
            for (const QString &v : p.values) {
                if (!v.isEmpty()) return false;
            }
        }
        // A node without properties skips both loops and lands here, so it counts as empty.
        return true;
    };
    // Pointers are taken before the removal changes the child lists. Those of removed nodes serve
    // afterwards just as lookup keys, while move and w stay in the tree and are read.
    SGFNode *empty_comment = root->children[0].get();
    SGFNode *move = empty_comment->children[0].get();
    SGFNode *blank_before_w = move->children[0].get();
    SGFNode *w = blank_before_w->children[0].get();
    SGFNode *blank_leaf = move->children[1].get();
    const RemovedNodes removed = remove_empty_nodes(*root, is_empty);
    EXPECT_EQ(write_sgf(*root), "(;SZ[9];B[aa];W[bb])");
    EXPECT_EQ(move->parent, root.get());
    EXPECT_EQ(w->parent, move);
    EXPECT_EQ(removed.replacements.size(), 3);
    // An empty node with a child is replaced by that child, a blank leaf by its parent.
    EXPECT_EQ(removed.replacements.value(empty_comment), move);
    EXPECT_EQ(removed.replacements.value(blank_before_w), w);
    EXPECT_EQ(removed.replacements.value(blank_leaf), move);
    EXPECT_EQ(removed.removed.size(), 3u);

    // A chain of empty nodes: each points on to a node still in the tree.
    auto chain = SGFParser().parse_tree(u"(;SZ[9];B[aa];;;)");
    // The last two blank nodes have blank parents, so their replacement must go past those up to
    // B[aa].
    SGFNode *last_kept = chain->children[0].get();
    const RemovedNodes gone = remove_empty_nodes(*chain, is_empty);
    for (auto it = gone.replacements.begin(); it != gone.replacements.end(); ++it) EXPECT_EQ(it.value(), last_kept);
    EXPECT_EQ(write_sgf(*chain), "(;SZ[9];B[aa])");
}
