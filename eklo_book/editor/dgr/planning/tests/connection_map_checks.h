#pragma once
// The connection map over a small book, run alike on a SQLite file and a PostgreSQL schema.
#include "eklo_book/db/tests/db_test_support.h"

namespace eklo::book::testing {

void check_connection_map(const ShelfAccess &shelf, const QString &schema);

} // namespace eklo::book::testing
