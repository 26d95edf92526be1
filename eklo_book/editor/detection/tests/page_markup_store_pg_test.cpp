/*
 * Runs the shared markup store checks against a PostgreSQL test schema, plus one check with a
 * schema name that is no identifier. Each test builds its own PgShelf, skips itself when the
 * schema could not be set up, and otherwise passes the shelf on. The shelf also activates a
 * database profile, which is how a store that is given no connection reaches the schema.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/detection/page_markup_store.h"
#include "eklo_book/editor/detection/tests/page_markup_store_checks.h"
#include "eklo_book/editor/detection/tests/page_markup_store_test_peer.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

struct PgShelf {
    fx::PgTestSchema schema;
    fx::TemporaryDataHome home;
    fx::MarkupShelf shelf;
    bool ok() const { return schema.ok(); }
    // Without a schema the constructor stops early and leaves the shelf with an empty connect
    // function and book id 0, so ok() must be asked first. The lambda holds this, so a PgShelf
    // must stay where it was built.
    PgShelf() {
        if (!schema.ok()) return;
        shelf = fx::make_markup_shelf([this] { return schema.connect(); }, schema.schema());
        fx::activate_profile(home, schema.config());
    }
};

} // namespace

TEST(PageMarkupStorePg, ReplacesPages) {
    PgShelf s;
    if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_replace_keeps_diagrams_of_covered_links(s.shelf);
}

TEST(PageMarkupStorePg, AReplacedPageKeepsTheRangesOfItsKeptDiagrams) {
    PgShelf s;
    if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_replace_keeps_reviewed_ranges(s.shelf);
}

TEST(BookPageStructurePg, MissingPagesAboveTheHighestAndTheTitle) {
    PgShelf s;
    if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_book_structure(s.shelf);
}

TEST(BookPageStructurePg, TheLegacyScaffoldIsRefused) {
    PgShelf s;
    if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_legacy_scaffold_refused(s.shelf);
}

TEST(PageMarkupStorePg, AFailedStatementLeavesThePage) {
    PgShelf s;
    if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_failed_attempt_leaves_the_page(s.shelf);
}

TEST(PageMarkupStorePg, DeletesRangesAndClearsPages) {
    PgShelf s;
    if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_range_delete_and_page_clearing(s.shelf);
}

TEST(PageMarkupStorePg, ASchemaNameThatIsNoIdentifierWritesNothing) {
    PgShelf s;
    if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    DatabaseConfig config = s.schema.config();
    config.pg_schema = QStringLiteral("books; DROP TABLE x");
    fx::activate_profile(s.home, config);
    EXPECT_EQ(PageMarkupStoreTestPeer(PageMarkupStore(s.shelf.book_id, 1.0))
                  .save_page_diagrams_replace(1, {QRectF(0, 0, 100, 100)}),
              std::nullopt);
    // The range delete reports the bad name by throwing, where the page replace above returns
    // nullopt.
    EXPECT_ANY_THROW(PageMarkupStoreTestPeer(PageMarkupStore(s.shelf.book_id, 1.0)).delete_diagram_markup_range(1, 2));
}
