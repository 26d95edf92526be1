#pragma once
// Move numbers of the problem editor. A node carrying an integer EKST is a numbering boundary:
// moves at or above it go unnumbered and numbering below it starts at its value; an integer MN on
// a move sets that move's number.
#include "eklo_problems/domain/problem_node.h"

#include <optional>
#include <unordered_map>
#include <vector>

namespace eklo::problems::input {

// The numbered moves of the current node, from the boundary (exclusive) down to it.
struct MoveSequence {
    std::vector<ProblemNode *> nodes; // moves and passes in play order
    QList<QPoint> points;             // drawn points (passes are not drawn)
    QList<int> numbers;               // the number of each drawn point
    int start = 1;
    bool has_boundary = false;
};
// `default_start` applies without a boundary.
MoveSequence move_sequence_for(ProblemNode *current, int default_start);

// The number shown for each node of the tree in one walk: a move's own number, a node without a
// move the number of the last move before it; absent when there is none. `start` applies above
// any boundary.
std::unordered_map<const ProblemNode *, int> variation_move_numbers(const ProblemNode *root, int start);
// The same for one node, walking its path.
std::optional<int> variation_move_number(const ProblemNode *node, int start);

// "●12 DD", "○3 pass"; without the point "●12"; empty for a node without a move colour.
QString variation_move_token(const ProblemNode &node, std::optional<int> number, bool include_point);

// The whole part of a setting that should be a move number: at least 1, 1 when not a number.
int coerce_start_number(const QVariant &value, int fallback = 1);

} // namespace eklo::problems::input
