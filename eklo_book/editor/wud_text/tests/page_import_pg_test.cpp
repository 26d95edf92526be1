/*
 * Runs the shared import checks against PostgreSQL, with a PgShelf built anew in each test and a
 * skip when no test server is available.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/wud_text/tests/page_import_checks.h"

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

struct PgShelf {
    fx::PgTestSchema schema;
    fx::ImportShelf shelf;
    PgShelf() {
        // Without a server connect stays an empty function, so a test has to look at schema.ok()
        // before it hands the shelf to a check.
        if (!schema.ok()) return;
        shelf.connect = [this] { return schema.connect(); };
        shelf.config = schema.config();
        fx::fill_import_shelf(shelf, schema.schema());
    }
};

} // namespace

TEST(PageImportPg, BatchWithLinksAndHeadings) {
    PgShelf s;
    if (!s.schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_batch_is_written_with_links_and_headings(s.shelf);
}

TEST(PageImportPg, FailureOnTheLastPageKeepsEveryPage) {
    PgShelf s;
    if (!s.schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_failure_on_the_last_page_keeps_every_page(s.shelf);
}

TEST(PageImportPg, UncaptionedBoardsAreLinkedToTheirHeadings) {
    PgShelf s;
    if (!s.schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_uncaptioned_boards_are_linked_to_their_headings(s.shelf);
}
