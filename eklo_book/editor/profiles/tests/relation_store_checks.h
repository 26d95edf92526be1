#pragma once
// The relation store's checks, run alike on a SQLite file and a PostgreSQL schema.
#include "eklo_book/db/tests/db_test_support.h"

#include <QString>

namespace eklo::book::testing {

// Book 5 with pages 5 to 8 and one frame on each (links 51 to 54 at position 1, box 10 20 110 120),
// book 6 with page 5 and frame 61; commits.
void fill_relation_shelf(const ConnectionPtr &connection, const QString &schema);

void check_relation_store(const ShelfAccess &shelf, const QString &schema);

} // namespace eklo::book::testing
