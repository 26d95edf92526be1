#pragma once
// The rules of problem mode that need no window: the problem settings as stored, the start of
// solving from a page, training sets, the progress summary and the solver's view of the stones.
#include "eklo_reader/problems/catalog.h"

#include <QJsonValue>
#include <QPoint>

#include <functional>
#include <optional>
#include <random>

namespace eklo::reader {

class ProblemProgress;

inline constexpr bool DEFAULT_HIDE_ANSWERS = true;
inline constexpr int DEFAULT_ATTEMPTS = 3;
inline constexpr int DEFAULT_TRAINING_SIZE = 10;

bool is_solved(const QString &status);
// A stored flag as it is; a text is on for "1", "true", "yes", "on" (any case).
bool setting_flag(const QJsonValue &value, bool fallback);
// A whole number raised to at least 1; anything else gives the default.
int setting_count(const QJsonValue &value, int fallback);

// The problem's stored status, nothing when not tried.
using StatusOf = std::function<std::optional<QString>(const Problem &)>;

// The first problem without status on or after the page; else the first on or after it; else the
// first without status; else the first. Nothing for an empty catalogue.
std::optional<Problem> start_problem(const BookProblems &problems, int page, const StatusOf &status);

// Half the set (rounded down) from the problems to do again, then new ones, then the rest of those
// to do again and the solved ones; each group and the set shuffled.
QList<Problem> training_set(const BookProblems &problems, int size, const StatusOf &status, std::mt19937 &random);

// Progress keys of every problem of the book.
QStringList problem_keys(const BookProblems &problems);
// "Problems: 1 solved, 0 failed, 0 answer shown, 2 not tried (of 3)"; empty for an empty catalogue.
QString summary_text(const BookProblems &problems, const ProblemProgress &progress);

// The solver's view of one axis: the stones' extent min..max on a board of `lines` lines, widened
// by two, to the edge when within five lines of it, to at least seven lines. (start, span).
std::pair<int, int> solver_view_axis(int min, int max, int lines);

} // namespace eklo::reader
