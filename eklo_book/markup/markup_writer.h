#pragma once
// What writers of page text put in: tokens in their one written form, and the emphasis merge that
// every save of the book text editor applies.
#include <QString>

namespace eklo::book::markup {

// "@DIAGRAM" n ":" label "@" (an "@" in the label is dropped: it would end the token).
QString diagram_token(int position_on_page, const QString &label);
// "pg" n.
QString page_link_token(int page);
// "@GOMARK:" name "@".
QString go_mark_token(const QString &name);

// Joins consecutive emphasis spans of the same mark that only blanks separate ("**a**  **b**"
// becomes "**a b**"); spans touching code in backticks or an "@" … "@" run are left alone.
QString merge_emphasis_spans(const QString &text);

} // namespace eklo::book::markup
