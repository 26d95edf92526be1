#pragma once
// Whole-tree figures of the fuseki tree computed in memory from one read of its (move id, parent
// id) pairs, on a worker: the depth of every node, and for a game-type filter the games linked at
// a node or anywhere below it (games are linked where their fuseki ends, so counting only the
// links of the node itself leaves the nodes near the root empty).
//
// A child is always created after its parent, so its id is larger: one pass in rising id order
// reaches every parent before its children, one pass in falling order adds every subtree up.
#include <QHash>
#include <QList>

#include <optional>

namespace eklo::study {

struct FusekiNodeRow {
    qint64 move_id = 0;
    std::optional<qint64> parent_id; // none for the root
};

// Node count per depth (the root at depth 0). A node whose parent has no row, or whose parent
// does not come before it, is left out with its subtree.
QList<qint64> fuseki_depth_counts(QList<FusekiNodeRow> rows);

struct FusekiLink {
    qint64 fuseki_id = 0;
    bool black_won = false;
};
struct FusekiCount {
    int games = 0;
    int black_wins = 0;
};
// Games linked at each node or below, from the links that pass a filter (links to nodes without a
// row are not counted).
QHash<qint64, FusekiCount> fuseki_subtree_counts(QList<FusekiNodeRow> rows, const QList<FusekiLink> &links);

} // namespace eklo::study
