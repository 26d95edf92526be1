#pragma once
// Routes of a display frame through an SGF tree: the nodes from the root to the one a printed
// diagram shows. Trees without frame marks name their diagrams by the branches of the first split.
#include "eklo_shared/sgf/sgf_node.h"

#include <vector>

namespace eklo::shared {

using Route = std::vector<const SgfNodeView *>;

// The root, the shared line up to the first split and branch `frame` (1-based) of that split down
// its first children; the root alone for frame 0 or below, the whole line for frame 1 of a tree
// without a split. ValueError "SGF has no variation {frame}." for a branch the tree lacks.
Route legacy_route(const SgfNodeView &root, int frame);

} // namespace eklo::shared
