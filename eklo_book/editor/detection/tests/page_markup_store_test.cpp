#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/detection/diagram_scan_status.h"
#include "eklo_book/editor/detection/page_markup_store.h"
#include "eklo_book/editor/detection/tests/page_markup_store_checks.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_core/errors.h"

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

struct SqliteShelf {
    fx::TemporaryDataHome home;
    QString path = home.path("shelf.sqlite");
    fx::MarkupShelf shelf;
    SqliteShelf() {
        Connection::open_sqlite(path, {.create = true})->close();
        shelf = fx::make_markup_shelf([this] { return Connection::open_sqlite(path); }, QString());
        fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
    }
};

} // namespace

TEST(PageMarkupStore, ReplacesPagesOnSqlite) {
    SqliteShelf s;
    fx::check_replace_keeps_diagrams_of_covered_links(s.shelf);
}

TEST(PageMarkupStore, AReplacedPageKeepsTheRangesOfItsKeptDiagramsOnSqlite) {
    SqliteShelf s;
    fx::check_replace_keeps_reviewed_ranges(s.shelf);
}

TEST(BookPageStructure, MissingPagesAboveTheHighestAndTheTitleOnSqlite) {
    SqliteShelf s;
    fx::check_book_structure(s.shelf);
}

TEST(PageMarkupStore, AFailedStatementLeavesThePageOnSqlite) {
    SqliteShelf s;
    fx::check_failed_attempt_leaves_the_page(s.shelf);
}

TEST(PageMarkupStore, DeletesRangesAndClearsPagesOnSqlite) {
    SqliteShelf s;
    fx::check_range_delete_and_page_clearing(s.shelf);
}

TEST(PageMarkupStore, ASecondWriterIsWaitedForAndRetried) {
    SqliteShelf s;
    ConnectionPtr other = Connection::open_sqlite(s.path);
    other->run("BEGIN IMMEDIATE");
    std::vector<double> waits;
    MarkupStoreOptions options;
    options.sqlite_busy_timeout_ms = 20;
    options.wait = [&](double seconds) { waits.push_back(seconds); };
    // Held throughout: five attempts, four growing waits, nothing written.
    EXPECT_EQ(PageMarkupStore(s.shelf.book_id, 1.0, options)._save_page_diagrams_replace(2, {QRectF(0, 0, 100, 100)}),
              std::nullopt);
    EXPECT_EQ(waits, (std::vector<double>{0.1, 0.2, 0.4, 0.8}));
    // Released during the first wait: the retry writes.
    waits.clear();
    options.wait = [&](double seconds) {
        waits.push_back(seconds);
        if (waits.size() == 1) other->run("ROLLBACK");
    };
    EXPECT_EQ(PageMarkupStore(s.shelf.book_id, 1.0, options)._save_page_diagrams_replace(2, {QRectF(0, 0, 100, 100)}),
              true);
    EXPECT_EQ(waits, (std::vector<double>{0.1}));
    // The range delete retries a lock too, then passes the error on.
    other->run("BEGIN IMMEDIATE");
    waits.clear();
    options.wait = [&](double seconds) { waits.push_back(seconds); };
    EXPECT_THROW(PageMarkupStore(s.shelf.book_id, 1.0, options)._delete_diagram_markup_range(1, 3),
                 eklo::core::DatabaseError);
    EXPECT_EQ(waits.size(), 2u);
    EXPECT_NEAR(waits[1], 0.225, 1e-9);
    other->run("ROLLBACK");
    other->close();
}

TEST(PageMarkupStore, LegacyLayoutKeepsItsRowsAndCounts) {
    fx::TemporaryDataHome home;
    const QString path = home.path("old.sqlite");
    ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
    create_legacy_bookshelf_schema(c);
    c->run("INSERT INTO Book_Pages (Book_ID, N_Page, Num_Dias) VALUES (4, 2, 7)");
    c->commit();
    fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
    PageMarkupStore store(4, 2.0);
    ASSERT_TRUE(store._save_page_diagrams_replace(2, {QRectF(20, 20, 200, 200), QRectF(300, 20, 200, 200)}));
    const auto rows = c->execute(
                           "SELECT N_Position, Dia_ID, N_Var, X0, Y0, X1, Y1 FROM Book_Pages_Dias ORDER BY N_Position")
                          .fetchall();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[1][1].isNull());
    EXPECT_EQ(rows[1][3].toInt(), 150);
    EXPECT_EQ(c->execute("SELECT Num_Dias FROM Book_Pages WHERE N_Page = 2").fetchone().value()[0].toInt(), 2);
    ASSERT_TRUE(store._save_page_diagrams_replace(2, {}));
    EXPECT_EQ(c->execute("SELECT COUNT(*) FROM Book_Pages_Dias").fetchone().value()[0].toInt(), 0);
    EXPECT_EQ(c->execute("SELECT Num_Dias FROM Book_Pages WHERE N_Page = 2").fetchone().value()[0].toInt(), 0);
    Cursor cursor = c->cursor();
    EXPECT_FALSE(has_new_schema(cursor, std::nullopt));
    // Emptying a page records the scan on the legacy layout too.
    EXPECT_TRUE(store._clear_page_diagrams(2));
    EXPECT_EQ(c->execute("SELECT frame_count FROM book_page_diagram_scans WHERE book_id = 4 AND page_number = 2")
                  .fetchone()
                  .value()[0]
                  .toInt(),
              0);
    c->close();
}

TEST(PageMarkupStore, ScanRecordsAndOverlapScores) {
    fx::TemporaryDataHome home;
    ConnectionPtr c = Connection::open_sqlite(home.path("scan.sqlite"), {.create = true});
    Cursor cursor = c->cursor();
    EXPECT_THROW(record_page_scan(cursor, QString(), 1, 2, -1), eklo::core::ValueError);
    EXPECT_FALSE(c->execute("SELECT 1 FROM sqlite_master WHERE name = 'book_page_diagram_scans'").fetchone());
    record_page_scan(cursor, QString(), 1, 2, 3);
    record_page_scan(cursor, QString(), 1, 2, 5);
    c->commit();
    EXPECT_EQ(
        c->execute("SELECT COUNT(*), MAX(frame_count) FROM book_page_diagram_scans").fetchone().value()[1].toInt(), 5);
    EXPECT_THROW(record_page_scan(cursor, QStringLiteral("x; DROP TABLE y"), 1, 2, 3), eklo::core::ValueError);
    c->close();

    EXPECT_DOUBLE_EQ(bbox_overlap_score({0, 0, 10, 10}, {5, 0, 15, 10}), 50.0 / 150.0);
    EXPECT_DOUBLE_EQ(bbox_overlap_score({0, 0, 10, 10}, {10, 0, 20, 10}), 0.0);
    EXPECT_EQ(stored_box(QRectF(25, 27, 2, 2), 0.0), (StoredBox{25, 27, 27, 29}));
}
