/*
 * Runs the shared markup store checks on a temporary SQLite file and adds the cases that need a
 * layout or a lock of their own. The shared checks go through SqliteShelf, which prepares the file
 * and activates a profile for it. The scaffold tests build old table layouts by hand and call
 * create_complete_book_structure inside a transaction. The remaining tests cover retries against a
 * held write lock, the legacy bookshelf layout, scan records and box arithmetic.
 */
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/detection/book_page_structure.h"
#include "eklo_book/editor/detection/diagram_scan_status.h"
#include "eklo_book/editor/detection/page_markup_store.h"
#include "eklo_book/editor/detection/tests/page_markup_store_checks.h"
#include "eklo_book/editor/detection/tests/page_markup_store_test_peer.h"
#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_core/errors.h"

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

// The members depend on their order: path is computed from home, and the constructor body uses
// both. The connect lambda holds this, so the shelf must not be copied or moved once built.
struct SqliteShelf {
    fx::TemporaryDataHome home;
    QString path = home.path("shelf.sqlite");
    fx::MarkupShelf shelf;
    SqliteShelf() {
        // Creates the file once and closes it again, because the later connections open the path
        // without asking for creation.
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

TEST(BookPageStructure, TheLegacyScaffoldIsRefusedWithoutContentsTablesOnSqlite) {
    SqliteShelf s;
    fx::check_legacy_scaffold_refused(s.shelf);
}

// The legacy scaffold on each page layout it meets: the part, its chapter, and pages 1..3 with the
// columns of that layout, the row already there kept.
TEST(BookPageStructure, TheLegacyScaffoldBuildsAPartAChapterAndEveryPage) {
    // Ends with a semicolon so that each layout can append its own page table; the whole text is
    // later split at semicolons, so no statement here may contain one inside a literal.
    const QString contents =
        "CREATE TABLE Book_Parts (Part_ID INTEGER PRIMARY KEY, Book_ID INTEGER, Part_Name TEXT, Start_Page INTEGER, "
        "Part_Text TEXT); CREATE TABLE Book_Chapters (Chapter_ID INTEGER PRIMARY KEY, Part_ID INTEGER, Chapter_Name "
        "TEXT, Start_Page INTEGER, Chapter_Text TEXT); ";
    struct Layout {
        const char *name;
        // existing is run as setup before the scaffold, while rows is a query that turns each page
        // into one string, to be compared with expected.
        QString tables, existing, rows;
        QStringList expected; // {chapter} stands for the new chapter's id
    };
    // Book 4 is scaffolded with 3 pages in each layout. Where page 2 is already there, only 1 and
    // 3 may be added: the legacy row keeps its count 7 and its text, and the new rows get count 0.
    // quote() shows an empty text as '' and a null as NULL, so the two cannot be confused. Page 1
    // of book 5 must come through untouched.
    const Layout layouts[] = {
        {"lower-case pages",
         contents + "CREATE TABLE book_pages (page_id INTEGER PRIMARY KEY, book_id INTEGER NOT NULL, page_number "
                    "INTEGER NOT NULL, UNIQUE (book_id, page_number))",
         "INSERT INTO book_pages (book_id, page_number) VALUES (4, 2), (5, 1)",
         "SELECT book_id || ':' || page_number FROM book_pages ORDER BY book_id, page_number",
         {"4:1", "4:2", "4:3", "5:1"}},
        {"legacy pages of a book",
         contents + "CREATE TABLE Book_Pages (Page_ID INTEGER PRIMARY KEY, Book_ID INTEGER, N_Page INTEGER, Num_Dias "
                    "INTEGER DEFAULT 0, Text TEXT, UNIQUE (Book_ID, N_Page))",
         "INSERT INTO Book_Pages (Book_ID, N_Page, Num_Dias, Text) VALUES (4, 2, 7, 'kept')",
         "SELECT Book_ID || ':' || N_Page || ':' || Num_Dias || ':' || quote(Text) FROM Book_Pages ORDER BY N_Page",
         {"4:1:0:''", "4:2:7:'kept'", "4:3:0:''"}},
        {"legacy pages of a chapter",
         contents + "CREATE TABLE Book_Pages (Page_ID INTEGER PRIMARY KEY, Chapter_ID INTEGER, N_Page INTEGER, "
                    "Num_Dias INTEGER DEFAULT 0, Text TEXT)",
         "",
         "SELECT Chapter_ID || ':' || N_Page || ':' || Num_Dias || ':' || quote(Text) FROM Book_Pages ORDER BY N_Page",
         {"{chapter}:1:0:''", "{chapter}:2:0:''", "{chapter}:3:0:''"}},
    };
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.name);
        fx::TemporaryDataHome home;
        ConnectionPtr c = Connection::open_sqlite(home.path("old.sqlite"), {.create = true});
        for (const QString &sql : (layout.tables + ";" + layout.existing).split(';', Qt::SkipEmptyParts))
            if (!sql.trimmed().isEmpty()) c->run(sql);
        // An earlier part of another book, so that the new ids are not simply 1.
        c->run("INSERT INTO Book_Parts (Book_ID, Part_Name) VALUES (9, 'other')");
        // Part 1 is the row inserted just above, the first in an empty table with an integer
        // primary key.
        c->run("INSERT INTO Book_Chapters (Part_ID, Chapter_Name) VALUES (1, 'other')");
        c->commit();
        std::pair<qint64, qint64> ids;
        {
            // The setup was committed first, so this transaction covers the scaffold's own writes
            // only.
            Transaction transaction(c);
            Cursor cursor = c->cursor();
            ids = create_complete_book_structure(cursor, std::nullopt, 4, 3);
            transaction.commit();
        }
        // The pair is the part id, then the chapter id. Each table held one row before, so both
        // new ids are 2.
        EXPECT_EQ(ids, std::make_pair(qint64(2), qint64(2)));
        const auto part = c->execute(
                               "SELECT Book_ID, Part_Name, Start_Page, Part_Text FROM Book_Parts WHERE Part_ID = ?",
                               {ids.first})
                              .fetchone();
        ASSERT_TRUE(part);
        EXPECT_EQ((*part)[0].toLongLong(), 4);
        EXPECT_EQ((*part)[1].toString(), "Основная часть");
        EXPECT_EQ((*part)[2].toInt(), 1);
        EXPECT_EQ((*part)[3].toString(), "Автоматически созданная структура при сканировании");
        const auto chapter =
            c->execute("SELECT Part_ID, Chapter_Name, Start_Page, Chapter_Text FROM Book_Chapters WHERE Chapter_ID = ?",
                       {ids.second})
                .fetchone();
        ASSERT_TRUE(chapter);
        // The chapter must hang on the part just created, not on part 1 of the other book.
        EXPECT_EQ((*chapter)[0].toLongLong(), ids.first);
        EXPECT_EQ((*chapter)[1].toString(), "Диаграммы");
        EXPECT_EQ((*chapter)[2].toInt(), 1);
        EXPECT_EQ((*chapter)[3].toString(), "Все диаграммы книги");
        QStringList rows;
        for (const Row &r : c->execute(layout.rows).fetchall()) rows << r[0].toString();
        QStringList expected = layout.expected;
        // The chapter id is known only after the call; with id 2 the first expected row becomes
        // 2:1:0:''.
        expected.replaceInStrings("{chapter}", QString::number(ids.second));
        // Comparing whole lists also catches a duplicate of a page that was already there, not
        // just a missing one.
        EXPECT_EQ(rows, expected);
        c->close();
    }
}

