// The book database adapter on the PostgreSQL test server: the same checks as on SQLite, and the
// books schema taken from the profile.
#include "eklo_book/data/tests/bookshelf_fixture.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_problems/input_window/db_adapter.h"
#include "eklo_problems/input_window/tests/db_adapter_checks.h"

#include <gtest/gtest.h>

using namespace eklo::problems::input_window;
namespace bt = eklo::book::testing;

namespace {
// Without a server the constructor returns early and leaves `c` and `ids` unfilled, so REQUIRE_PG
// has to come before any use of them. `shelf` is declared first and therefore outlives the
// connection held in `c`.
struct PgShelf {
    bt::PgTestShelf shelf;
    eklo::book::ConnectionPtr c;
    bt::FixtureIds ids;
    PgShelf() {
        if (!shelf.ok()) return;
        c = shelf.shelf.connect();
        ids = bt::make_current_bookshelf(c, {.schema = shelf.schema.schema()});
    }
};
// Has to be a macro: GTEST_SKIP returns from the function it is written in, so inside a helper it
// would leave only the helper and the test would run on.
#define REQUIRE_PG(s)                                                                                                  \
    if (!(s).shelf.ok()) GTEST_SKIP() << "no PostgreSQL test server"
} // namespace

TEST(DatabaseAdapterPostgres, DiagramRecords) {
    PgShelf s;
    REQUIRE_PG(s);
    eklo::problems::input_window::testing::check_diagram_records(s.c, s.shelf.schema.schema(), s.ids);
}

TEST(DatabaseAdapterPostgres, SlotReads) {
    PgShelf s;
    REQUIRE_PG(s);
    eklo::problems::input_window::testing::check_slot_reads(s.c, s.shelf.schema.schema(), s.ids);
}

TEST(DatabaseAdapterPostgres, NextFreePosition) {
    PgShelf s;
    REQUIRE_PG(s);
    eklo::problems::input_window::testing::check_next_free_position(s.c, s.shelf.schema.schema(), s.ids);
}

TEST(DatabaseAdapterPostgres, LinkRepointing) {
    PgShelf s;
    REQUIRE_PG(s);
    eklo::problems::input_window::testing::check_link_repointing(s.c, s.shelf.schema.schema(), s.ids);
}

TEST(DatabaseAdapterPostgres, SlotListAndVariantChange) {
    PgShelf s;
    REQUIRE_PG(s);
    eklo::problems::input_window::testing::check_slot_list_and_variant_change(s.c, s.shelf.schema.schema(), s.ids);
}

// Both adapters share one connection to a server that does hold the book tables. Only the schema
// named in the constructor counts, so the second adapter must report an unsupported layout and
// have no repository, without throwing while it is built.
TEST(DatabaseAdapterPostgres, BookTablesOfAnotherSchemaCountAsUnsupported) {
    PgShelf s;
    REQUIRE_PG(s);
    DatabaseAdapter here(s.c, s.shelf.schema.schema());
    EXPECT_TRUE(here.is_postgresql);
    EXPECT_TRUE(here.is_new_schema);
    EXPECT_EQ(here.schema, s.shelf.schema.schema());
    DatabaseAdapter elsewhere(s.c, "no_books_here");
    EXPECT_FALSE(elsewhere.is_new_schema);
    EXPECT_FALSE(elsewhere.repository);
    EXPECT_FALSE(s.c->in_transaction()) << "detection leaves no transaction open";
}
