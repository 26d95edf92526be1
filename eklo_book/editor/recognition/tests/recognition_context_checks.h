#pragma once
// The book look-ups of the recognition context (variant 0, linked task, slot text), checked the
// same way on a SQLite file and a PostgreSQL schema.
#include "eklo_book/db/tests/db_test_support.h"

namespace eklo::book::testing {

using ContextShelf = ShelfAccess;

// The book the checks use (see the .cpp) and a context host over it.
qint64 fill_context_book(const ContextShelf &shelf);

void check_variant0_lookups(const ContextShelf &shelf);
void check_linked_task_lookups(const ContextShelf &shelf);
void check_slot_text_and_failures(const ContextShelf &shelf);

} // namespace eklo::book::testing
