/*
 * Checks the protocol's helpers without a server or a socket: the digest of an SGF text, the way
 * from a tree's root to a node and back, and the code for the player to move. Paths are lists of
 * child indexes, and the tests turn nodes into paths and paths into nodes over one small tree.
 * Much of the rest is bad input, which has to give a defined result and not an error: the empty
 * path, the last node reached, or Black.
 */
#include "eklo_problems/lizzie_bridge/lizzie_protocol.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace eklo::problems::lizzie {
namespace {

TEST(LizzieProtocolTest, TheDigestIsTheSha256OfTheUtf8Text) {
    EXPECT_EQ(sgf_digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Non-ASCII text counts as its UTF-8 bytes.
    EXPECT_EQ(sgf_digest(QString::fromUtf8("é")), "4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c");
    // ASCII and Cyrillic mixed, as in a real game record.
    EXPECT_EQ(sgf_digest(QString::fromUtf8("(;GM[1]C[Ход])")),
              "bd4a91e52f6eb403916d7682d8d3f347ec378ba625b5042843756a0c3582d675");
}

// root ─┬─ a ─┬─ a0
//       │     └─ a1
//       └─ b
struct Tree {
    // Members are initialised in the order they are declared, so `a` becomes child 0 of the root
    // and `b` child 1. Changing the order of these lines changes the paths the tests expect.
    ProblemNode root{ProblemPosition(9, 9)};
    ProblemNode *a = root.add_child(ProblemPosition(9, 9));
    ProblemNode *b = root.add_child(ProblemPosition(9, 9));
    ProblemNode *a0 = a->add_child(ProblemPosition(9, 9));
    ProblemNode *a1 = a->add_child(ProblemPosition(9, 9));
};

TEST(LizzieProtocolTest, NodePathsLeadFromTheRootByChildIndexes) {
    Tree t;
    const struct {
        const ProblemNode *node;
        std::vector<int> path;
    } paths[] = {{&t.root, {}}, {t.a, {0}}, {t.b, {1}}, {t.a0, {0, 0}}, {t.a1, {0, 1}}};
    for (const auto &c : paths) {
        // Both directions are checked, so a path taken from a node leads back to the same node.
        EXPECT_EQ(node_index_path(&t.root, c.node), c.path);
        EXPECT_EQ(resolve_node_path(&t.root, node_path_json(c.path)), c.node);
    }
}

TEST(LizzieProtocolTest, ANodeOutsideTheTreeHasTheEmptyPath) {
    Tree t;
    ProblemNode stray(ProblemPosition(9, 9));
    ProblemNode *below_stray = stray.add_child(ProblemPosition(9, 9));
    EXPECT_EQ(node_index_path(&t.root, &stray), std::vector<int>{});
    EXPECT_EQ(node_index_path(&t.root, below_stray), std::vector<int>{});
    EXPECT_EQ(node_index_path(&t.root, nullptr), std::vector<int>{});
    // A parent link its parent does not hold, and a loop of parent links.
    ProblemNode orphan(ProblemPosition(9, 9));
    // Only the upward link is set; `a` does not list the orphan among its children, so there is no
    // index to give.
    orphan.parent = t.a;
    EXPECT_EQ(node_index_path(&t.root, &orphan), std::vector<int>{});
    // Now `a` and `a1` are each other's parent, and a walk upwards that only looks for the root
    // would never end.
    t.a->parent = t.a1;
    EXPECT_EQ(node_index_path(&t.root, t.a1), std::vector<int>{});
    // Puts the link back, so the tree is whole again when it is destroyed.
    t.a->parent = &t.root;
}

TEST(LizzieProtocolTest, APathStopsAtTheFirstStepThatDoesNotLeadOn) {
    Tree t;
    // In {0, 7} the 0 leads to `a`, which has two children, so 7 leads nowhere and `a` is the
    // answer. Indexes after the failed step are not tried.
    const struct {
        const char *what;
        QJsonValue path;
        const ProblemNode *reached;
    } cases[] = {
        {"past the last child", QJsonArray{0, 7}, t.a},
        {"a negative index", QJsonArray{-1}, &t.root},
        {"a fraction", QJsonArray{0, 0.5}, t.a},
        {"a text", QJsonArray{"0"}, &t.root},
        {"past a leaf", QJsonArray{1, 0, 0}, t.b},
        {"a missing path", QJsonValue(QJsonValue::Undefined), &t.root},
        {"not an array", QJsonValue(3), &t.root},
        {"a whole number written as a double", QJsonArray{0.0, 1.0}, t.a1},
    };
    for (const auto &c : cases) EXPECT_EQ(resolve_node_path(&t.root, c.path), c.reached) << c.what;
}

TEST(LizzieProtocolTest, OnlyWhiteNamesGiveWhiteToPlay) {
    // Case and outer spaces do not matter, but the whole name has to match: "Whites" gives B, as
    // does every other unknown text.
    const struct {
        const char *value;
        const char *code;
    } cases[] = {{"White Stone", "W"}, {" white ", "W"}, {"W", "W"}, {"w", "W"},          {"black", "B"}, {"", "B"},
                 {"x", "B"},           {"Whites", "B"},  {"B", "B"}, {"WHITE STONE", "W"}};
    for (const auto &c : cases) EXPECT_EQ(player_to_play_code(c.value), c.code) << c.value;
}

} // namespace
} // namespace eklo::problems::lizzie
