#pragma once
// Reading and writing the kept SGF properties of a problem node (identifier -> values, in order).
#include "eklo_problems/domain/problem_node.h"

#include <QHash>

#include <optional>

namespace eklo::problems::input {

// The values of the identifier, or nullptr.
const QStringList *node_property(const ProblemNode &node, const QString &ident);
// The first value that reads as an integer (blanks around it allowed), else nullopt.
std::optional<int> node_property_int(const ProblemNode &node, const QString &ident);
// Replaces the values in place, or appends the property.
void set_node_property(ProblemNode &node, const QString &ident, const QStringList &values);
// Appends the values to the identifier's own, or appends the property when the node has none.
// `index` maps identifiers to their places in node.sgf_properties: built on first use and kept up to
// date, so that filling a node of many identifiers takes time in proportion to them.
void add_node_property_values(ProblemNode &node, QHash<QString, qsizetype> &index, const QString &ident,
                              const QStringList &values);
// True when the property was there.
bool remove_node_property(ProblemNode &node, const QString &ident);

// A move colour "B" or "W" is set.
inline bool has_move_color(const ProblemNode &node) {
    return node.move_color && (*node.move_color == QLatin1String("B") || *node.move_color == QLatin1String("W"));
}
// A pass: the empty text as move point and a colour.
inline bool is_tenuki(const ProblemNode &node) {
    return node.move_pt && node.move_pt->isEmpty() && has_move_color(node);
}
// A two-letter move point.
inline bool has_board_move(const ProblemNode &node) { return node.move_pt && node.move_pt->size() == 2; }

// Ancestors of the node (0 for the root).
int node_depth(const ProblemNode *node);
// The nodes from the root to the node by parent links.
std::vector<ProblemNode *> path_to(ProblemNode *node);
// Whether `node` is `ancestor` or lies below it.
bool is_at_or_below(const ProblemNode *node, const ProblemNode *ancestor);

// Stones and marks both equal.
bool same_position(const ProblemPosition &a, const ProblemPosition &b);

} // namespace eklo::problems::input
