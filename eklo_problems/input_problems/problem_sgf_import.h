#pragma once
// SGF text into a problem tree. The text is read by the suite's SGF reading core (upper-case
// identifiers, blanks before and between values); here every node gets its whole position with
// captures computed while reading (suicide takes the mover's own chain, no ko test, occupied points
// refused), its own marks, texts, flags and every property it carried. The tree is then tidied: a
// move-free root before a leading move, leaked root setup stones, empty nodes, pass gaps of framed
// trees and first-level titles.
#include "eklo_problems/domain/problem_node.h"
#include "eklo_problems/input_problems/tree_edits.h"

#include <memory>
#include <optional>

namespace eklo::problems::input {

struct ImportedProblem {
    std::unique_ptr<ProblemNode> root;
    int width = 19;
    int height = 19;
    // The root node's own MN, else 1; `explicit_start` tells which.
    int start_number = 1;
    bool explicit_start = false;
    int pruned_stones = 0;
    int spliced_nodes = 0;
    int inserted_passes = 0;
};

// Reads each game tree of the text on an empty board of the size its root's SZ names (19 x 19
// without one); width and height are the first tree's. Raises core::ValueError "Empty SGF" when no
// game tree starts after leading blanks.
ImportedProblem import_problem_sgf(QString text, const TreeLogger &log = {});

// Code 1 mirrors left to right every two-letter value of "a".."s" and the point of every LB value;
// code 0 and other codes give the text unchanged.
QString apply_symmetry_to_sgf(const QString &text, int code, const TreeLogger &log = {});

} // namespace eklo::problems::input
