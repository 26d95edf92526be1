/*
 * Computes tree figures in two sorted passes: depths go down from parent to child in rising id
 * order, game counts go up from child to parent in falling order.
 */
#include "eklo_study/modes/fuseki_tree_counts.h"

#include <algorithm>

namespace eklo::study {

namespace {

void by_id(QList<FusekiNodeRow> &rows) {
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.move_id < b.move_id; });
}

} // namespace

QList<qint64> fuseki_depth_counts(QList<FusekiNodeRow> rows) {
    by_id(rows);
    QHash<qint64, int> depth;
    depth.reserve(rows.size());
    QList<qint64> counts;
    for (const FusekiNodeRow &row : rows) {
        int d = 0;
        if (row.parent_id) {
            const auto parent = depth.constFind(*row.parent_id);
            // An unseen parent has no depth, so the node gets none either and its own children
            // fail the same test.
            if (parent == depth.constEnd()) continue;
            d = *parent + 1;
        }
        depth.insert(row.move_id, d);
        if (counts.size() <= d) counts.resize(d + 1, 0);
        ++counts[d];
    }
    return counts;
}

QHash<qint64, FusekiCount> fuseki_subtree_counts(QList<FusekiNodeRow> rows, const QList<FusekiLink> &links) {
    by_id(rows);
    QHash<qint64, FusekiCount> counts;
    counts.reserve(rows.size());
    for (const FusekiNodeRow &row : rows) counts.insert(row.move_id, {});
    for (const FusekiLink &link : links) {
        const auto node = counts.find(link.fuseki_id);
        if (node == counts.end()) continue;
        ++node->games;
        if (link.black_won) ++node->black_wins;
    }
    // When a node's turn comes, its descendants have already been added to it. In a chain 1-2-3
    // with one game at 2 and two at 3, node 2 reaches 3 games before passing them to node 1.
    for (auto row = rows.crbegin(); row != rows.crend(); ++row) {
        if (!row->parent_id || *row->parent_id >= row->move_id) continue;
        const auto parent = counts.find(*row->parent_id);
        if (parent == counts.end()) continue;
        const FusekiCount own = counts.value(row->move_id);
        parent->games += own.games;
        parent->black_wins += own.black_wins;
    }
    return counts;
}

} // namespace eklo::study
