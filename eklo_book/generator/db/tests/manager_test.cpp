/*
 * Checks the book database manager against real SQLite files in a temporary directory. The fixture
 * builds a bookshelf in the legacy schema, scan() adds empty slots to it, and the code under test
 * is then given the file's path or, in one test, the open connection. Since the path-based calls
 * work on the file, the fixture must commit its rows before each of them. Results are read back as
 * short strings, such as "10/2=f1.0", and the refusal cases compare a text dump of three tables
 * before and after.
 */
#include "eklo_book/generator/db/manager.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/testing/qt_printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eklo::book {

// The manager's SQL steps and text helpers as the tests call them.
class BookDatabaseManagerTestPeer {
public:
    // Works on the caller's open connection, unlike the path-based saves, so the test commits
    // afterwards itself.
    static void create_page_links_new_scheme(Connection &connection, qint64 book_id,
                                             const QList<std::pair<int, qint64>> &diagrams, int start_page) {
        BookDatabaseManager::_create_page_links_new_scheme(connection, book_id, diagrams, start_page);
    }
    static std::pair<int, int> extract_board_size(const QString &sgf) {
        return BookDatabaseManager::_extract_board_size(sgf);
    }
    static QString clean_db_comment(const QString &comment) { return BookDatabaseManager::_clean_db_comment(comment); }
};

namespace {

// A legacy bookshelf with book 1 whose scanned pages have slots numbered by N_Position (N_Var 0, no
// diagram), as the editor's page scan leaves them; book 2 holds a slot that must never change.
class LegacyShelf : public ::testing::Test {
protected:
    void SetUp() override { make(true); }
    // Can run twice in one test: SetUp makes shelf.sqlite, and make(false) then moves path, conn
    // and positions over to old.sqlite. The two file names keep the second schema from meeting the
    // tables of the first.
    void make(bool with_positions) {
        path = dir.filePath(with_positions ? "shelf.sqlite" : "old.sqlite");
        conn = Connection::open_sqlite(path, {.create = true});
        create_legacy_bookshelf_schema(conn, with_positions);
        conn->run("INSERT INTO Books (Book_ID, title) VALUES (1, 'Задачник'), (2, 'Другая')");
        // Dia_ID 77 has no row in Book_Dias; it is only a marker that shows whether a step for
        // book 1 touched a slot of book 2.
        conn->run(with_positions ? "INSERT INTO Book_Pages_Dias (Book_ID, N_Page, N_Position, Dia_ID, N_Var) "
                                   "VALUES (2, 5, 1, 77, 0)"
                                 : "INSERT INTO Book_Pages_Dias (Book_ID, N_Page, Dia_ID, N_Var) VALUES (2, 5, 77, 0)");
        conn->commit();
        positions = with_positions;
    }
    // Slots of book 1 on a page, numbered 1..count; with reverse_ids the rows are inserted from the
    // last position, so that slot id order differs from N_Position order.
    void scan(int page, int count, bool page_row = true) {
        for (int i = 0; i < count; ++i) {
            // With count 2 and reverse_ids the first row inserted gets position 2 and the second
            // position 1, so code that orders by slot id fills the page backwards and the expected
            // links differ.
            const int p = reverse_ids ? count - i : i + 1;
            if (positions)
                conn->run("INSERT INTO Book_Pages_Dias (Book_ID, N_Page, N_Position, N_Var) VALUES (1, ?, ?, 0)",
                          {page, p});
            else conn->run("INSERT INTO Book_Pages_Dias (Book_ID, N_Page, N_Var) VALUES (1, ?, 0)", {page});
        }
        // A test may scan the same page again after clearing only the slots and diagrams, so a
        // page row that conflicts with an earlier one is skipped instead of raising an error.
        if (page_row)
            conn->run("INSERT OR IGNORE INTO Book_Pages (Book_ID, N_Page, Num_Dias) VALUES (1, ?, 0)", {page});
        // Uncommitted slots would be invisible to the connection that the code under test opens on
        // the same file.
        conn->commit();
    }
    // Calling it again with the same name rewrites the same file and returns the same path, which
    // is how a test lists one SGF twice.
    QString sgf_file(const QString &name, const QString &sgf = "(;SZ[19];B[aa])") {
        const QString p = dir.filePath(name);
        core::write_file_atomic(p, sgf.toUtf8());
        return p;
    }
    // "page/position=diagram name.variant" of book 1's linked slots in page and position order.
    QStringList links() {
        QStringList out;
        // The older schema has no N_Position, so slot id takes over as the sort key there and the
        // position is printed as "-".
        const QString position = positions ? "s.N_Position" : "s.Page_Dia_ID";
        // The inner join leaves out empty slots and slots whose Dia_ID has no diagram row, so
        // tests that care about those count them separately.
        for (const auto &r : conn->run("SELECT s.N_Page, " + position +
                                       ", d.Dia_Name, s.N_Var FROM Book_Pages_Dias s JOIN Book_Dias d ON d.Dia_ID = "
                                       "s.Dia_ID WHERE s.Book_ID = 1 ORDER BY s.N_Page, " +
                                       position + ", s.N_Var")
                                 .rows)
            out << QString("%1/%2=%3.%4")
                       .arg(r[0].toString(), positions ? r[1].toString() : "-", r[2].toString(), r[3].toString());
        return out;
    }
    // Reads the first cell of any query as an integer, not just COUNT(*). An empty result or a
    // NULL reads as 0, so an expected 0 does not tell these apart.
    int count(const QString &sql) { return conn->run(sql).rows.value(0).value(0).toInt(); }
    // Nulls are spelled out so that a slot going from NULL to an empty value also shows as a
    // difference.
    QString snapshot() {
        QStringList out;
        for (const char *t : {"Book_Dias", "Book_Pages", "Book_Pages_Dias"})
            for (const auto &r : conn->run(QString("SELECT * FROM %1 ORDER BY 1").arg(t)).rows) {
                QStringList cells;
                for (const QVariant &v : r) cells << (v.isNull() ? "null" : v.toString());
                out << QString(t) + ":" + cells.join(",");
            }
        return out.join("\n");
    }

