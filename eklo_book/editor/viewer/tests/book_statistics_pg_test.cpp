/*
 * Runs the shared statistics checks against a PostgreSQL test server, and skips them when none is
 * available.
 */
#include "eklo_book/editor/viewer/tests/book_statistics_checks.h"

#include <gtest/gtest.h>

TEST(BookStatisticsPg, CountsAndFrameDetailsOnPostgresql) {
    eklo::book::testing::PgTestShelf shelf;
    if (!shelf.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    eklo::book::testing::check_statistics_queries(shelf.shelf, shelf.schema.schema());
}
