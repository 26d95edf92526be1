// The recognition context's book look-ups on a PostgreSQL schema.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/tests/recognition_context_checks.h"

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

// Pairs a test schema with the shelf the shared checks expect. The schema is declared first, so it
// is ready when the constructor body reads its configuration and outlives the shelf.
struct PgShelf {
    fx::PgTestSchema schema;
    fx::ContextShelf shelf;
    bool ok() const { return schema.ok(); }
    PgShelf() {
        // Leaves the shelf unconnected when there is no server; each test checks ok() and skips
        // before touching it.
        if (!schema.ok()) return;
        shelf.connect = [this] { return schema.connect(); };
        shelf.config = schema.config();
    }
};

} // namespace

TEST(RecognitionContextLookupsPg, Variant0) {
    PgShelf s;
    if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_variant0_lookups(s.shelf);
}

TEST(RecognitionContextLookupsPg, LinkedTask) {
    PgShelf s;
    if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_linked_task_lookups(s.shelf);
}

TEST(RecognitionContextLookupsPg, SlotTextAndFailures) {
    PgShelf s;
    if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_slot_text_and_failures(s.shelf);
}
