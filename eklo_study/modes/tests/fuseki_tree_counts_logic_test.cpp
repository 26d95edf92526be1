#include "eklo_study/modes/fuseki_tree_counts.h"

#include <gtest/gtest.h>

using namespace eklo::study;

namespace {

// 0 ─┬─ 1 ─┬─ 3 ── 5
//    │     └─ 4
//    └─ 2
const QList<FusekiNodeRow> kTree = {{0, std::nullopt}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 3}};

TEST(FusekiTreeCounts, DepthsInOnePass) {
    EXPECT_EQ(fuseki_depth_counts(kTree), QList<qint64>({1, 2, 2, 1}));
    // Rows in any order; a node whose parent has no row is left out with its subtree.
    QList<FusekiNodeRow> damaged = {{5, 3}, {3, 1}, {0, std::nullopt}, {1, 0}, {7, 99}, {8, 7}};
    EXPECT_EQ(fuseki_depth_counts(damaged), QList<qint64>({1, 1, 1, 1}));
    EXPECT_TRUE(fuseki_depth_counts({}).isEmpty());
}

TEST(FusekiTreeCounts, GamesLinkedAtANodeOrBelow) {
    // Games are linked where their fuseki ends: deep nodes only.
    const QList<FusekiLink> links = {{5, true}, {5, false}, {4, true}, {2, false}, {99, true}};
    const auto counts = fuseki_subtree_counts(kTree, links);
    struct Case {
        qint64 node;
        int games, black_wins;
    };
    for (const Case &c :
         std::initializer_list<Case>{{0, 4, 2}, {1, 3, 2}, {2, 1, 0}, {3, 2, 1}, {4, 1, 1}, {5, 2, 1}}) {
        EXPECT_EQ(counts.value(c.node).games, c.games) << c.node;
        EXPECT_EQ(counts.value(c.node).black_wins, c.black_wins) << c.node;
    }
    EXPECT_FALSE(counts.contains(99));
}

} // namespace
