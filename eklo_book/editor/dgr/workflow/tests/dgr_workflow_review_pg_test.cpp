// Analysis, planning and previews of the workflow window read a PostgreSQL book and write nothing.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/dgr/workflow/tests/dgr_workflow_review_checks.h"
#include "eklo_book/editor/profiles/tests/placement_shelf.h"

#include <gtest/gtest.h>

namespace fx = eklo::book::testing;

TEST(WorkflowReviewPg, AnalysisPlanningAndPreviewsWriteNothing) {
    fx::PgTestSchema schema;
    if (!schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::TemporaryDataHome home;
    fx::fill_placement_shelf(schema.connect(), schema.schema());
    fx::activate_profile(home, schema.config());
    fx::check_review_writes_nothing([&] { return schema.connect(); }, schema.schema(), home.path());
}
