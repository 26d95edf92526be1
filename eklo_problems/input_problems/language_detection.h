#pragma once
// The language of a diagram's texts: from the per-language texts of its nodes when it has any,
// else from the characters of its plain texts.
#include "eklo_problems/domain/problem_node.h"

#include <optional>

namespace eklo::problems::input {

// One of "en", "ru", "uk", "cn", "ja", "ko", or none when the texts do not tell.
std::optional<QString> detect_tree_language(const ProblemNode *root);

} // namespace eklo::problems::input
