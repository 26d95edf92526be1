/*
 * Runs the shared audit source check in a PostgreSQL test schema, and skips it when that schema is
 * not available.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/recognition/tests/static_sgf_audit_checks.h"

#include <gtest/gtest.h>

namespace fx = eklo::book::testing;

TEST(StaticSgfAuditPg, SourcesAreTheTaskPlacementsOfTheRange) {
    fx::PgTestSchema schema;
    if (!schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_static_audit_sources([&] { return schema.connect(); }, schema.schema(), schema.config());
}
