#pragma once
// The board-range columns of page_diagram_links.
#include "eklo_core/sql/sql_executor.h"

#include <QString>

namespace eklo::shared {

inline const QString BOARD_VIEW_CHECK_CONSTRAINT = QStringLiteral("page_diagram_board_view_check");

// Adds each missing column col_from, col_to, row_from, row_to (integer) and is_arbitrary (boolean,
// not null, default false) to page_diagram_links, on SQLite (empty schema, or the name of an
// attached database) or in the given PostgreSQL schema; on PostgreSQL it also adds the check
// constraint page_diagram_board_view_check when missing (each range both null or
// 1 <= first <= last <= 52; arbitrary only with ranges). Returns whether anything was added; a
// missing table changes nothing and gives false. Runs inside the caller's transaction and never
// fills in ranges of existing rows. ValueError "Invalid schema name" for a schema that is not a
// plain identifier.
bool ensure_book_view_schema(core::SqlExecutor &conn, const QString &schema);

} // namespace eklo::shared
