// The page-text write from annotated markup on the PostgreSQL test server.
#include "eklo_book/generator/testing/book_pages_update_checks.h"

#include <gtest/gtest.h>

namespace {

struct PgShelf : ::testing::Test {
    eklo::book::testing::PgTestShelf pg;
    void SetUp() override {
        // GTEST_SKIP in SetUp also keeps the test body from running, so pg.shelf is used only
        // after pg.ok() has held; on a machine without the server these tests are reported as
        // skipped, not failed.
        if (!pg.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    }
};

using namespace eklo::book::generator::testing;

TEST_F(PgShelf, PagesAreCreatedOrUpdatedAndCounted) { check_pages_are_created_or_updated_and_counted(pg.shelf); }
TEST_F(PgShelf, ContentsAreReplacedOrSkippedByFoldedTitle) {
    check_contents_are_replaced_or_skipped_by_folded_title(pg.shelf);
}
TEST_F(PgShelf, AFailureRollsBackTheWholeWrite) { check_a_failure_rolls_back_the_whole_write(pg.shelf); }

} // namespace
