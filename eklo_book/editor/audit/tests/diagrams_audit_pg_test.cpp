/*
 * Runs the shared gathering check against a PostgreSQL test schema and is skipped when no test
 * server is available.
 */
#include "eklo_book/editor/audit/tests/audit_gathering_check.h"

#include <gtest/gtest.h>

namespace fx = eklo::book::testing;

TEST(DiagramsAuditPg, GathersTheBookFromTheDatabase) {
    fx::PgTestShelf shelf;
    if (!shelf.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::TemporaryDataHome home;
    fx::check_audit_gathering(home, shelf.shelf, shelf.schema.schema());
}