    // Declared before conn, so on destruction the connection is released first and the directory
    // with the database file is removed after it.
    QTemporaryDir dir;
    QString path;
    ConnectionPtr conn;
    bool positions = true;
    // Has to be set before scan(), which reads it for each row it inserts.
    bool reverse_ids = false;
};

// Both sides of each threshold are tried: up to 4 diagrams give 1 per page, 5 to 20 give 2, 21 to
// 50 give 4, and from 51 on it is 5. A total of 0 still gives 1.
TEST(DiagramsPerPage, Thresholds) {
    const std::pair<int, int> cases[] = {{0, 1}, {4, 1}, {5, 2}, {20, 2}, {21, 4}, {50, 4}, {51, 5}, {2000, 5}};
    for (const auto &[total, per_page] : cases)
        EXPECT_EQ(calculate_optimal_diagrams_per_page(total), per_page) << total;
}

TEST_F(LegacyShelf, AddSgfsFillsTheScannedSlotsInPositionOrder) {
    reverse_ids = true;
    // start_position counts from 0 within the first page. With 1 the first file goes to slot 10/2,
    // and the six files then run over 11/1, 11/2, 12/1 and 12/2 to 13/1.
    const struct {
        int start_position;
        QStringList links;
    } cases[] = {
        {0, {"10/1=f1.0", "10/2=f2.0", "11/1=f3.0", "11/2=f4.0", "12/1=f5.0"}},
        {1, {"10/2=f1.0", "11/1=f2.0", "11/2=f3.0", "12/1=f4.0", "12/2=f5.0", "13/1=f5.0"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start_position);
        // Only book 1 is cleared between the cases, so the slot of book 2 lives through both runs
        // and is checked after the loop.
        conn->run("DELETE FROM Book_Pages_Dias WHERE Book_ID = 1");
        conn->run("DELETE FROM Book_Dias");
        conn->commit();
        for (const int page : {10, 11, 12, 13}) scan(page, 2);
        QStringList files;
        for (int i = 1; i <= 5; ++i) files << sgf_file(QString("f%1.sgf").arg(i));
        // The same path is listed twice; both entries must count as added and take a slot each.
        if (c.start_position == 1) files << sgf_file("f5.sgf");
        const AddSgfsResult r = add_sgfs_to_book(files, 1, 10, c.start_position, path, 2);
        // The links are read over a newly opened connection, so they show what was committed to
        // the file.
        conn = Connection::open_sqlite(path);
        EXPECT_EQ(r.added, files.size());
        EXPECT_TRUE(r.errors.isEmpty());
        EXPECT_EQ(links(), c.links);
    }
    EXPECT_EQ(count("SELECT Dia_ID FROM Book_Pages_Dias WHERE Book_ID = 2"), 77);
    // Packs three columns into one number: 19 * 100 + 19 + 0 = 1919. A NULL in any of them would
    // make the sum NULL, which count() reads as 0.
    EXPECT_EQ(count("SELECT W * 100 + H + Symmetry FROM Book_Dias LIMIT 1"), 1919);
}

// With two diagrams per page the files map to f1 10/1, f2 10/2, f3 11/1, f4 11/2, f5 12/1 and f6
// 12/2. Page 11 has one slot, so f4 finds none; f6 meets the trigger; the seventh file does not
// exist. The other four must be stored, which shows that a failure neither stops the run nor
// undoes earlier files.
TEST_F(LegacyShelf, AddSgfsReportsAMissingSlotAndLeavesNothingOfAFailedFile) {
    scan(10, 2);
    scan(11, 1);
    scan(12, 2);
    // A slot whose update fails after the diagram row was inserted.
    conn->run("CREATE TRIGGER locked BEFORE UPDATE ON Book_Pages_Dias WHEN OLD.N_Page = 12 AND OLD.N_Position = 2 "
              "BEGIN SELECT RAISE(ABORT, 'slot is locked'); END");
    // The trigger has to be in the file before add_sgfs_to_book opens it, or the update for f6
    // would succeed.
    conn->commit();
    QStringList files;
    for (int i = 1; i <= 6; ++i) files << sgf_file(QString("f%1.sgf").arg(i));
    files << dir.filePath("missing.sgf");
    const AddSgfsResult r = add_sgfs_to_book(files, 1, 10, 0, path, 2);
    EXPECT_EQ(r.added, 4);
    ASSERT_EQ(r.errors.size(), 3);
    // Errors keep the order of the input files and carry the path as it was passed in.
    EXPECT_EQ(r.errors[0], (std::pair<QString, QString>{
                               files[3], "Страница 11 не найдена в Book_Pages_Dias. Используйте 'Scan Book' в "
                                         "редакторе."}));
    EXPECT_EQ(r.errors[1].first, files[5]);
    EXPECT_TRUE(r.errors[1].second.contains("slot is locked")) << r.errors[1].second.toStdString();
    EXPECT_EQ(r.errors[2].first, files[6]);
    conn = Connection::open_sqlite(path);
    EXPECT_EQ(links(), QStringList({"10/1=f1.0", "10/2=f2.0", "11/1=f3.0", "12/1=f5.0"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Book_Dias"), 4) << "no diagram row of a failed file stays";
}

// Without N_Position the slots of a page differ only by Page_Dia_ID, so the first file must land
// in the slot with the lowest id.
TEST_F(LegacyShelf, AddSgfsWithoutPositionsTakesSlotIdOrder) {
    make(false);
    scan(3, 2);
    const AddSgfsResult r = add_sgfs_to_book({sgf_file("a.sgf"), sgf_file("b.sgf")}, 1, 3, 0, path, 2);
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(links(), QStringList({"3/-=a.0", "3/-=b.0"}));
    EXPECT_EQ(count("SELECT Dia_ID FROM Book_Pages_Dias WHERE Book_ID = 1 ORDER BY Page_Dia_ID LIMIT 1"),
              count("SELECT Dia_ID FROM Book_Dias WHERE Dia_Name = 'a'"));
}

// A missing database is thrown, while trouble with a single SGF file is collected in the result's
// errors.
TEST_F(LegacyShelf, AddSgfsRefusesAMissingFile) {
    try {
        add_sgfs_to_book({}, 1, 1, 0, dir.filePath("nowhere.sqlite"));
        FAIL() << "no error";
    } catch (const core::FileNotFoundError &e) {
        EXPECT_EQ(e.message(), "Database not found: " + dir.filePath("nowhere.sqlite"));
    }
}

// Builds a task on a 9x9 board whose comment is its number. An empty name makes the save use its
// own, as in "ZEV-1 задача 004" for task 4.
Zev1Task zev1(int n, QStringList answers = {}, QString name = {}) {
    return Zev1Task{n, name, QString("(;SZ[9];B[aa]C[%1])").arg(n), {}, answers};
}

// Tasks come in as 4, 2, 1, 3 and are laid out by number. Questions fill 5/1, 5/2, 6/1 and 6/2 as
// variant 0. Answers start at page 20: task 1 takes 20/1, task 2 has two answers and takes 20/2
// and 21/1 as variants 1 and 2, task 3 takes 21/2 and task 4 takes 22/1. A task without answers
// still gets one answer slot.
TEST_F(LegacyShelf, Zev1QuestionsAndAnswersTakeTheirOwnSequences) {
    reverse_ids = true;
    scan(5, 2);
    scan(6, 3);
    scan(20, 2);
    // Slots without a Book_Pages row: the save must create that row.
    scan(21, 2, false);
    scan(22, 2);
    BookDatabaseManager m(path);
    ASSERT_TRUE(m.save_zev1_tasks(1, {zev1(4), zev1(2, {"a) x", "b) y"}), zev1(1, {}, "Урок 3. Задача №01."), zev1(3)},
                                  5, 20, 9, 9))
        << m.last_error().toStdString();
    // The double dot in "№01..0" is the name's own full stop followed by the separator that
    // links() writes before the variant.
    EXPECT_EQ(links(), QStringList({"5/1=Урок 3. Задача №01..0", "5/2=ZEV-1 задача 002.0", "6/1=ZEV-1 задача 003.0",
                                    "6/2=ZEV-1 задача 004.0", "20/1=Урок 3. Задача №01..1", "20/2=ZEV-1 задача 002.1",
                                    "21/1=ZEV-1 задача 002.2", "21/2=ZEV-1 задача 003.1", "22/1=ZEV-1 задача 004.1"}));
    // Page 6 has three slots and only two questions reach it, so the third one stays empty.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Book_Pages_Dias WHERE Book_ID = 1 AND N_Page = 6 AND Dia_ID IS NULL"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Book_Pages WHERE Book_ID = 1 AND N_Page = 21"), 1) << "page row made";
    QStringList nums;
    for (const auto &r : conn->run("SELECT N_Page, Num_Dias FROM Book_Pages WHERE Book_ID = 1 ORDER BY N_Page").rows)
        nums << r[0].toString() + ":" + r[1].toString();
    // Num_Dias becomes the number of slots on the page, not of diagrams placed: page 6 shows 3
    // with two filled, page 22 shows 2 with one filled.
    EXPECT_EQ(nums, QStringList({"5:2", "6:3", "20:2", "21:2", "22:2"}));
    EXPECT_EQ(count("SELECT W * 100 + H FROM Book_Dias LIMIT 1"), 909);
}

TEST_F(LegacyShelf, Zev1RefusalsChangeNothing) {
    // Page 21 can hold all twelve questions at once, while pages 22 to 50 take one diagram each.
    // That makes the overlap easy to provoke and to avoid.
    scan(21, 12);
    for (int page = 22; page <= 50; ++page) scan(page, 1);
    QList<Zev1Task> twelve;
    for (int n = 1; n <= 12; ++n) twelve << zev1(n);
    const QString before = snapshot();
    // In the last case twelve questions from page 22 need pages 22 to 33, and answers from page 32
    // meet them there first. Pages 60 and 51 lie outside the scanned range.
    const struct {
        const char *what;
        QList<Zev1Task> tasks;
        int p1, p2;
        QString error;
    } cases[] = {
        {"no tasks", {}, 21, 31, "No tasks provided – nothing to save"},
        {"a start page of 0", {zev1(1)}, 0, 31, "Start pages must be positive integers"},
        {"a question page without slots", {zev1(1)}, 60, 31, "No slots defined for Book_ID=1, N_Page=60"},
        {"an answer page without slots", {zev1(1)}, 21, 51, "No slots defined for Book_ID=1, N_Page=51"},
        {"answers running into the question pages", twelve, 22, 32,
         "Question and answer pages overlap at page 32; choose a later answer start page."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new manager for each case, so last_error() cannot be left over from the one before.
        BookDatabaseManager m(path);
        EXPECT_FALSE(m.save_zev1_tasks(1, c.tasks, c.p1, c.p2));
        EXPECT_EQ(m.last_error(), c.error);
        EXPECT_EQ(snapshot(), before);
    }
    BookDatabaseManager m(path);
    // The same twelve tasks succeed once the questions fit on page 21 and the answers take pages
    // 22 to 33, so the refusal above came from the page choice and not from the tasks.
    EXPECT_TRUE(m.save_zev1_tasks(1, twelve, 21, 22)) << m.last_error().toStdString();
}

// Both saves report failure by returning false with the reason in last_error(), where
// add_sgfs_to_book throws.
TEST_F(LegacyShelf, SavesRefuseDamagedFiles) {
    BookDatabaseManager missing(dir.filePath("nowhere.sqlite"));
    EXPECT_FALSE(missing.save_zev1_tasks(1, {zev1(1)}, 1, 2));
    EXPECT_EQ(missing.last_error(), "Database not found at " + dir.filePath("nowhere.sqlite"));
    EXPECT_FALSE(missing.save_problems_to_database(1, {{1, "(;)"}}));

    BookDatabaseManager m(path);
    EXPECT_FALSE(m.save_zev1_tasks(9, {zev1(1)}, 1, 2));
    EXPECT_EQ(m.last_error(), "Book with ID 9 not found in Books table");
    EXPECT_FALSE(m.save_problems_to_database(9, {{1, "(;)"}}));
    EXPECT_EQ(m.last_error(), "Book with ID 9 not found in Books table");

    const QString empty = dir.filePath("empty.sqlite");
    {
        // The inner scope releases this connection before the manager opens the same file.
        const ConnectionPtr bare_conn = Connection::open_sqlite(empty, {.create = true});
        bare_conn->run("CREATE TABLE Books (Book_ID INTEGER)");
        bare_conn->commit();
    }
    BookDatabaseManager bare(empty);
    EXPECT_FALSE(bare.save_zev1_tasks(1, {zev1(1)}, 1, 2));
    // Books is empty here too, yet the missing table is what gets reported, so the tables are
    // checked before the book id.
    EXPECT_EQ(bare.last_error(), "Table Book_Pages not found in database " + empty);
}

// The ZEV-1 layout depends on N_Position. On the older schema the save must fail and leave no
// diagram row behind.
TEST_F(LegacyShelf, Zev1WithoutPositionsFails) {
    make(false);
    scan(1, 1);
    scan(2, 1);
    BookDatabaseManager m(path);
    EXPECT_FALSE(m.save_zev1_tasks(1, {zev1(1)}, 1, 2));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Book_Dias"), 0);
}

// Problems are sorted by number and taken in pairs: the questions of 1 and 2 share page 20, and
// page 21 holds variants 1 and 2 of each. Problem 3 has no partner, so it fills half of pages 22
// and 23.
TEST_F(LegacyShelf, BlockSchemeLaysTwoProblemsOverTwoPages) {
    for (const int page : {20, 22}) scan(page, 2);
    for (const int page : {21, 23}) scan(page, 4);
    scan(24, 1, false); // slots without a page row are never touched
    BookDatabaseManager m(path);
    // Problem 5 has a blank SGF and is skipped: it gets neither a diagram row nor a slot, which is
    // why three rows are expected below.
    ASSERT_TRUE(m.save_problems_to_database(1, {{3, "(;SZ[13];B[aa])"}, {1, "(;SZ[9])"}, {2, "(;)"}, {5, " "}}, 20));
    EXPECT_EQ(links(), QStringList({"20/1=Задача 1.0", "20/2=Задача 2.0", "21/1=Задача 1.1", "21/2=Задача 1.2",
                                    "21/3=Задача 2.1", "21/4=Задача 2.2", "22/1=Задача 3.0", "23/1=Задача 3.1",
                                    "23/2=Задача 3.2"}));
    EXPECT_EQ(count("SELECT W FROM Book_Dias WHERE Dia_Name = 'Задача 3'"), 13);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Book_Dias"), 3);
}

// Links run through the slots in one sequence, whatever the page borders. Each pair of diagrams
// gives its two questions and then variants 1 and 2 of each: 1.0, 2.0, 1.1, 1.2 fill page 4, then
// 2.1, 2.2 and the unpaired 3.0, 3.1, 3.2 fill page 5. Page 3 lies before the start page and stays
// empty.
TEST_F(LegacyShelf, SequentialRelinking) {
    scan(3, 1);
    scan(4, 4);
    scan(5, 5);
    // Dia_ID is given explicitly so that the pairs passed below can name the rows.
    conn->run("INSERT INTO Book_Dias (Dia_ID, Book_ID, Dia_Name) VALUES (1, 1, 'A'), (2, 1, 'B'), (3, 1, 'C')");
    BookDatabaseManagerTestPeer::create_page_links_new_scheme(*conn, 1, {{1, 1}, {2, 2}, {3, 3}}, 4);
    conn->commit();
    QStringList rows;
    for (const auto &r :
         conn->run("SELECT N_Page, Dia_ID, N_Var FROM Book_Pages_Dias WHERE Book_ID = 1 ORDER BY N_Page, "
                   "Page_Dia_ID")
             .rows)
        rows << QString("%1:%2.%3").arg(r[0].toString(), r[1].isNull() ? "-" : r[1].toString(), r[2].toString());
    EXPECT_EQ(rows,
              QStringList({"3:-.0", "4:1.0", "4:2.0", "4:1.1", "4:1.2", "5:2.1", "5:2.2", "5:3.0", "5:3.1", "5:3.2"}));
}

TEST(ManagerHelpers, BoardSizeAndComments) {
    // The size is width, then height, so "13:19" gives 13 by 19. No SZ means 19 by 19, and of two
    // SZ in one tree the first counts.
    const struct {
        const char *sgf;
        std::pair<int, int> size;
    } sizes[] = {{"(;SZ[9])", {9, 9}},
                 {"(;SZ[13:19])", {13, 19}},
                 {"(;B[aa])", {19, 19}},
                 {"(;SZ[7];SZ[5])", {7, 7}},
                 // each tree's size is its own root's: not a later tree's, an old long name read too
                 {"(;AB[pd];B[pp])\n(;SZ[9])", {19, 19}},
                 {"(;SiZe[9]AB[cc])", {9, 9}},
                 {"(;SZ [9]AB[cc])", {9, 9}}};
    for (const auto &c : sizes) EXPECT_EQ(BookDatabaseManagerTestPeer::extract_board_size(c.sgf), c.size) << c.sgf;
    // The @ marks at both ends are removed together with the spaces they leave.
    EXPECT_EQ(BookDatabaseManagerTestPeer::clean_db_comment("@Q Белые начинают @C1"), "Белые начинают");
    EXPECT_EQ(BookDatabaseManagerTestPeer::clean_db_comment(""), "");
}

} // namespace
} // namespace eklo::book
