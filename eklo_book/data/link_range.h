#pragma once
// The board-range columns of page_diagram_links and the check of a link's range against its SGF.
#include "eklo_book/data/book_records.h"
#include "eklo_book/db/connection.h"

namespace eklo::book {

// Adds any missing range column (col_from, col_to, row_from, row_to, is_arbitrary) inside the
// caller's transaction; false when the table is missing.
bool ensure_link_range_columns(const ConnectionPtr &connection, const QString &schema = {});

// ValueError when the link's range cannot show on the SGF's board.
void check_board_range(const PageDiagramLink &link, const QString &sgf);

} // namespace eklo::book
