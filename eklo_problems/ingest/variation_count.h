#pragma once
// The number of distinct non-empty move sequences along a tree's root-to-leaf paths, kept up to
// date as branches are appended to the tree. An import merges record after record into one large
// tree of a shared position: counted whole after each merge, a record cost what the tree holds,
// counted here it costs the branch it added.
#include "eklo_problems/ingest/move_sequence_table.h"

#include <QHash>
#include <QPair>
#include <QString>

#include <vector>

namespace eklo::shared {
class SGFNode;
}

namespace eklo::problems {

class VariationCount {
public:
    // Counts `root`'s tree, keeping its entries in `table` (emptied first) when given, in a table
    // of its own otherwise. A count kept to be brought up to date needs its own.
    explicit VariationCount(const shared::SGFNode &root, MoveSequenceTable *table = nullptr);
    VariationCount(const VariationCount &) = delete;
    VariationCount &operator=(const VariationCount &) = delete;

    int value() const { return count_; }
    // `child` was appended under `parent`, a node of the tree counted (of its root, through the
    // parents), and holds a subtree of nodes not counted yet; `parent_was_leaf`: it had no
    // children before. The moves of the nodes counted must not have changed.
    void add_branch(const shared::SGFNode &parent, const shared::SGFNode &child, bool parent_was_leaf);

private:
    // The sequence after the node's moves, from the one before them (0: no move yet).
    int after_moves(int sequence, const shared::SGFNode &node);
    // The sequences of the leaves of the subtree at `node`, whose parent's sequence is `sequence`.
    void count_leaves(const shared::SGFNode &node, int sequence);

    MoveSequenceTable own_table_;
    MoveSequenceTable *moves_;
    QHash<QPair<int, QString>, int> other_moves_;
    std::vector<int> leaves_of_sequence_{0};
    int count_ = 0;
};

} // namespace eklo::problems
