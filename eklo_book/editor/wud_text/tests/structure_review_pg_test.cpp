/*
 * Runs the shared review checks on PostgreSQL, each over a newly filled shelf, and skips them when
 * no server answers.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/wud_text/tests/structure_review_checks.h"

#include <gtest/gtest.h>

namespace fx = eklo::book::testing;

namespace {

// The connect function holds this, so an object must stay where it was built. The shelf is
// declared after the schema and so is destroyed before it.
struct PgShelf {
    fx::PgTestSchema schema;
    fx::TemporaryDataHome home;
    fx::ReviewShelf shelf;
    PgShelf() {
        // Leaves the shelf unfilled, so a test must look at schema.ok() before using it.
        if (!schema.ok()) return;
        shelf.database.connect = [this] { return schema.connect(); };
        shelf.database.config = schema.config();
        shelf.settings_file = home.path("book_editor_config.json");
        fx::fill_review_shelf(shelf, schema.schema());
    }
};

} // namespace

TEST(StructureReviewPg, FramesAreLoadedAndBadBoxesRefused) {
    PgShelf s;
    if (!s.schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_frames_are_loaded_and_bad_boxes_refused(s.shelf);
}

TEST(StructureReviewPg, RelationSchemeIsSavedAndAStaleReviewRefused) {
    PgShelf s;
    if (!s.schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_relation_scheme_is_saved_and_a_stale_review_refused(s.shelf);
}

TEST(StructureReviewPg, TextsAndRelationsAreCommittedTogether) {
    PgShelf s;
    if (!s.schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_texts_and_relations_are_committed_together(s.shelf);
}
