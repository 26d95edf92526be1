#pragma once
// A book's contents entries (book_contents with their titles in content_translations): the language
// they are shown in, their reading, and the bulk level change guarded against concurrent edits.
#include "eklo_book/db/connection.h"

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace eklo::book::editor::contents_store {

// The book's primary language ("en" without one) when an entry has a title in it, else the
// language with the most titled entries (ties: the smaller code), else the primary language.
QString resolve_content_language(Connection &connection, const QString &schema, qint64 book_id);

struct ContentEntry {
    qint64 content_id = 0;
    std::optional<int> page;
    int level = 1; // an empty or 0 level reads as 1
    QString title; // in `language`, else in the language sorting first, else "Unnamed"
};
// Ordered by page, level and content id.
QList<ContentEntry> load_contents(Connection &connection, const QString &schema, qint64 book_id,
                                  const QString &language);

struct ShownLevel {
    qint64 content_id = 0;
    int level = 0; // as loaded
};
// Sets `level` (1 to 6) on every entry whose stored level is still the one shown, in one
// transaction; ValueError "Contents changed since loading. Refresh and try again." (and nothing
// changed) when any entry changed since loading. `schema` is checked as an identifier.
void set_levels(Connection &connection, const QString &schema, qint64 book_id, const QList<ShownLevel> &rows,
                int level);

// The book's title and author in its primary language; none without a book row (empty texts when
// it has no such translation).
struct BookHeading {
    QString title, author;
};
std::optional<BookHeading> book_heading(Connection &connection, const QString &schema, qint64 book_id);

// The first diagram placed on each page (by position, then link), by page number.
struct PageDiagram {
    qint64 diagram_id = 0;
    int variant = 0;
};
QMap<int, PageDiagram> diagram_map(Connection &connection, const QString &schema, qint64 book_id);

// The older part and chapter form of contents (SQLite files only); none when the file lacks it.
struct OlderChapter {
    QString name;
    std::optional<int> start_page;
};
struct OlderPart {
    QString name;
    std::optional<int> start_page;
    QList<OlderChapter> chapters;
};
QList<OlderPart> load_older_parts(Connection &connection, qint64 book_id);

// An entry as the entry dialog gives it: the level is held to 1 to 5 here.
struct EntryFields {
    QString title;
    std::optional<int> page;
    int level = 1;
};
// The caller's transaction holds these writes; schema names are checked as identifiers.
qint64 add_entry(Connection &connection, const QString &schema, qint64 book_id, const QString &language,
                 const EntryFields &entry);
void update_entry(Connection &connection, const QString &schema, qint64 content_id, const QString &language,
                  const EntryFields &entry);
// The entry's titles, then the entry; the entries below it in the tree stay.
void delete_entry(Connection &connection, const QString &schema, qint64 content_id);
// Inserts the title, or replaces the name of the pair (content id, language) when it exists.
void write_title(Connection &connection, const QString &schema, qint64 content_id, const QString &language,
                 const QString &name);

} // namespace eklo::book::editor::contents_store
