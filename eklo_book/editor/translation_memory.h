#pragma once
// Reviewed phrase reuse.
#include <QString>

namespace eklo::book::translator {

// A line made comparable: heading mark, bullet, trailing page reference and one enclosing
// emphasis mark removed, runs of spaces, tabs and no-break spaces made one space.
QString phrase(const QString &text);

} // namespace eklo::book::translator
