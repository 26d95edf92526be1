/*
 * Runs the shared series checks on a PostgreSQL schema, skipping them when no server answers.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/dgr/planning/tests/structured_series_checks.h"

#include <gtest/gtest.h>

namespace fx = eklo::book::testing;

namespace {

struct PgSeries {
    // Declared before `shelf`, whose initializers read it. The connect lambda keeps `this`, so the
    // object must outlive copies of the shelf.
    fx::PgTestSchema schema;
    fx::SeriesShelf shelf{[this] { return schema.connect(); }, schema.config(), schema.schema()};
};

} // namespace

TEST(StructuredSeriesPg, TargetsAndPlan) {
    PgSeries p;
    if (!p.schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_series_targets_and_plan(p.shelf);
}

TEST(StructuredSeriesPg, Import) {
    PgSeries p;
    if (!p.schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_series_import(p.shelf);
}
