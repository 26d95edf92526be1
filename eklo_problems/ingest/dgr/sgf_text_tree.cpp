/*
 * Builds SGF trees from property text and writes them out, with explicit stacks in place of
 * recursion so that depth does not use up the call stack.
 */
#include "eklo_problems/ingest/dgr/sgf_text_tree.h"

namespace eklo::problems::dgr {

SgfTextNode::~SgfTextNode() {
    std::vector<std::unique_ptr<SgfTextNode>> pending = std::move(children);
    while (!pending.empty()) {
        std::unique_ptr<SgfTextNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto &child : node->children) pending.push_back(std::move(child));
        // The node dies at the end of this pass with no children left, so its own destructor has
        // nothing to descend into.
        node->children.clear();
    }
}

SgfTextNode *SgfTextNode::add_child(QString child_properties, Board child_board) {
    auto child = std::make_unique<SgfTextNode>(std::move(child_properties), std::move(child_board));
    child->parent = this;
    children.push_back(std::move(child));
    // The pointer outlives growth of the vector, because the node has its own allocation.
    return children.back().get();
}

QString write_text_tree(const SgfTextNode &root) {
    struct Item {
        const SgfTextNode *node; // null: close a variation
        bool opens;
    };
    QString out;
    std::vector<Item> stack{{&root, true}};
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        if (!item.node) {
            out += u')';
            continue;
        }
        if (item.opens) out += u'(';
        out += u';';
        out += item.node->properties;
        const auto &kids = item.node->children;
        if (kids.size() == 1) {
            stack.push_back({kids.front().get(), false});
        } else {
            // The closing item lies below its child and comes out after the whole subtree:
            // children A and B give (;A)(;B).
            for (size_t k = kids.size(); k-- > 0;) {
                stack.push_back({nullptr, false});
                stack.push_back({kids[k].get(), true});
            }
        }
    }
    out += u')';
    return out;
}

} // namespace eklo::problems::dgr
