#pragma once
// The import engine checked the same way on a SQLite file and a PostgreSQL schema, over the shelf
// of the SGF import's checks.
#include "eklo_book/editor/slots/tests/book_sgf_import_checks.h"

namespace eklo::book::testing {

void check_engine_imports_planned_links(const ImportShelf &shelf);
void check_engine_refuses_before_writing(const ImportShelf &shelf);
void check_engine_refuses_a_game_changed_since_preview(const ImportShelf &shelf);
void check_engine_rolls_back_a_failure_in_the_middle(const ImportShelf &shelf);
void check_engine_removes_its_stale_temporary_files(const ImportShelf &shelf);

} // namespace eklo::book::testing
