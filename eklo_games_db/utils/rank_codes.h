#pragma once
// Rank codes of the games base: n kyu is -n (-30..-1), amateur n dan is n (1..9), professional
// n dan is 10 + n (11..19), an AI's 10 dan is 100.
#include <QString>

#include <optional>

namespace eklo::games {

inline constexpr int AI_RANK_CODE = 100;

// The built-in reading of a rank text ("9p", "3d", "15k", "AI 10 dan", title words); nullopt for
// what it does not know, which callers may look up elsewhere.
std::optional<int> rank_code_from_text(const QString &text);

// The forms the built-in reading leaves to the rules table, for when no rule takes them: a rank
// with a trailing "*", "?" or "+" ("13k*", "1k+"), "N kyu" (1 to 30) and "N dan" (1 to 9, the
// amateur code as "Nd" is read).
std::optional<int> rank_code_from_other_forms(const QString &text);

} // namespace eklo::games
