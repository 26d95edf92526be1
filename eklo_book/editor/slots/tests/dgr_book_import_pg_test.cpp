/*
 * Runs the shared preparation, direct import and scope checks on a PostgreSQL schema. Each test
 * builds its own PgSlots and is skipped, not failed, when pg.ok() is false.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/slots/tests/dgr_book_import_checks.h"

#include <gtest/gtest.h>

namespace fx = eklo::book::testing;

namespace {

struct PgSlots {
    // Declared before s, so it is built first and destroyed last.
    fx::PgTestShelf pg;
    fx::SlotShelf s;
    PgSlots() {
        s.connect = pg.shelf.connect;
        s.config = pg.shelf.config;
    }
};

} // namespace

TEST(DgrBookImportPg, Preparation) {
    PgSlots p;
    if (!p.pg.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_dgr_preparation(p.s);
}

TEST(DgrBookImportPg, DirectImport) {
    PgSlots p;
    if (!p.pg.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_dgr_direct_import(p.s);
}

TEST(DgrBookImportPg, Scopes) {
    PgSlots p;
    if (!p.pg.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_dgr_import_scopes(p.s);
}
