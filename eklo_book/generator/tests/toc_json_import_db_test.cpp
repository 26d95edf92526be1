/*
 * Runs the shared contents import checks on a PostgreSQL test server and adds one test for
 * behaviour that needs two live server sessions. The fixture supplies the shelf and skips the
 * tests when no server is available. The extra test watches one connection's advisory lock and
 * uncommitted rows from another, first inside an outer transaction and then after it has ended.
 */
#include "eklo_book/generator/tests/toc_json_checks.h"

#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/text/page_text_save.h"
#include "eklo_core/testing/qt_printers.h"

using namespace eklo::book;
using namespace eklo::book::generator::toc_json;
using namespace eklo::book::generator::toc_json::testing;

namespace {

struct PgShelf : ::testing::Test {
    eklo::book::testing::PgTestShelf pg;
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the bodies may use pg.shelf
        // without checking it.
        if (!pg.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    }
};

TEST_F(PgShelf, InsertFoldsCaseAndCreatesOnce) { check_insert_folds_case_and_creates_once(pg.shelf); }
TEST_F(PgShelf, InsertRollsBackWhole) { check_insert_rolls_back_whole(pg.shelf); }
TEST_F(PgShelf, TextPages) { check_text_pages(pg.shelf); }
TEST_F(PgShelf, TextPagesRollBackWhole) { check_text_pages_roll_back_whole(pg.shelf); }
TEST_F(PgShelf, ModifiedTextHeadings) { check_modified_text_headings(pg.shelf); }
TEST_F(PgShelf, MissingTables) { check_missing_tables(pg.shelf); }

// Both writes hold the book's page-writers lock (a problem-book rebuild cannot store over them)
// inside the caller's transaction and mark the book as changed; a second connection sees nothing
// before the commit.
TEST_F(PgShelf, WritesHoldTheBooksLockAndMarkTheBook) {
    fill_shelf(pg.shelf);
    ConnectionPtr c = pg.shelf.connect();
    // An old date makes the last check meaningful: updated_at can be within the past hour only if
    // the writes below changed it.
    c->execute(QStringLiteral("UPDATE %1 SET updated_at = '2000-01-01'").arg(shelf_table(pg.shelf, "books")));
    c->commit();
    ConnectionPtr other = pg.shelf.connect();
    // The server process id of the writing connection lets the other connection look up locks held
    // by exactly that session.
    const int pid = eklo::book::testing::backend_pid(*c);
    c->rollback();
    const auto held = [&] {
        return eklo::book::testing::holds_advisory_lock(*other, pid, PAGE_WRITERS_LOCK_NAMESPACE, 5);
    };
    {
        // Both writes must join this transaction. If either committed by itself, the lock would be
        // gone and the rows visible before the block ends.
        Transaction outer(c);
        EXPECT_EQ(insert_toc_json_candidates(c, pg.shelf.config, 5, {entry(20, 1, "Новая")}), (InsertCounts{1, 0}));
        EXPECT_EQ(
            write_toc_json_text_pages(c, pg.shelf.config, 5, {entry(20, 1, "Новая", "ru", 9)}, std::nullopt).pages, 1);
        EXPECT_TRUE(held());
        // Counted on the second connection on purpose: count_rows rolls back, which on c would
        // throw away the pending writes.
        EXPECT_EQ(
            count_rows(other, QStringLiteral("SELECT count(*) FROM %1").arg(shelf_table(pg.shelf, "book_contents"))),
            1);
        EXPECT_EQ(page_text(pg.shelf, 9, "ru"), "<none>");
    }
    // Leaving the block commits and ends the transaction, and the lock goes with it.
    EXPECT_FALSE(held());
    EXPECT_EQ(page_text(pg.shelf, 9, "ru"), "# Содержание\n\n- Новая pg20\n");
    EXPECT_EQ(count_rows(other, QStringLiteral("SELECT count(*) FROM %1 WHERE updated_at > now() - interval '1 hour'")
                                    .arg(shelf_table(pg.shelf, "books"))),
              1);
    other->close();
    c->close();
}

} // namespace
