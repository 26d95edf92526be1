#pragma once
// Variation numbers of a problem tree. A plain tree numbers its leaves 1, 2, 3 ... in depth-first
// order; a framed tree (some node carries EKFR >= 1) takes each frame number as the path to the
// first node carrying it, and numbers its other leaves on from the highest frame. Variation 0 is
// the root alone. Every walk here is iterative, so lines of any depth are safe.
#include "eklo_problems/domain/problem_node.h"

#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace eklo::problems::input {

struct VariationNumbering {
    bool framed = false;
    // Number -> endpoint node, in number order.
    std::map<int, ProblemNode *> endpoints;
    // Endpoint -> its number (every numbered endpoint).
    std::unordered_map<const ProblemNode *, int> numbers;
    // Numbers that are frames (EKFR) rather than temporary leaf numbers.
    std::vector<int> frame_numbers_in_preorder;
};

// Frame number -> endpoint; empty for a plain tree.
std::map<int, ProblemNode *> framed_variation_endpoints(ProblemNode *root);
// The numbering of the tree (display numbering when framed, else plain).
VariationNumbering variation_numbering(ProblemNode *root);

// The path of a variation: the root alone for 0; empty for a number without a path or below 0.
std::vector<ProblemNode *> variation_leaf_path(ProblemNode *root, int number);
std::vector<ProblemNode *> variation_leaf_path(const VariationNumbering &numbering, ProblemNode *root, int number);

// The number of a variation whose path holds the node: `preferred` when it is one of them, else
// frames in pre-order of their endpoints, then the other numbers in pre-order; 0 when none.
int variation_number_for_node(const VariationNumbering &numbering, const ProblemNode *node, int preferred = 0);
// The sorted numbers of the endpoints at or below the node.
std::vector<int> variation_descendant_numbers(const VariationNumbering &numbering, const ProblemNode *node);

// Where a path's own branch begins: after the deepest EKST node (that node when it ends the
// path), else after the deepest fork above the last node, else the second node.
ProblemNode *variation_path_start_node(const std::vector<ProblemNode *> &path);

// Titled, correct, wrong, or carrying an integer EKFR or EKST.
bool is_marked_node(const ProblemNode &node);
// The chain shown as one row of the variants tree: single children up to a marked node.
std::vector<ProblemNode *> compressed_variation_segment(ProblemNode *start);

// The highest EKFR of the tree, 0 without one.
int highest_frame_number(ProblemNode *root);

// In a framed tree, pass nodes for skipped move numbers between a move and its child; the count.
int expand_framed_tenuki_gaps(ProblemNode *root);

} // namespace eklo::problems::input
