#pragma once
// The compact markup of problem-book texts: "#" headings, asterisk emphasis and Go symbols, turned
// into HTML for the PDF's text boxes, or into plain text where no HTML layout is used; and the
// replay notes that answer texts carry at their end.
#include <QString>

namespace eklo::book::problem_book {

// HTML with every character of the text escaped; symbols in their spans, marker tokens as
// images of class "go-mark-image", emphasis, h1..h3 headings, lines joined by "<br>".
QString markup_to_html(const QString &text);
// An inline picture of a stone carrying a triangle or square mark ("square" or anything else).
QString go_marker_image_html(bool is_black, const QString &shape);
// The text without its trailing generated replay lines ("❺ at ❶, ⑥ at **A**").
QString strip_generated_replay_notes(const QString &text);
// The text without "*" and "#" and with marker tokens as mark symbols, as drawn without an HTML layout.
QString plain_markup_text(const QString &text);

} // namespace eklo::book::problem_book
