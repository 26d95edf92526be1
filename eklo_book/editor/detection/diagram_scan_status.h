#pragma once
// The scan record of a book page: table book_page_diagram_scans, one row per page for which a
// detection or markup pass was saved (also when it holds no diagram), with the number of boxes.
#include "eklo_book/db/connection.h"

namespace eklo::book {

inline constexpr const char *PAGE_SCANS_TABLE = "book_page_diagram_scans";

// In the caller's transaction (nothing is committed): creates the table when missing, then inserts
// the page's row or updates its count and time. `schema` empty: SQLite; else the PostgreSQL schema
// (checked). ValueError "frame_count must be non-negative" before anything is written.
void record_page_scan(Cursor &cursor, const QString &schema, qint64 book_id, int page_number, int frame_count);

} // namespace eklo::book
