#pragma once
// Patterns of the generator's text rules: Unicode-aware (\w, \b, \d and case over Cyrillic), built
// once per pattern text.
#include <QRegularExpression>
#include <QString>

namespace eklo::book::editor::wud_text {

const QRegularExpression &rx(const QString &pattern, bool ignore_case = false);
// The whole text matches.
bool full_match(const QString &text, const QString &pattern, bool ignore_case = false);
bool search(const QString &text, const QString &pattern, bool ignore_case = false);
QString remove_marks(const QString &text); // runs of asterisks, underscores and backquotes

} // namespace eklo::book::editor::wud_text
