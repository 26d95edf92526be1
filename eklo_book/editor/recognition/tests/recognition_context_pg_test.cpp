// The recognition context's book look-ups on a PostgreSQL schema.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/recognition/tests/recognition_context_checks.h"

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

// Runs the shared look-up checks on a PostgreSQL shelf, a separate PgTestShelf for each test. The
// checks live in fx helpers that the SQLite tests call too, so both databases must give the same
// answers. Without a server the tests skip.
TEST(RecognitionContextLookupsPg, Variant0) {
    fx::PgTestShelf s;
    if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_variant0_lookups(s.shelf);
}

TEST(RecognitionContextLookupsPg, LinkedTask) {
    fx::PgTestShelf s;
    if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_linked_task_lookups(s.shelf);
}

TEST(RecognitionContextLookupsPg, SlotTextAndFailures) {
    fx::PgTestShelf s;
    if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_slot_text_and_failures(s.shelf);
}
