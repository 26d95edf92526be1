#pragma once
// Multilingual diagram comments: "EN: text\nRU: текст" with the two characters backslash and "n"
// between lines, as SGF comments of the books store them.
#include <QString>

namespace eklo::reader {

// The section of `user_lang`, else "en", else the first; a comment without language sections is
// returned whole. Never throws.
QString get_comment_with_fallback(const QString &comment_text, const QString &user_lang);

} // namespace eklo::reader
