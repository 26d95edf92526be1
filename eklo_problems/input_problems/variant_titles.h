#pragma once
// The default title offered for a new variation, and the vertex form of SGF points it uses.
#include "eklo_problems/domain/problem_node.h"

#include <optional>

namespace eklo::problems::input {

// "C3" for "cp" on 19x19: columns without I (from the 26th on 'A' + x), rows from the bottom.
std::optional<QString> sgf_point_to_vertex_text(const QString &point, int width, int height);

// "Correct: Black C17", "Mistake", "White D4", "Var 03", "Var 03-1" ... (the first not taken by a
// sibling). `root` is the tree's root.
QString suggest_variant_title(const ProblemNode &node, const ProblemNode *root, int variant_counter, int width,
                              int height);

} // namespace eklo::problems::input
