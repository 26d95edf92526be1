/*
 * Runs the shared style batch checks on a PostgreSQL schema, each on a newly filled one.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/profiles/tests/diagram_style_batch_checks.h"

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

// GTEST_SKIP returns from this function, so no check runs without a server. The lambda refers to
// the local schema, which outlives the check call.
void on_postgresql(void (*check)(const std::function<ConnectionPtr()> &, const QString &, const QString &)) {
    fx::PgTestSchema schema;
    if (!schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::TemporaryDataHome home;
    fx::activate_profile(home, schema.config());
    ConnectionPtr c = schema.connect();
    fx::fill_style_batch_shelf(c, schema.schema());
    c->close();
    check([&] { return schema.connect(); }, schema.schema(), home.path("editor"));
}

TEST(DiagramStyleBatchPg, PreviewsAndApplies) { on_postgresql(&fx::check_style_batch); }
TEST(DiagramStyleBatchPg, RefusesAStalePreview) { on_postgresql(&fx::check_style_batch_refusal); }

} // namespace
