#pragma once
// Placements of a book's inline diagrams set in batches for every language at once: one rule per
// D style, one placement for the whole book, or one for a page range. They live in the editor
// settings (each key a JSON object) and travel to readers with the book's presentation.
#include "eklo_book/editor/profiles/inline_sections.h"
#include "eklo_book/styles/presentation.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace eklo::book {
class BookEditorSettings;
}

namespace eklo::book::editor::inline_placements {

// The inline page's placements and the keys it reads them from.
using inline_page::PLACEMENTS;

inline constexpr const char *STYLE_PLACEMENTS_KEY = TEXT_INLINE_STYLE_PLACEMENTS; // book → {D style → placement}
inline constexpr const char *BOOK_PLACEMENTS_KEY = TEXT_INLINE_BOOK_PLACEMENTS;   // book → placement
inline constexpr const char *PAGE_PLACEMENTS_KEY = TEXT_INLINE_PAGE_PLACEMENTS;   // "book:page" → placement
inline constexpr const char *DIAGRAM_PLACEMENTS_KEY = TEXT_INLINE_PLACEMENTS;     // "book:page:index[:id:var]"

// The book's rules (D0..D3 → placement); an empty map removes them. ValueError "Choose D0–D3 and
// Block, Left, Right or Row of 2 to 5.".
void assign_styles(BookEditorSettings &settings, qint64 book_id, const QMap<QString, QString> &rules);
// The whole book (no range) or pages first..last: their page and single-diagram placements are
// replaced; the style rules stay. ValueError "Choose Block, Left, Right or Row of 2 to 5." /
// "Enter a valid page range.".
void assign_group(BookEditorSettings &settings, qint64 book_id, const QString &placement,
                  std::optional<int> first = std::nullopt, std::optional<int> last = std::nullopt);

// The book's saved style rules.
QMap<QString, QString> style_rules(const BookEditorSettings &settings, qint64 book_id);

} // namespace eklo::book::editor::inline_placements
