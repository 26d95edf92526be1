#include "eklo_shared/sgf/sgf_node.h"

#include <utility>

namespace eklo::shared {

SGFNode::~SGFNode() {
    // Take the subtree apart from an explicit stack: each node is destroyed only after its
    // children were moved out, so no destructor below this one recurses.
    std::vector<std::unique_ptr<SGFNode>> stack;
    for (auto &child : children) stack.push_back(std::move(child));
    children.clear();
    while (!stack.empty()) {
        std::unique_ptr<SGFNode> node = std::move(stack.back());
        stack.pop_back();
        for (auto &child : node->children) stack.push_back(std::move(child));
        node->children.clear();
    }
}

SGFNode *SGFNode::add_child(std::unique_ptr<SGFNode> child) {
    child->parent = this;
    children.push_back(std::move(child));
    return children.back().get();
}

SGFNode *SGFNode::add_child(SgfProperties child_properties) {
    return add_child(std::make_unique<SGFNode>(std::move(child_properties)));
}

std::unique_ptr<SGFNode> SGFNode::clone() const {
    auto copy = std::make_unique<SGFNode>(properties);
    std::vector<std::pair<const SGFNode *, SGFNode *>> stack{{this, copy.get()}};
    while (!stack.empty()) {
        auto [from, to] = stack.back();
        stack.pop_back();
        to->children.reserve(from->children.size());
        for (const auto &child : from->children) {
            SGFNode *made = to->add_child(child->properties);
            stack.emplace_back(child.get(), made);
        }
    }
    return copy;
}

} // namespace eklo::shared