// Each case leaves out one thing the scaffold needs: the parts, the chapters, the pages, or a
// column tying a page to its owner. The exact message shows which check refused, and the table
// counts show whether anything was written before it did.
TEST(BookPageStructure, TheLegacyScaffoldNeedsItsTablesAndWritesNothingWithout) {
    struct Case {
        const char *name;
        QString tables;
        const char *message;
    };
    const QString part = "CREATE TABLE Book_Parts (Part_ID INTEGER PRIMARY KEY, Book_ID INTEGER, Part_Name TEXT, "
                         "Start_Page INTEGER, Part_Text TEXT)";
    const QString chapter = "CREATE TABLE Book_Chapters (Chapter_ID INTEGER PRIMARY KEY, Part_ID INTEGER, "
                            "Chapter_Name TEXT, Start_Page INTEGER, Chapter_Text TEXT)";
    const QString pages = "CREATE TABLE Book_Pages (Page_ID INTEGER PRIMARY KEY, Book_ID INTEGER, N_Page INTEGER)";
    const Case cases[] = {
        {"no parts", chapter + ";" + pages, "No Book_Parts table found for the book structure"},
        {"no chapters", part + ";" + pages, "No Book_Chapters table found for the book structure"},
        {"no pages", part + ";" + chapter, "No supported book_pages/Book_Pages table found"},
        {"pages of neither a book nor a chapter",
         part + ";" + chapter + ";CREATE TABLE Book_Pages (Page_ID INTEGER PRIMARY KEY, N_Page INTEGER)",
         "The Book_Pages table has neither Book_ID nor Chapter_ID"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fx::TemporaryDataHome home;
        ConnectionPtr db = Connection::open_sqlite(home.path("old.sqlite"), {.create = true});
        for (const QString &sql : c.tables.split(';')) db->run(sql);
        db->commit();
        {
            // Never committed, and the counts below are read inside it on the same connection. A
            // part inserted before the error would therefore still be visible and counted, not
            // hidden by a rollback.
            Transaction transaction(db);
            Cursor cursor = db->cursor();
            try {
                create_complete_book_structure(cursor, std::nullopt, 4, 3);
                ADD_FAILURE() << "no error";
            } catch (const eklo::core::RuntimeError &e) {
                EXPECT_EQ(QString::fromUtf8(e.what()), c.message);
            }
            // A table that the case left out is skipped, since counting its rows would itself be
            // an error.
            for (const char *table : {"Book_Parts", "Book_Chapters", "Book_Pages"})
                if (db->execute("SELECT 1 FROM sqlite_master WHERE name = ?", {QString::fromLatin1(table)})
                        .fetchone()) {
                    EXPECT_EQ(db->execute(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(table)))
                                  .fetchone()
                                  .value()[0]
                                  .toInt(),
                              0)
                        << table;
                }
        }
        db->close();
    }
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
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without a write, so the store's attempts
    // meet a busy database.
    other->run("BEGIN IMMEDIATE");
    std::vector<double> waits;
    MarkupStoreOptions options;
    // Keeps SQLite's own waiting short, so that each attempt fails quickly and the retries of the
    // store come into play.
    options.sqlite_busy_timeout_ms = 20;
    // Records the pause asked for instead of sleeping, which keeps the test fast and lets it check
    // the exact delays.
    options.wait = [&](double seconds) { waits.push_back(seconds); };
    // Held throughout: five attempts, four growing waits, nothing written.
    EXPECT_EQ(PageMarkupStoreTestPeer(PageMarkupStore(s.shelf.book_id, 1.0, options))
                  .save_page_diagrams_replace(2, {QRectF(0, 0, 100, 100)}),
              std::nullopt);
    // The delay doubles from 0.1 each time, and no wait follows the fifth attempt because nothing
    // is tried after it.
    EXPECT_EQ(waits, (std::vector<double>{0.1, 0.2, 0.4, 0.8}));
    // Released during the first wait: the retry writes.
    waits.clear();
    options.wait = [&](double seconds) {
        waits.push_back(seconds);
        // The lock is let go from inside the callback, between the first attempt and the second,
        // so exactly one wait is recorded.
        if (waits.size() == 1) other->run("ROLLBACK");
    };
    EXPECT_EQ(PageMarkupStoreTestPeer(PageMarkupStore(s.shelf.book_id, 1.0, options))
                  .save_page_diagrams_replace(2, {QRectF(0, 0, 100, 100)}),
              true);
    EXPECT_EQ(waits, (std::vector<double>{0.1}));
    // The range delete retries a lock too, then passes the error on.
    other->run("BEGIN IMMEDIATE");
    waits.clear();
    options.wait = [&](double seconds) { waits.push_back(seconds); };
    // Unlike the page replace, which gives up with nullopt, the range delete lets the database
    // error reach the caller.
    EXPECT_THROW(
        PageMarkupStoreTestPeer(PageMarkupStore(s.shelf.book_id, 1.0, options)).delete_diagram_markup_range(1, 3),
        eklo::core::DatabaseError);
    EXPECT_EQ(waits.size(), 2u);
    // Compared with a tolerance because the delay is a floating-point value.
    EXPECT_NEAR(waits[1], 0.225, 1e-9);
    other->run("ROLLBACK");
    other->close();
}

