/*
 * Gives access to a node's SGF properties, kept as an ordered list of identifier and values, and
 * answers simple questions about a node's place in the tree. Lookups scan the list from the front,
 * so the first of a repeated identifier is the one that is read and replaced. The tree helpers
 * only follow parent links and accept a null node.
 */
#include "eklo_problems/input_problems/node_properties.h"

namespace eklo::problems::input {

// The pointer leads into the node's own list, so don't hold it across a call that adds or removes
// properties.
const QStringList *node_property(const ProblemNode &node, const QString &ident) {
    for (const auto &[name, values] : node.sgf_properties) {
        if (name == ident) return &values;
    }
    return nullptr;
}

std::optional<int> node_property_int(const ProblemNode &node, const QString &ident) {
    const QStringList *values = node_property(node, ident);
    if (!values) return std::nullopt;
    for (const QString &value : *values) {
        bool ok = false;
        // toInt also fails on fractions and on values too large for int, so these are passed over:
        // "x", " 7 " gives 7.
        const int n = value.trimmed().toInt(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

void set_node_property(ProblemNode &node, const QString &ident, const QStringList &values) {
    for (auto &[name, existing] : node.sgf_properties) {
        if (name == ident) {
            existing = values;
            return;
        }
    }
    node.sgf_properties.emplace_back(ident, values);
}

// One index serves one node: start each node with an empty one, and don't remove properties
// between calls, since that shifts the places it holds.
void add_node_property_values(ProblemNode &node, QHash<QString, qsizetype> &index, const QString &ident,
                              const QStringList &values) {
    if (index.isEmpty()) {
        // From the last, so that the first of a repeated identifier is the one found.
        for (auto k = static_cast<qsizetype>(node.sgf_properties.size()) - 1; k >= 0; --k)
            index.insert(node.sgf_properties[k].first, k);
    }
    if (const auto found = index.constFind(ident); found != index.cend()) {
        node.sgf_properties[*found].second += values;
        return;
    }
    // Taken before the append, the size is the place the new property will get.
    index.insert(ident, static_cast<qsizetype>(node.sgf_properties.size()));
    node.sgf_properties.emplace_back(ident, values);
}

bool remove_node_property(ProblemNode &node, const QString &ident) {
    // Drops every entry with this identifier, unlike set_node_property(), which touches only the
    // first.
    return std::erase_if(node.sgf_properties, [&](const auto &entry) { return entry.first == ident; }) > 0;
}

int node_depth(const ProblemNode *node) {
    int depth = 0;
    for (const ProblemNode *n = node ? node->parent : nullptr; n; n = n->parent) ++depth;
    return depth;
}

std::vector<ProblemNode *> path_to(ProblemNode *node) {
    std::vector<ProblemNode *> path;
    for (ProblemNode *n = node; n; n = n->parent) path.push_back(n);
    std::reverse(path.begin(), path.end());
    return path;
}

bool is_at_or_below(const ProblemNode *node, const ProblemNode *ancestor) {
    for (const ProblemNode *n = node; n; n = n->parent) {
        if (n == ancestor) return true;
    }
    return false;
}

bool same_position(const ProblemPosition &a, const ProblemPosition &b) {
    return a.stones.same_stones(b.stones) && a.marks == b.marks;
}

} // namespace eklo::problems::input
