#pragma once
// The page-text write from annotated markup, checked the same way on SQLite and PostgreSQL: book 5
// with page 6's Russian text and a contents entry "Глава первая" on page 4.
#include "eklo_book/db/tests/db_test_support.h"

namespace eklo::book::generator::testing {

void check_pages_are_created_or_updated_and_counted(const eklo::book::testing::ShelfAccess &shelf);
void check_contents_are_replaced_or_skipped_by_folded_title(const eklo::book::testing::ShelfAccess &shelf);
void check_a_failure_rolls_back_the_whole_write(const eklo::book::testing::ShelfAccess &shelf);

} // namespace eklo::book::generator::testing
