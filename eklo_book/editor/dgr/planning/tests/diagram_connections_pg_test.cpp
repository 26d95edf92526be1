#include "eklo_book/editor/dgr/planning/tests/connection_map_checks.h"

#include <gtest/gtest.h>

TEST(ConnectionMapBookPg, SavedGroupsReadBackOnPostgresql) {
    eklo::book::testing::PgTestShelf shelf;
    if (!shelf.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    eklo::book::testing::check_connection_map(shelf.shelf, shelf.schema.schema());
}
