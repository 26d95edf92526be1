/*
 * Records a page scan with two statements, a table creation that does nothing when the table
 * exists and an insert that turns into an update for a page already recorded. The SQL is kept
 * separately for PostgreSQL and SQLite, chosen by whether a schema is given.
 */
#include "eklo_book/editor/detection/diagram_scan_status.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_core/errors.h"

namespace eklo::book {

void record_page_scan(Cursor &cursor, const QString &schema, qint64 book_id, int page_number, int frame_count) {
    if (frame_count < 0) throw core::ValueError(QStringLiteral("frame_count must be non-negative"));
    const bool pg = !schema.isEmpty();
    // A table name cannot be a bound parameter, so it is placed in the SQL text; the three values
    // are bound.
    const QString table = pg ? qualified_table(schema, QLatin1String(PAGE_SCANS_TABLE))
                             : QLatin1String(PAGE_SCANS_TABLE);
    if (pg) {
        // An existing table is left as it is, so a column changed here does not reach databases
        // that already have it.
        cursor.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 ("
                                      "book_id INTEGER NOT NULL REFERENCES %2 (book_id) ON DELETE CASCADE, "
                                      "page_number INTEGER NOT NULL, "
                                      "frame_count INTEGER NOT NULL CHECK (frame_count >= 0), "
                                      "scanned_at TIMESTAMP WITH TIME ZONE NOT NULL DEFAULT now(), "
                                      "PRIMARY KEY (book_id, page_number))")
                           .arg(table, qualified_table(schema, QStringLiteral("books"))));
        // The default of scanned_at applies to new rows only, so the update sets the time itself.
        // A page saved with 5 boxes and then with 3 keeps one row, with 3.
        cursor.execute(
            QStringLiteral("INSERT INTO %1 (book_id, page_number, frame_count) VALUES (?, ?, ?) "
                           "ON CONFLICT (book_id, page_number) DO UPDATE SET frame_count = EXCLUDED.frame_count, "
                           "scanned_at = now()")
                .arg(table),
            {book_id, page_number, frame_count});
        return;
    }
    // Unlike the PostgreSQL table, this one has no reference to the books table and so no cascade.
    cursor.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 ("
                                  "book_id INTEGER NOT NULL, "
                                  "page_number INTEGER NOT NULL, "
                                  "frame_count INTEGER NOT NULL CHECK (frame_count >= 0), "
                                  "scanned_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, "
                                  "PRIMARY KEY (book_id, page_number))")
                       .arg(table));
    cursor.execute(
        QStringLiteral("INSERT INTO %1 (book_id, page_number, frame_count) VALUES (?, ?, ?) "
                       "ON CONFLICT (book_id, page_number) DO UPDATE SET frame_count = excluded.frame_count, "
                       "scanned_at = CURRENT_TIMESTAMP")
            .arg(table),
        {book_id, page_number, frame_count});
}

} // namespace eklo::book
