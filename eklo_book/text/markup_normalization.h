#pragma once
// What every save of page text does to its emphasis.
#include <QString>

namespace eklo::book::text {

// Two emphasis spans of the same mark that only spaces, tabs or no-break spaces separate become one
// span with one space between; protected stretches (inline code, tokens between "@") are left
// alone. This is the page markup's own merge (`markup::merge_emphasis_spans`): the generator's import
// has a merge of its own that also skips fenced code blocks.
QString merge_adjacent_emphasis(const QString &text);

} // namespace eklo::book::text
