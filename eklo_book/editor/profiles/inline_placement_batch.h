#pragma once
// Placements of a book's inline diagrams set in batches for every language at once: one rule per
// D style, one placement for the whole book, or one for a page range. They live in the editor
// settings (each key a JSON object) and travel to readers with the book's presentation.
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace eklo::book {
class BookEditorSettings;
}

namespace eklo::book::editor::inline_placements {

// The inline page's placements, in the reader's order (the reader's own list is a layer above).
inline const QStringList PLACEMENTS = {
    QStringLiteral("Block"),    QStringLiteral("Left"),     QStringLiteral("Right"),   QStringLiteral("Row of 2"),
    QStringLiteral("Row of 3"), QStringLiteral("Row of 4"), QStringLiteral("Row of 5")};

inline constexpr char STYLE_PLACEMENTS_KEY[] = "text_inline_style_placements"; // book → {D style → placement}
inline constexpr char BOOK_PLACEMENTS_KEY[] = "text_inline_book_placements";   // book → placement
inline constexpr char PAGE_PLACEMENTS_KEY[] = "text_inline_page_placements";   // "book:page" → placement
inline constexpr char DIAGRAM_PLACEMENTS_KEY[] = "text_inline_placements";     // "book:page:index[:id:var]"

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
