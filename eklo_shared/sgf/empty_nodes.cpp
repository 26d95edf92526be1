/*
 * Runs the header's generic clean-up on an SGFNode tree with the caller's test.
 */
#include "eklo_shared/sgf/empty_nodes.h"

namespace eklo::shared {

RemovedNodes remove_empty_nodes(SGFNode &root, const std::function<bool(const SGFNode &, const SGFNode &)> &is_empty) {
    return remove_empty_tree_nodes(root, is_empty);
}

} // namespace eklo::shared
