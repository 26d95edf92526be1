#pragma once
// Removing nodes that carry nothing (for example after an editor's clean-up).
#include "eklo_shared/sgf/sgf_node.h"

#include <QHash>

#include <functional>
#include <memory>
#include <vector>

namespace eklo::shared {

struct RemovedNodes {
    // Each removed node to the node that takes its place: its first child, or its parent when it
    // had none (followed through chains, so a replacement is always a node still in the tree).
    QHash<const SGFNode *, SGFNode *> replacements;
    // The removed nodes themselves, without children, kept alive so the keys above stay unique.
    std::vector<std::unique_ptr<SGFNode>> removed;
};

// Bottom-up (children before their parent): every child for which is_empty(child, parent) holds
// is taken out and its children take its place in order, their parent reset. The root is never
// removed. Walks without recursion.
RemovedNodes remove_empty_nodes(SGFNode &root,
                                const std::function<bool(const SGFNode &child, const SGFNode &parent)> &is_empty);

} // namespace eklo::shared
