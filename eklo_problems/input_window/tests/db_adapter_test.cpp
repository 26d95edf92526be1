// The book database adapter on SQLite files: the current layout in either letter case, the older
// capitalised layout refused.
#include "eklo_book/data/tests/bookshelf_fixture.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_core/errors.h"
#include "eklo_problems/input_window/db_adapter.h"
#include "eklo_problems/input_window/tests/db_adapter_checks.h"

#include <gtest/gtest.h>

using namespace eklo::problems::input_window;
namespace bt = eklo::book::testing;

namespace {
// The initialisers run in declaration order and each uses the one before: the file, a connection
// to it, then the fixture written through that connection. Reordering the members would use one
// before it exists.
struct SqliteShelf {
    bt::SqliteTestShelf shelf;
    eklo::book::ConnectionPtr c = shelf.shelf.connect();
    bt::FixtureIds ids = bt::make_current_bookshelf(c);
};
} // namespace

TEST(DatabaseAdapterSqlite, DiagramRecords) {
    SqliteShelf s;
    eklo::problems::input_window::testing::check_diagram_records(s.c, {}, s.ids);
}

TEST(DatabaseAdapterSqlite, SlotReads) {
    SqliteShelf s;
    eklo::problems::input_window::testing::check_slot_reads(s.c, {}, s.ids);
}

TEST(DatabaseAdapterSqlite, NextFreePosition) {
    SqliteShelf s;
    eklo::problems::input_window::testing::check_next_free_position(s.c, {}, s.ids);
}

TEST(DatabaseAdapterSqlite, LinkRepointing) {
    SqliteShelf s;
    eklo::problems::input_window::testing::check_link_repointing(s.c, {}, s.ids);
}

TEST(DatabaseAdapterSqlite, SlotListAndVariantChange) {
    SqliteShelf s;
    eklo::problems::input_window::testing::check_slot_list_and_variant_change(s.c, {}, s.ids);
}

// An unsupported layout does not stop the adapter from being built; it shows in is_new_schema and
// the empty repository, and the first diagram read throws.
TEST(DatabaseAdapterSqlite, CurrentLayoutInEitherLetterCaseIsSupportedAndTheOlderOneIsNot) {
    struct Case {
        const char *name;
        std::function<void(const eklo::book::ConnectionPtr &)> make;
        bool current;
    };
    const Case cases[] = {
        // The suite's own bookshelves store the names in lower case.
        {"lower-case names", [](const auto &c) { bt::make_current_bookshelf(c); }, true},
        {"capitalised names",
         [](const auto &c) { bt::make_current_bookshelf(c, {.spelling = eklo::book::TableSpelling::Capitalised}); },
         true},
        {"older capitalised layout", [](const auto &c) { bt::make_legacy_bookshelf(c); }, false},
        {"no book tables", [](const auto &) {}, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Each case gets a file of its own, so tables made for one layout cannot be detected in
        // the next.
        bt::SqliteTestShelf shelf;
        auto c = shelf.shelf.connect();
        k.make(c);
        // Built after `make`, because the layout flags are read straight after construction and
        // must describe the finished tables.
        DatabaseAdapter db(c);
        EXPECT_FALSE(db.is_postgresql);
        EXPECT_EQ(db.is_new_schema, k.current);
        EXPECT_EQ(db.repository != nullptr, k.current);
        if (k.current) {
            // The ids are literals because `make` discards the fixture's own; in a fresh file the
            // first book has id 1.
            EXPECT_TRUE(db.get_existing_link(1, 1, 1, 1)) << "the fixture's slot is read";
            continue;
        }
        try {
            db.get_diagram(1);
            ADD_FAILURE() << "an unsupported schema was read";
        } catch (const eklo::core::RuntimeError &e) {
            EXPECT_EQ(e.message(), "Repository not initialized. Database schema not supported.");
        }
    }
}

// A schema name becomes part of the statement text, where no `?` can stand for it, so it has to be
// a plain identifier. Blank input falls back to the default name, while a dot, a quote, a leading
// digit or further SQL is refused with ValueError instead of being trimmed or quoted.
TEST(DatabaseAdapterSqlite, TheBooksSchemaIsTheProfilesElseBooksSchemaAndAlwaysAnIdentifier) {
    EXPECT_EQ(books_schema_of(""), "books_schema");
    EXPECT_EQ(books_schema_of("  "), "books_schema");
    EXPECT_EQ(books_schema_of("books"), "books");
    for (const char *bad : {"books; DROP TABLE x", "a.b", "1books", "\"books\""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(books_schema_of(bad), eklo::core::ValueError);
    }
}

// Unlike get_diagram, this count also works where is_new_schema is false and there is no
// repository. The result is again the rows plus one: two on page 1 give 3, one on page 2 gives 2,
// and an unknown page or book gives 1.
TEST(DatabaseAdapterSqlite, NextFreePositionOnAnOlderFileCountsItsPageRows) {
    bt::SqliteTestShelf shelf;
    auto c = shelf.shelf.connect();
    const bt::FixtureIds ids = bt::make_legacy_bookshelf(c);
    DatabaseAdapter db(c);
    ASSERT_FALSE(db.is_new_schema);
    EXPECT_EQ(db.next_free_position(ids.book_en, 1), 3);
    EXPECT_EQ(db.next_free_position(ids.book_en, 2), 2);
    EXPECT_EQ(db.next_free_position(ids.book_en, 5), 1);
    EXPECT_EQ(db.next_free_position(ids.book_en + 100, 1), 1);
}
