#pragma once
// The connection map over a small book, run alike on a SQLite file and a PostgreSQL schema.
#include "eklo_book/db/tests/db_test_support.h"

namespace eklo::book::testing {

void check_connection_map(const ShelfAccess &shelf, const QString &schema);
// The groups and proposals the problem editor reads; the second on an empty book file.
void check_editor_groups(const ShelfAccess &shelf, const QString &schema);
void check_editor_groups_need_the_current_schema(const ShelfAccess &shelf);

} // namespace eklo::book::testing
