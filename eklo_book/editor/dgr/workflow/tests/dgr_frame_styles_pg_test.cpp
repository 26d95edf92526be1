// The frame-style commands read a PostgreSQL book and write nothing to it.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/dgr/workflow/tests/frame_styles_checks.h"
#include "eklo_book/editor/profiles/tests/placement_shelf.h"

#include <gtest/gtest.h>

namespace fx = eklo::book::testing;

// Runs the write-nothing check shared with the SQLite tests against a PostgreSQL test schema. The
// shelf is filled before its profile is activated, so planning finds the finished book; without a
// server the test is skipped, not failed.
TEST(FrameStylesPg, PlanningWritesNothing) {
    fx::PgTestSchema schema;
    if (!schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::TemporaryDataHome home;
    fx::fill_placement_shelf(schema.connect(), schema.schema());
    fx::activate_profile(home, schema.config());
    fx::check_frame_planning_writes_nothing([&] { return schema.connect(); }, schema.schema(),
                                            home.path("editor/book_editor_config.json"));
}
