#pragma once
// The refinement engine's writes checked the same way on a SQLite file and a PostgreSQL schema.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/database_config.h"

#include <functional>
#include <optional>

namespace eklo::book::testing {

struct RefinementShelf {
    std::function<ConnectionPtr()> connect;
    std::optional<DatabaseConfig> config;
    qint64 book_id = 0;
    qint64 page1 = 0;
    qint64 link_a = 0, link_b = 0, link_c = 0; // page 1, left to right in one row
    qint64 diagram_b = 0;
};

// Page 1 holds three boxes in a row (b with a board range), page 2 exists without links, page 3 not.
void fill_refinement_shelf(RefinementShelf &shelf);

void check_pages_and_rows(const RefinementShelf &shelf);
void check_apply_is_optimistic_and_undone(const RefinementShelf &shelf);
void check_new_boxes_splits_and_undo(const RefinementShelf &shelf);
void check_delete_and_undo(const RefinementShelf &shelf);

} // namespace eklo::book::testing
