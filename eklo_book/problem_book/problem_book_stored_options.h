#pragma once
// The stored forms of a generated book read back: its options (as `problem_book_options_json`
// writes them) and its frozen problems (as `ProblemSnapshot::json_snapshot` writes them).
#include "eklo_book/problem_book/problem_book_options.h"

#include <QJsonObject>

namespace eklo::book::problem_book {

// Options from the keys that are option fields (others ignored; a null keeps the default);
// `output_dir` "output/pdf" when missing or empty. Not validated. core::ValueError "Stored option
// '{key}' has the wrong type" for a value of the wrong JSON type.
ProblemBookOptions problem_book_options_from_json(const QJsonObject &stored);

// A problem from the keys that are snapshot fields other than `canonical_sgf`; the same error
// for a value of the wrong type.
ProblemSnapshot problem_snapshot_from_json(const QJsonObject &stored);

} // namespace eklo::book::problem_book
