/*
 * Derives move numbers from the tree on demand instead of storing them in the nodes. One routine
 * lists the drawn points and numbers for the current line, the others number nodes for the tree
 * view and the status text. All of them carry a running next number down from the root or
 * boundary, let MN replace it before it is used, and raise the results to at least 1.
 */
#include "eklo_problems/input_problems/move_numbers.h"

#include "eklo_problems/input_problems/node_properties.h"

#include <QVariant>

#include <algorithm>

namespace eklo::problems::input {

namespace {
const QString EKST = QStringLiteral("EKST");
const QString MN = QStringLiteral("MN");
} // namespace

// Only a missing value uses the fallback; a text that is not a number gives 1. A fraction is cut,
// so "12.7" becomes 12.
int coerce_start_number(const QVariant &value, int fallback) {
    if (!value.isValid() || value.isNull()) return std::max(1, fallback);
    bool ok = false;
    const double d = value.toString().trimmed().toDouble(&ok);
    if (!ok) return 1;
    return std::max(1, static_cast<int>(d));
}

MoveSequence move_sequence_for(ProblemNode *current, int default_start) {
    MoveSequence seq;
    if (!current) return seq;
    ProblemNode *boundary = nullptr;
    // The search starts at the current node itself and stops at the nearest boundary. If the
    // current node is the boundary, the sequence comes out empty.
    for (ProblemNode *n = current; n; n = n->parent) {
        if (node_property_int(*n, EKST)) {
            boundary = n;
            break;
        }
    }
    seq.has_boundary = boundary != nullptr;
    seq.start = std::max(1, boundary ? *node_property_int(*boundary, EKST) : default_start);
    // The root is left out by the n->parent test, so a move stored on it is not part of the
    // sequence.
    for (ProblemNode *n = current; n && n != boundary && n->parent; n = n->parent) {
        if (has_move_color(*n) && n->move_pt) seq.nodes.push_back(n);
    }
    std::reverse(seq.nodes.begin(), seq.nodes.end());
    int next = seq.start;
    for (ProblemNode *n : seq.nodes) {
        if (const auto mn = node_property_int(*n, MN)) next = std::max(1, *mn);
        // A pass is not drawn but still uses up a number: after a start of 5, a move, a pass and a
        // move draw 5 and 7. The point "dd" becomes (4, 4).
        if (n->move_pt->size() == 2) {
            const QString &pt = *n->move_pt;
            const int x = pt.at(0).unicode() - u'a' + 1;
            const int y = pt.at(1).unicode() - u'a' + 1;
            seq.points << QPoint(x, y);
            seq.numbers << next;
        }
        ++next;
    }
    return seq;
}

std::unordered_map<const ProblemNode *, int> variation_move_numbers(const ProblemNode *root, int start) {
    std::unordered_map<const ProblemNode *, int> out;
    if (!root) return out;
    // The numbering state on arrival at a node. Each child gets its own copy, so sibling
    // variations continue from the same number without affecting each other.
    struct Item {
        const ProblemNode *node;
        int next;
        std::optional<int> last;
    };
    std::vector<Item> stack{{root, std::max(1, start), std::nullopt}};
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        const ProblemNode *node = item.node;
        // EKST is tested before the move colour, so a boundary that also holds a move gets no
        // number itself. Resetting last also leaves the nodes after it unnumbered until the next
        // move.
        if (const auto st = node_property_int(*node, EKST)) {
            item.next = std::max(1, *st);
            item.last.reset();
        } else if (has_move_color(*node)) {
            if (const auto mn = node_property_int(*node, MN)) item.next = std::max(1, *mn);
            item.last = item.next;
            ++item.next;
        }
        if (item.last) out.emplace(node, *item.last);
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
            stack.push_back({it->get(), item.next, item.last});
        }
    }
    return out;
}

std::optional<int> variation_move_number(const ProblemNode *node, int start) {
    if (!node) return std::nullopt;
    std::vector<const ProblemNode *> path;
    for (const ProblemNode *n = node; n; n = n->parent) path.push_back(n);
    std::reverse(path.begin(), path.end());
    int next = std::max(1, start);
    std::optional<int> last;
    // These steps must match the loop of variation_move_numbers(), or the status line and the tree
    // would show different numbers for one node.
    for (const ProblemNode *n : path) {
        if (const auto st = node_property_int(*n, EKST)) {
            next = std::max(1, *st);
            last.reset();
        } else if (has_move_color(*n)) {
            if (const auto mn = node_property_int(*n, MN)) next = std::max(1, *mn);
            last = next++;
        }
    }
    return last;
}

// The number is optional because moves on a boundary have none; the token is then just the stone
// sign, with the point if asked for.
QString variation_move_token(const ProblemNode &node, std::optional<int> number, bool include_point) {
    if (!has_move_color(node)) return {};
    QString token = *node.move_color == QLatin1String("B") ? QStringLiteral("●") : QStringLiteral("○");
    if (number) token += QString::number(*number);
    if (include_point) {
        token += u' ';
        token += node.move_pt && node.move_pt->isEmpty() ? QStringLiteral("pass") : node.move_pt.value_or("").toUpper();
    }
    return token;
}

} // namespace eklo::problems::input
