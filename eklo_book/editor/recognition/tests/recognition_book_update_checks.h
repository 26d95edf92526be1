#pragma once
// The book update of recognised diagrams, checked the same way on a SQLite file and a PostgreSQL schema.
#include "eklo_book/db/tests/db_test_support.h"

namespace eklo::book::testing {

using RecognitionShelf = ShelfAccess;

void check_answers_tasks_and_shared_rows(const RecognitionShelf &shelf);
void check_a_failing_pair_writes_nothing(const RecognitionShelf &shelf);
void check_a_failing_toc_lookup_is_harmless(const RecognitionShelf &shelf);
void check_odd_task_pages_pair_with_even_answer_pages(const RecognitionShelf &shelf);
void check_a_row_of_another_book_is_refused(const RecognitionShelf &shelf);

} // namespace eklo::book::testing
