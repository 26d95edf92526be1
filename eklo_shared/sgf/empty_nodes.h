#pragma once
// Removing nodes that carry nothing (for example after an editor's clean-up). The walk is generic:
// any tree whose nodes own their children in `children` (unique pointers) and point up through
// `parent` is cleaned in place, SGFNode and the problem editor's nodes alike.
#include "eklo_shared/sgf/sgf_node.h"

#include <QHash>

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace eklo::shared {

template <class Node>
struct BasicRemovedNodes {
    // Each removed node to the node that takes its place: its first child, or its parent when it
    // had none (followed through chains, so a replacement is always a node still in the tree).
    QHash<const Node *, Node *> replacements;
    // The removed nodes themselves, without children, kept alive so the keys above stay unique.
    std::vector<std::unique_ptr<Node>> removed;
};

using RemovedNodes = BasicRemovedNodes<SGFNode>;

// Bottom-up (children before their parent): every child for which is_empty(child, parent) holds
// is taken out and its children take its place in order, their parent reset. The root is never
// removed. Walks without recursion.
template <class Node, class IsEmpty>
BasicRemovedNodes<Node> remove_empty_tree_nodes(Node &root, const IsEmpty &is_empty) {
    using Children = std::remove_reference_t<decltype(root.children)>;
    BasicRemovedNodes<Node> result;
    // Reversed pre-order visits every node after all of its descendants.
    std::vector<Node *> order{&root};
    for (size_t k = 0; k < order.size(); ++k) {
        for (auto &child : order[k]->children) order.push_back(child.get());
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        Node *node = *it;
        Children kept;
        kept.reserve(node->children.size());
        for (auto &child : node->children) {
            if (!is_empty(static_cast<const Node &>(*child), static_cast<const Node &>(*node))) {
                kept.push_back(std::move(child));
                continue;
            }
            Node *replacement = child->children.empty() ? node : child->children.front().get();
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
    std::vector<const Node *> chain;
    for (auto it = result.replacements.begin(); it != result.replacements.end(); ++it) {
        chain.clear();
        Node *target = it.value();
        while (result.replacements.contains(target)) {
            chain.push_back(target);
            target = result.replacements.value(target);
        }
        for (const Node *link : chain) result.replacements[link] = target;
        it.value() = target;
    }
    return result;
}

RemovedNodes remove_empty_nodes(SGFNode &root,
                                const std::function<bool(const SGFNode &child, const SGFNode &parent)> &is_empty);

} // namespace eklo::shared
