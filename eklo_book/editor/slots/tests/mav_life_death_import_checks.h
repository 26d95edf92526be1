#pragma once
// The life-and-death import checked the same way on a SQLite file and a PostgreSQL schema.
#include "eklo_book/db/tests/db_test_support.h"

namespace eklo::book::testing {

// Two runs with clearing give the same texts, positions and token indexes under new diagram ids.
void check_mav_import_twice(const ShelfAccess &shelf);
// A damaged DGR file ends the run with the reader's message and leaves the book as it was.
void check_mav_import_rolls_back(const ShelfAccess &shelf);
// The dry run reads the same book and folder and writes nothing.
void check_mav_preview_report(const ShelfAccess &shelf);

} // namespace eklo::book::testing
