/*
 * Numbers the variations of a problem tree and answers questions about them. Frame numbers stored
 * in the nodes come first; leaves without one are counted on after the highest, or from 1 when the
 * tree has no frames. variation_numbering() builds maps in both directions, and the lookups work
 * on that snapshot, so it has to be made again after the tree changes. The remaining functions
 * split paths and chains at marked nodes, and expand_framed_tenuki_gaps() alters the tree itself.
 */
#include "eklo_problems/input_problems/variation_numbering.h"

#include "eklo_problems/input_problems/node_properties.h"

#include <algorithm>

namespace eklo::problems::input {

namespace {

const QString EKFR = QStringLiteral("EKFR");
const QString EKST = QStringLiteral("EKST");
const QString MN = QStringLiteral("MN");

// Pre-order over the tree, children in list order.
template <class Visit>
void preorder(ProblemNode *root, Visit visit) {
    if (!root) return;
    // An explicit stack, so a long line of moves does not deepen the call stack.
    std::vector<ProblemNode *> stack{root};
    while (!stack.empty()) {
        ProblemNode *node = stack.back();
        stack.pop_back();
        visit(node);
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(it->get());
    }
}

// Frame numbers start at 1; zero and negative values count as no frame.
std::optional<int> frame_of(const ProblemNode &node) {
    const auto n = node_property_int(node, EKFR);
    if (n && *n >= 1) return n;
    return std::nullopt;
}

} // namespace

std::map<int, ProblemNode *> framed_variation_endpoints(ProblemNode *root) {
    std::map<int, ProblemNode *> frames;
    preorder(root, [&](ProblemNode *node) {
        // try_emplace keeps the first entry, so of two nodes with the same frame number the
        // earlier in pre-order wins.
        if (const auto n = frame_of(*node)) frames.try_emplace(*n, node);
    });
    return frames;
}

VariationNumbering variation_numbering(ProblemNode *root) {
    VariationNumbering out;
    if (!root) return out;
    out.endpoints = framed_variation_endpoints(root);
    out.framed = !out.endpoints.empty();
    if (out.framed) {
        for (const auto &[n, node] : out.endpoints) out.numbers.emplace(node, n);
        preorder(root, [&](ProblemNode *node) {
            const auto it = out.numbers.find(node);
            if (it != out.numbers.end() && out.endpoints[it->second] == node) {
                // Kept in tree order, which need not be ascending, and later used to tell real
                // frames from numbers given to plain leaves.
                out.frame_numbers_in_preorder.push_back(it->second);
            }
        });
        // With frames 2 and 5, the unframed leaves become 6, 7 and so on. A leaf whose frame
        // number was already taken by an earlier node is numbered here as well.
        int next = out.endpoints.rbegin()->first + 1;
        preorder(root, [&](ProblemNode *node) {
            if (node == root || !node->children.empty() || out.numbers.count(node)) return;
            out.endpoints.emplace(next, node);
            out.numbers.emplace(node, next++);
        });
        return out;
    }
    int next = 1;
    preorder(root, [&](ProblemNode *node) {
        // A root without children is no variation, so a bare position has no numbers.
        if (node == root || !node->children.empty()) return;
        out.endpoints.emplace(next, node);
        out.numbers.emplace(node, next++);
    });
    return out;
}

// Number 0 stands for the position itself and gives just the root. Negative or unknown numbers
// give an empty path.
std::vector<ProblemNode *> variation_leaf_path(const VariationNumbering &numbering, ProblemNode *root, int number) {
    if (!root || number < 0) return {};
    if (number == 0) return {root};
    const auto it = numbering.endpoints.find(number);
    if (it == numbering.endpoints.end()) return {};
    return path_to(it->second);
}

std::vector<ProblemNode *> variation_leaf_path(ProblemNode *root, int number) {
    return variation_leaf_path(variation_numbering(root), root, number);
}

// Searches the node and everything below it. `preferred` wins if it is found there, then the first
// framed number in pre-order, then the first other number; 0 means none. With 4 (framed) and 6
// (plain) below, preferred 6 gives 6 and preferred 9 gives 4.
int variation_number_for_node(const VariationNumbering &numbering, const ProblemNode *node, int preferred) {
    if (!node) return 0;
    std::optional<int> first_frame;
    std::optional<int> first_other;
    bool preferred_found = false;
    preorder(const_cast<ProblemNode *>(node), [&](ProblemNode *n) {
        const auto it = numbering.numbers.find(n);
        if (it == numbering.numbers.end()) return;
        const int number = it->second;
        if (number == preferred && preferred > 0) preferred_found = true;
        const bool frame = numbering.framed && std::find(numbering.frame_numbers_in_preorder.begin(),
                                                         numbering.frame_numbers_in_preorder.end(),
                                                         number) != numbering.frame_numbers_in_preorder.end();
        if (frame && !first_frame) first_frame = number;
        if (!frame && !first_other) first_other = number;
    });
    if (preferred_found) return preferred;
    if (first_frame) return *first_frame;
    return first_other.value_or(0);
}

std::vector<int> variation_descendant_numbers(const VariationNumbering &numbering, const ProblemNode *node) {
    std::vector<int> out;
    // The const_cast only serves preorder()'s signature; the visitor changes nothing.
    preorder(const_cast<ProblemNode *>(node), [&](ProblemNode *n) {
        const auto it = numbering.numbers.find(n);
        if (it != numbering.numbers.end()) out.push_back(it->second);
    });
    // Pre-order may meet frame 5 before frame 2, and callers such as numbers_label() take the
    // first and last as the range.
    std::sort(out.begin(), out.end());
    return out;
}

// Finds where the variation proper begins: after the deepest EKST node, else after the deepest
// fork, else at the second node. For root, a, b, c with a fork at a, that is b. If the EKST node
// ends the path, it is returned itself.
ProblemNode *variation_path_start_node(const std::vector<ProblemNode *> &path) {
    if (path.empty()) return nullptr;
    if (path.size() == 1) return path.front();
    for (size_t k = path.size(); k-- > 0;) {
        if (node_property_int(*path[k], EKST)) return k + 1 < path.size() ? path[k + 1] : path[k];
    }
    // Starts at the last node but one, because a fork at the end of the path has no following node
    // to return.
    for (size_t k = path.size() - 1; k-- > 0;) {
        if (path[k]->children.size() >= 2) return path[k + 1];
    }
    return path[1];
}

bool is_marked_node(const ProblemNode &node) {
    return (node.title && !node.title->isEmpty()) || node.is_correct || node.is_wrong ||
           node_property_int(node, EKFR) || node_property_int(node, EKST);
}

// `start` is included even when marked. The chain then runs on through single children and ends
// with the first marked node, fork or leaf, which is still part of it.
std::vector<ProblemNode *> compressed_variation_segment(ProblemNode *start) {
    std::vector<ProblemNode *> chain;
    if (!start) return chain;
    chain.push_back(start);
    while (!is_marked_node(*chain.back()) && chain.back()->children.size() == 1) {
        chain.push_back(chain.back()->children.front().get());
    }
    return chain;
}

int highest_frame_number(ProblemNode *root) {
    const auto frames = framed_variation_endpoints(root);
    return frames.empty() ? 0 : frames.rbegin()->first;
}

// Fills jumps in the MN numbers of a framed tree with pass nodes and returns how many were added.
// If Black 3 is followed by White 6, White 4 and Black 5 are put between them. Trees without
// frames are left alone.
int expand_framed_tenuki_gaps(ProblemNode *root) {
    if (!root || framed_variation_endpoints(root).empty()) return 0;
    struct Visit {
        ProblemNode *node;
        std::optional<int> last_number;
        std::optional<QString> last_color;
    };
    int created = 0;
    std::vector<Visit> stack{{root, std::nullopt, std::nullopt}};
    while (!stack.empty()) {
        Visit v = stack.back();
        stack.pop_back();
        ProblemNode *node = v.node;
        // Numbering starts afresh at an EKST node, so no gap is measured across it. The reset
        // comes before the node's own move is read, and that move then counts for its children.
        if (node_property(*node, EKST)) {
            v.last_number.reset();
            v.last_color.reset();
        }
        if (has_move_color(*node)) {
            v.last_number = node_property_int(*node, MN);
            v.last_color = node->move_color;
        }
        // The loop replaces entries of node->children, so it runs over a copy of the raw pointers.
        std::vector<ProblemNode *> children;
        for (auto &c : node->children) children.push_back(c.get());
        std::vector<Visit> next;
        for (ProblemNode *child : children) {
            const auto child_number = node_property_int(*child, MN);
            if (v.last_number && child_number && *child_number - *v.last_number > 1 && has_move_color(*child)) {
                const int diff = *child_number - *v.last_number;
                const QString other = *v.last_color == QLatin1String("B") ? QStringLiteral("W") : QStringLiteral("B");
                // Colours alternate, so an even difference needs the same colour as the last move
                // and an odd one the other colour. When the child's colour does not fit, passes
                // could not explain the jump and nothing is inserted.
                const QString expected = diff % 2 == 0 ? *v.last_color : other;
                if (*child->move_color == expected) {
                    auto slot = std::find_if(node->children.begin(), node->children.end(),
                                             [&](const auto &c) { return c.get() == child; });
                    // Taking the child out leaves its slot empty for the first pass, so the branch
                    // keeps its place among the siblings. Later passes hang below one another, and
                    // the child goes under the last.
                    std::unique_ptr<ProblemNode> owned = std::move(*slot);
                    QString color = *v.last_color;
                    ProblemNode *holder = nullptr;
                    for (int n = *v.last_number + 1; n < *child_number; ++n) {
                        color = color == QLatin1String("B") ? QStringLiteral("W") : QStringLiteral("B");
                        // A pass changes no stones, so it takes over the board of the node before
                        // the gap.
                        auto pass = std::make_unique<ProblemNode>(node->board_state);
                        pass->move_pt = QString();
                        pass->move_color = color;
                        set_node_property(*pass, MN, {QString::number(n)});
                        ProblemNode *raw = pass.get();
                        if (!holder) {
                            pass->parent = node;
                            *slot = std::move(pass);
                        } else {
                            pass->parent = holder;
                            holder->children.push_back(std::move(pass));
                        }
                        holder = raw;
                        ++created;
                    }
                    if (!holder) { // no number was missing after all: the child goes back
                        *slot = std::move(owned);
                    } else {
                        owned->parent = holder;
                        holder->children.push_back(std::move(owned));
                    }
                }
            }
            // The child is visited with the state from before the gap. As a move it then sets its
            // own number and colour, so the new passes need no visit.
            next.push_back({child, v.last_number, v.last_color});
        }
        for (auto it = next.rbegin(); it != next.rend(); ++it) stack.push_back(*it);
    }
    return created;
}

} // namespace eklo::problems::input
