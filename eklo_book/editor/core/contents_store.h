#pragma once
// A book's contents entries (book_contents with their titles in content_translations): the language
// they are shown in, their reading, and the bulk level change guarded against concurrent edits.
#include "eklo_book/db/connection.h"

#include <QList>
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

} // namespace eklo::book::editor::contents_store
