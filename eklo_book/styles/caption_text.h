#pragma once
// Visible text of a line for the caption tests: every diagram token "@DIAGRAM<n>:<label>@" read as
// its label, blanks around the label dropped.
#include <QString>

namespace eklo::book::book_text_styles {

QString diagram_tokens_as_labels(const QString &text);

} // namespace eklo::book::book_text_styles
