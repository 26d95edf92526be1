#pragma once
// Emphasis runs of page text: two neighbouring runs with the same marks joined into one.
#include <QString>

namespace eklo::book::editor::wud_text {

// Two runs of one to three asterisks or underscores with the same marker, separated only by blanks
// or no-break spaces, become one run with one blank between; code blocks, inline code and tokens
// between at signs are left alone, and so is a run whose body ends with a backslash.
QString merge_adjacent_emphasis(const QString &text);

// Applies `change` to the stretches outside the protected parts (runs between two "@" on one line,
// inline code between backquotes, and with `code_blocks` fenced code blocks).

QString outside_protected_tokens(const QString &text, QString (*change)(const QString &), bool code_blocks = false);

} // namespace eklo::book::editor::wud_text
