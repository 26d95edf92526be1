#pragma once
// The reader's own heading look for page text lines. (Paragraph styles of lines and their
// prefixes are the bookshelf's: eklo_book/styles/paragraph_style.h.)
#include <QString>

namespace eklo::book::markup {

// The reader's own heading look for a book without a stored style profile: a line beginning with
// one to three "#" and white space has that level (1-3); 0 otherwise.
int markdown_heading_level(const QString &line);

} // namespace eklo::book::markup
