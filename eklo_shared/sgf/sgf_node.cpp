#include "eklo_shared/sgf/sgf_node.h"

#include <cstddef>
#include <utility>

namespace eklo::shared {

// The memory of an arena's nodes: blocks that grow from 64 to 4,096 nodes (large blocks are pages
// of their own, given back without touching the heap's lists), counted by the nodes alive in them
// and the arena while it makes nodes.
class SgfNodeBlocks {
public:
    void *take() {
        if (left_ == 0) grow();
        --left_;
        live_.fetch_add(1, std::memory_order_relaxed);
        return blocks_.back().get() + (capacity_ - left_ - 1) * sizeof(SGFNode);
    }
    // One holder less: the last frees the blocks.
    void release() {
        if (live_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

private:
    void grow() {
        capacity_ = capacity_ == 0 ? 64 : std::min<size_t>(capacity_ * 2, 4096);
        // An array of bytes is aligned for any object that fits in it.
        blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(capacity_ * sizeof(SGFNode)));
        left_ = capacity_;
    }

    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    size_t capacity_ = 0;         // nodes in the last block
    size_t left_ = 0;             // of them not yet taken
    std::atomic<size_t> live_{1}; // the arena's own hold
};

SgfNodeArena::~SgfNodeArena() {
    if (blocks_) blocks_->release();
}

std::unique_ptr<SGFNode> SgfNodeArena::make(SgfProperties properties) {
    if (!blocks_) blocks_ = new SgfNodeBlocks;
    void *memory = blocks_->take();
    std::unique_ptr<SGFNode> node(new (memory) SGFNode(std::move(properties)));
    node->blocks_ = blocks_;
    return node;
}

void SGFNode::operator delete(SGFNode *node, std::destroying_delete_t) {
    SgfNodeBlocks *blocks = node->blocks_;
    node->~SGFNode();
    if (blocks) blocks->release();
    else ::operator delete(node);
}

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
    SgfNodeArena arena;
    auto copy = arena.make(properties);
    std::vector<std::pair<const SGFNode *, SGFNode *>> stack{{this, copy.get()}};
    while (!stack.empty()) {
        auto [from, to] = stack.back();
        stack.pop_back();
        to->children.reserve(from->children.size());
        for (const auto &child : from->children) {
            SGFNode *made = to->add_child(arena.make(child->properties));
            stack.emplace_back(child.get(), made);
        }
    }
    return copy;
}

} // namespace eklo::shared
