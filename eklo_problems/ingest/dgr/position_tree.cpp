/*
 * Builds an SGF tree from property text and stores the board after each node under that node's
 * address. set_root comes first, since add_child needs a parent from the tree.
 */
#include "eklo_problems/ingest/dgr/position_tree.h"

#include "eklo_shared/sgf/sgf_read_core.h"
#include "eklo_shared/sgf/sgf_writer.h"

namespace eklo::problems::dgr {

SGFNode *PositionTree::set_root(QStringView properties, Board board) {
    // The keys point into the old tree, which the next line frees.
    boards.clear();
    root = std::make_unique<SGFNode>(eklo::shared::read_sgf_properties(properties));
    boards.insert(root.get(), std::move(board));
    return root.get();
}

SGFNode *PositionTree::add_child(SGFNode *parent, QStringView properties, Board board) {
    SGFNode *child = parent->add_child(eklo::shared::read_sgf_properties(properties));
    boards.insert(child, std::move(board));
    return child;
}

QString PositionTree::sgf() const { return root ? eklo::shared::write_sgf(*root) + u'\n' : QString(); }

} // namespace eklo::problems::dgr
