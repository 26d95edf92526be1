#pragma once
// The store of a book's paragraph style profile: one row per book in "book_text_styles"
// (book_id, profile, revision), with an optimistic revision so that a save made from a stale copy
// (another window saved in between) is refused instead of overwriting it.
#include "eklo_book/db/connection.h"

#include <QString>
#include <QVariantMap>

namespace eklo::book::book_text_style_store {

inline constexpr const char *TABLE_NAME = "book_text_styles";

// The profile of the book on a connection of its own (books-connection helpers, opened and
// closed here; the table qualified with the books schema on PostgreSQL). See load_connection.
QVariantMap load(qint64 book_id);

// The same over an open connection: the stored profile (JSON text or a mapping), validated, with
// "_revision" set to the row's revision; the defaults without "_revision" when the table or the
// book's row is missing. `prefix` is "" or a schema name and "."; `placeholder` "?" or "%s".
// A stored profile that is not a JSON object raises ValueError "Stored text style profile is not a
// JSON object."; validation errors pass to the caller.
QVariantMap load_connection(const ConnectionPtr &connection, qint64 book_id, const QString &prefix = {},
                            const QString &placeholder = QStringLiteral("?"));

// Validates, creates the table when missing, then: a profile with revision r updates the row only
// where the stored revision is still r (setting revision r + 1); a profile without one inserts the
// row with revision 1 unless the book has a row already. When not exactly one row changed:
// ValueError "Styles changed in another window. Reload before saving.". Commits and returns the
// profile with "_revision" r + 1 (1 after an insert); rolls back on any failure; the connection is
// always closed.
QVariantMap save(qint64 book_id, const QVariantMap &profile);

} // namespace eklo::book::book_text_style_store
