/*
 * Runs the shared recognition update checks on a PostgreSQL test schema, a new one set up per
 * test, and skips them when no server can be used.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/tests/recognition_book_update_checks.h"

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

struct PgShelf {
    fx::PgTestSchema schema;
    fx::RecognitionShelf shelf;
    bool ok() const { return schema.ok(); }
    PgShelf() {
        // Without a server the shelf keeps no connect function, so a test must ask ok() before it
        // uses the shelf.
        if (!schema.ok()) return;
        // Captures this, so the object must stay where it was built; a copy would still connect
        // through the first one's schema.
        shelf.connect = [this] { return schema.connect(); };
        shelf.config = schema.config();
    }
};

} // namespace

TEST(RecognitionBookUpdatePg, AnswersTasksAndSharedRows) {
    PgShelf s;
    if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_answers_tasks_and_shared_rows(s.shelf);
}

TEST(RecognitionBookUpdatePg, AFailingPairWritesNothing) {
    PgShelf s;
    if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_a_failing_pair_writes_nothing(s.shelf);
}

TEST(RecognitionBookUpdatePg, AFailingTocLookUpIsHarmless) {
    PgShelf s;
    if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_a_failing_toc_lookup_is_harmless(s.shelf);
}
