#pragma once
// The rows of the variants view: one for the position, then one per chain of moves without forks
// or marked nodes, labelled with the variation numbers below it, its moves and its name; the
// chain holding the current node unfolds into one row per move. Window-free, so the labels are
// tested without a window.
#include "eklo_problems/domain/problem_node.h"
#include "eklo_problems/input_problems/variation_numbering.h"

#include <unordered_map>
#include <vector>

namespace eklo::problems::input {

struct VariantRow {
    QString iid;
    QString parent; // "" for the position row
    QString text;
    QString moves;
    QString name;
    ProblemNode *node = nullptr;      // the chain's last node (the root for the position row)
    std::vector<ProblemNode *> chain; // the chain's nodes
};

struct VariantRows {
    std::vector<VariantRow> rows; // parents before children, in display order
    std::unordered_map<const ProblemNode *, QString> node_to_iid;
    std::unordered_map<const ProblemNode *, int> move_numbers;
};

// `start` is the numbering start above any boundary.
VariantRows build_variant_rows(ProblemNode *root, const VariationNumbering &numbering, int start);

// The move rows of the chain that holds `current` as any node but its last (nullptr: none).
const VariantRow *active_chain_row(const VariantRows &rows, const ProblemNode *current);
struct MoveRow {
    QString text;
    QString moves;
    QString name;
    ProblemNode *node;
};
std::vector<MoveRow> move_rows_of(const VariantRows &rows, const VariantRow &chain);

// "Position", "V3 · move 5", "V2–V4" ... for the path strip.
QString variant_path_status(const VariantRows &rows, const VariationNumbering &numbering, const ProblemNode *root,
                            const ProblemNode *current, int active_number);

} // namespace eklo::problems::input
