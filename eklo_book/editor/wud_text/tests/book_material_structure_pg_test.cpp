// The material snapshot on a PostgreSQL schema of its own.
#include "eklo_book/editor/wud_text/tests/material_snapshot_checks.h"

#include <gtest/gtest.h>

TEST(MaterialSnapshotPg, ReadsTheShelfOnPostgresql) {
    eklo::book::testing::PgTestShelf shelf;
    if (!shelf.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    eklo::book::testing::check_material_snapshot(shelf.shelf, shelf.schema.schema());
}