TEST(PageMarkupStore, LegacyLayoutKeepsItsRowsAndCounts) {
    fx::TemporaryDataHome home;
    const QString path = home.path("old.sqlite");
    ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
    create_legacy_bookshelf_schema(c);
    // The count starts at 7, which matches neither later result, so the 2 and the 0 read below
    // must have been written by the store. The commit that follows lets the store's own connection
    // see the row and write.
    c->run("INSERT INTO Book_Pages (Book_ID, N_Page, Num_Dias) VALUES (4, 2, 7)");
    c->commit();
    fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
    PageMarkupStore store(4, 2.0);
    ASSERT_TRUE(PageMarkupStoreTestPeer(store).save_page_diagrams_replace(
        2, {QRectF(20, 20, 200, 200), QRectF(300, 20, 200, 200)}));
    const auto rows = c->execute(
                           "SELECT N_Position, Dia_ID, N_Var, X0, Y0, X1, Y1 FROM Book_Pages_Dias ORDER BY N_Position")
                          .fetchall();
    ASSERT_EQ(rows.size(), 2);
    // A newly marked box has no diagram yet, so its link carries a null Dia_ID.
    EXPECT_TRUE(rows[1][1].isNull());
    // The store was built with 2.0, so the left edge 300 of the second box is stored as 300 / 2 =
    // 150.
    EXPECT_EQ(rows[1][3].toInt(), 150);
    EXPECT_EQ(c->execute("SELECT Num_Dias FROM Book_Pages WHERE N_Page = 2").fetchone().value()[0].toInt(), 2);
    // An empty list is a valid replacement: it removes both links and sets the page's count to 0,
    // while the page row itself stays.
    ASSERT_TRUE(PageMarkupStoreTestPeer(store).save_page_diagrams_replace(2, {}));
    EXPECT_EQ(c->execute("SELECT COUNT(*) FROM Book_Pages_Dias").fetchone().value()[0].toInt(), 0);
    EXPECT_EQ(c->execute("SELECT Num_Dias FROM Book_Pages WHERE N_Page = 2").fetchone().value()[0].toInt(), 0);
    Cursor cursor = c->cursor();
    // Writing through the store must not turn the legacy layout into the new one.
    EXPECT_FALSE(has_new_schema(cursor, std::nullopt));
    // Emptying a page records the scan on the legacy layout too.
    EXPECT_TRUE(PageMarkupStoreTestPeer(store).clear_page_diagrams(2));
    // A row with count 0 differs from no row at all: the first says the page was scanned and holds
    // no frames. Without a row, value() would throw here.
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
    // The negative count has to be refused before any SQL runs, as the next check finds that the
    // scan table was not created.
    EXPECT_THROW(record_page_scan(cursor, QString(), 1, 2, -1), eklo::core::ValueError);
    EXPECT_FALSE(c->execute("SELECT 1 FROM sqlite_master WHERE name = 'book_page_diagram_scans'").fetchone());
    // The first valid call creates the scan table by itself; the second, for the same book and
    // page, must be accepted too.
    record_page_scan(cursor, QString(), 1, 2, 3);
    record_page_scan(cursor, QString(), 1, 2, 5);
    c->commit();
    EXPECT_EQ(
        c->execute("SELECT COUNT(*), MAX(frame_count) FROM book_page_diagram_scans").fetchone().value()[1].toInt(), 5);
    EXPECT_THROW(record_page_scan(cursor, QStringLiteral("x; DROP TABLE y"), 1, 2, 3), eklo::core::ValueError);
    c->close();

    // Intersection over union: the boxes share 5 x 10 = 50, and together they cover 100 + 100 - 50
    // = 150.
    EXPECT_DOUBLE_EQ(bbox_overlap_score({0, 0, 10, 10}, {5, 0, 15, 10}), 50.0 / 150.0);
    // Boxes that only touch, here at x = 10, share no area and score 0.
    EXPECT_DOUBLE_EQ(bbox_overlap_score({0, 0, 10, 10}, {10, 0, 20, 10}), 0.0);
    // A QRectF holds a corner and a size, a StoredBox two corners: 25 + 2 = 27 and 27 + 2 = 29.
    EXPECT_EQ(stored_box(QRectF(25, 27, 2, 2), 0.0), (StoredBox{25, 27, 27, 29}));
}
