#include "eklo_shared/sgf/empty_nodes.h"

namespace eklo::shared {

RemovedNodes remove_empty_nodes(SGFNode &root, const std::function<bool(const SGFNode &, const SGFNode &)> &is_empty) {
    RemovedNodes result;
    // Reversed pre-order visits every node after all of its descendants.
    std::vector<SGFNode *> order{&root};
    for (size_t k = 0; k < order.size(); ++k) {
        for (auto &child : order[k]->children) order.push_back(child.get());
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        SGFNode *node = *it;
        std::vector<std::unique_ptr<SGFNode>> kept;
        kept.reserve(node->children.size());
        for (auto &child : node->children) {
            if (!is_empty(*child, *node)) {
                kept.push_back(std::move(child));
                continue;
            }
            SGFNode *replacement = child->children.empty() ? node : child->children.front().get();
            result.replacements.insert(child.get(), replacement);
            for (auto &grand : child->children) {
                grand->parent = node;
                kept.push_back(std::move(grand));
            }
            child->children.clear();
            child->parent = nullptr;
            result.removed.push_back(std::move(child));
        }
        node->children = std::move(kept);
    }
    // A replacement that was itself removed later points on to its own replacement; every chain is
    // followed once and compressed.
    std::vector<const SGFNode *> chain;
    for (auto it = result.replacements.begin(); it != result.replacements.end(); ++it) {
        chain.clear();
        SGFNode *target = it.value();
        while (result.replacements.contains(target)) {
            chain.push_back(target);
            target = result.replacements.value(target);
        }
        for (const SGFNode *link : chain) result.replacements[link] = target;
        it.value() = target;
    }
    return result;
}

} // namespace eklo::shared
