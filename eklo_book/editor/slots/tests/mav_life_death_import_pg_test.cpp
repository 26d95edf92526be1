/*
 * Runs the shared life-and-death import checks on a PostgreSQL schema. Each test creates its own
 * PgTestShelf and asks ok() before touching pg.shelf, so without a test server it is skipped.
 */
#include "eklo_book/editor/slots/tests/mav_life_death_import_checks.h"

#include <gtest/gtest.h>

namespace fx = eklo::book::testing;

TEST(MavLifeDeathImportPg, Twice) {
    fx::PgTestShelf pg;
    if (!pg.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_mav_import_twice(pg.shelf);
}

TEST(MavLifeDeathImportPg, Rollback) {
    fx::PgTestShelf pg;
    if (!pg.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_mav_import_rolls_back(pg.shelf);
}

TEST(MavLifeDeathImportPg, PreviewReport) {
    fx::PgTestShelf pg;
    if (!pg.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_mav_preview_report(pg.shelf);
}
