#pragma once
// The one writer of problem SGF: the setup position on the root, answer and refutation lines as
// variations, texts in one language or in all of them, marks and the kept foreign properties,
// optionally moved by one of the eight symmetries or into the bottom-left corner.
#include "eklo_problems/domain/problem_node.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace eklo::problems {

struct ProblemSgfOptions {
    // The editor's settings: "move_sequence_start_number" (else "move_number_start"), the number of
    // the first move, and "disable_export_normalization".
    std::optional<QVariantMap> settings = std::nullopt;
    // A symmetry code 1..7; 0 or none: no symmetry.
    std::optional<int> symmetry_value = std::nullopt;
    // Only the texts of this language, without prefix; empty: all languages in the multilingual form.
    QString language = {};
    ProblemLogger logger = {};
};

// The SGF text, ending with a line break. Throws core::ValueError for a board outside 1..26 lines
// or a node whose position has another size than the board.
QString generate_problem_sgf(const ProblemNode *root, int size_x, int size_y, const ProblemSgfOptions &options = {});

} // namespace eklo::problems
