#pragma once
// Per-book settings keys and the index-page rule of the main window.
#include <QString>

#include <optional>

namespace eklo::book {

// "book_<id>_<suffix>", or "pdf_<first 12 hex digits of SHA-1 of the path>_<suffix>" without a book.
QString session_key(const std::optional<qint64> &book_id, const QString &pdf_path, const QString &suffix);
// Pieces "n" or "n-m" (either order) split at commas, semicolons and white space; others skipped.
bool _page_number_in_ranges(int page_number, const QString &ranges_text);
// The window's title for a PDF path: the part after the last forward slash.
QString book_editor_title(const QString &pdf_path);

} // namespace eklo::book
