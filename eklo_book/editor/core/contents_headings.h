#pragma once
// The headings of a book's contents written into its page texts: each contents entry that names a
// page becomes a heading line ("#" per level, a blank, the title) at the top of that page's text; a
// heading already on the page, in whatever form, is moved up and restyled instead of repeated.
#include "eklo_book/db/connection.h"

#include <QList>
#include <QString>
#include <utility>
#include <vector>

namespace eklo::book::editor::contents_headings {

// The comparison key of a heading or a line: trimmed, without heading mark, list bullet, emphasis
// and code marks or a trailing dot leader with its page number, inner blanks made one, case folded.
QString normalize_heading_for_match(const QString &value);

struct Heading {
    int level = 1;
    QString title;
};

struct PlacedHeadings {
    QString text;
    int added = 0, restyled = 0, unchanged = 0;
    bool operator==(const PlacedHeadings &) const = default;
};
// The page text with the headings as its first lines, in the given order.
PlacedHeadings apply_headings_to_markup_text(const QString &text, const QList<Heading> &headings);

struct Result {
    QString language; // "{contents} -> {text}"
    int pages_changed = 0, headings_added = 0, headings_restyled = 0, headings_unchanged = 0;
};
// Writes the headings of the book's contents (in `contents_language`) into its page texts (in
// `text_language`), creating missing page rows and texts, in the caller's open transaction (the
// caller commits). On PostgreSQL the page writers' lock of the book is taken first and the book's
// updated_at is set. `schema` names the PostgreSQL schema (checked as an identifier); empty on
// SQLite. DatabaseError "Cannot find content column in page_translations" without a text column.
Result insert_contents_headings(Connection &connection, const QString &schema, qint64 book_id,
                                const QString &contents_language, const QString &text_language);

// Language -> count, most first, then by language.
using LanguageCounts = std::vector<std::pair<QString, int>>;
LanguageCounts contents_language_counts(Connection &connection, const QString &schema, qint64 book_id);
LanguageCounts page_text_language_counts(Connection &connection, const QString &schema, qint64 book_id);
// The preferred language when it has a count, else the most counted, else the preferred one ("ru"
// when empty).
QString pick_default_language(const LanguageCounts &counts, const QString &preferred);
// "en:3, ru:5" sorted by language, or "no existing records".
QString format_language_counts(const LanguageCounts &counts);

} // namespace eklo::book::editor::contents_headings
