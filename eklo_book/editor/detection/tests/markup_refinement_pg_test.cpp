/*
 * Runs four shared refinement checks against a PostgreSQL server. Each test builds a PgRefinement
 * of its own, which fills a shelf in the test schema, and hands that shelf to one check. Without a
 * server the tests are skipped, not failed.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/detection/tests/markup_refinement_checks.h"

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

// The connect lambda holds this, so the object has to stay where it was built and must not be
// copied or moved.
struct PgRefinement {
    fx::PgTestSchema schema;
    fx::RefinementShelf shelf;
    bool ok() const { return schema.ok(); }
    PgRefinement() {
        // Returns with the shelf unfilled, so a test must ask ok() before it touches the shelf.
        if (!schema.ok()) return;
        shelf.connect = [this] { return schema.connect(); };
        shelf.config = schema.config();
        fx::fill_refinement_shelf(shelf);
    }
};

} // namespace

#define PG_REFINEMENT_TEST(name, check)                                                                                \
    TEST(MarkupRefinementPg, name) {                                                                                   \
        PgRefinement s;                                                                                                \
        if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";                                                      \
        fx::check(s.shelf);                                                                                            \
    }

PG_REFINEMENT_TEST(PagesAndRows, check_pages_and_rows)
PG_REFINEMENT_TEST(ApplyIsOptimisticAndUndone, check_apply_is_optimistic_and_undone)
PG_REFINEMENT_TEST(NewBoxesSplitsAndUndo, check_new_boxes_splits_and_undo)
PG_REFINEMENT_TEST(DeleteAndUndo, check_delete_and_undo)
