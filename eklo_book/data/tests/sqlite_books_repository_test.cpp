/*
 * Runs the shared repository checks on SQLite files, then tests what depends on the layout of a
 * file: how it is recognised, which columns are added to older tables, and which errors a file
 * without usable tables gives. Tables come from the fixture builders or from plain SQL, and the
 * repository and schema helpers must work out the layout from the connection alone. Each test has
 * a temporary directory of its own, so no state passes from one to another.
 */
#include "eklo_book/data/book_pages_dias_positions.h"
#include "eklo_book/data/books_repository.h"
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/data/tests/bookshelf_fixture.h"
#include "eklo_book/data/tests/repository_checks.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::testing;
namespace core = eklo::core;

namespace {

class SqliteShelf : public ::testing::Test {
protected:
    // The file name matters beyond this method: FileWithoutBookTablesIsAClearSchemaError looks for
    // it in the error message.
    ConnectionPtr open() {
        return Connection::open_sqlite(QDir(dir.path()).filePath("shelf.sqlite"), {5.0, false, true});
    }
    // Static, so that it can be passed as a RepositoryFactory without a fixture object.
    static std::unique_ptr<BooksRepository> repo_on(const ConnectionPtr &c) {
        return std::make_unique<SQLiteBooksRepository>(c);
    }
    // As a member it outlives the connections held by a test body, so the directory is removed
    // after they are gone.
    QTemporaryDir dir;
};

// Repeats the whole set of checks for both spellings of the table names, as the repository must
// find the tables under either.
TEST_F(SqliteShelf, CurrentLayoutRepository) {
    for (const TableSpelling spelling : {TableSpelling::LowerCase, TableSpelling::Capitalised}) {
        // The checks change rows and expect an untouched fixture at the start, so each spelling
        // gets a new file. Declared before the connections, the directory is also destroyed after
        // them.
        QTemporaryDir fresh;
        const QString file = QDir(fresh.path()).filePath("s.sqlite");
        auto c = Connection::open_sqlite(file, {5.0, false, true});
        const auto ids = make_current_bookshelf(c, {{}, spelling, true});
        EXPECT_EQ(detect_bookshelf_layout(c), BookshelfLayout::Current);
        // The lookup takes the lower-case name and answers with the spelling used in the file.
        EXPECT_EQ(resolve_table_name(c, "book_diagrams"),
                  spelling == TableSpelling::Capitalised ? QString("Book_Diagrams") : QString("book_diagrams"));
        auto other = Connection::open_sqlite(file);
        SQLiteBooksRepository repo(c);
        // The catalogue check comes first because it wants exactly two books, and check_new_book
        // adds two more.
        check_books_catalogue(repo, ids);
        check_diagram_round_trip(repo, ids);
        check_pages_and_links(repo, ids);
        check_link_update(repo, ids, other, repo_on);
        check_batch_mode(repo, ids, other, repo_on);
        check_new_book(repo, other, repo_on);
    }
}

// The table starts without the five range columns, and one read through the repository has to
// leave it with all of them.
TEST_F(SqliteShelf, RangeColumnsAreAddedOnFirstRead) {
    auto c = open();
    c->run("CREATE TABLE book_pages (page_id INTEGER PRIMARY KEY, book_id INTEGER, page_number INTEGER)");
    c->run("CREATE TABLE page_diagram_links (link_id INTEGER PRIMARY KEY, page_id INTEGER, diagram_id INTEGER, "
           "position_on_page INTEGER, n_var INTEGER, x0 INTEGER, y0 INTEGER, x1 INTEGER, y1 INTEGER)");
    // The link points to page 7, for which book_pages has no row; reading links by page must not
    // depend on one.
    c->run("INSERT INTO page_diagram_links (page_id, diagram_id, position_on_page) VALUES (7, 1, 1)");
    c->commit();
    SQLiteBooksRepository repo(c);
    const auto links = repo.get_page_diagram_links(7);
    ASSERT_EQ(links.size(), 1);
    EXPECT_FALSE(links[0].col_from.has_value());
    // Adding the columns happens during a read, so the caller would not expect an open transaction
    // afterwards.
    EXPECT_FALSE(c->in_transaction());
    const QStringList columns = table_columns(c, "page_diagram_links");
    for (const char *name : {"col_from", "col_to", "row_from", "row_to", "is_arbitrary"})
        EXPECT_TRUE(columns.contains(name)) << name;
}

// Reads a file of the older layout through the same repository calls and expects the same kinds of
// result as from the current one.
TEST_F(SqliteShelf, OlderLayoutIsRead) {
    auto c = open();
    const auto ids = make_legacy_bookshelf(c);
    EXPECT_EQ(detect_bookshelf_layout(c), BookshelfLayout::Legacy);
    SQLiteBooksRepository repo(c);
    const auto books = repo.get_all_books("ru");
    ASSERT_EQ(books.size(), 1);
    EXPECT_EQ(books[0].value("book_id").toLongLong(), ids.book_en);
    EXPECT_EQ(books[0].value("book_name").toString(), QString("Старая классика"));
    EXPECT_EQ(books[0].value("author").toString(), QString("Honinbo Shusaku"));
    EXPECT_EQ(books[0].value("publisher").toString(), QString("Old Press"));
    EXPECT_EQ(repo.get_all_books("en")[0].value("book_name").toString(), QString("Old Classic"));

    const auto d = repo.get_diagram_by_id(ids.diagram19);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->diagram_name, QString("Dia 1"));
    EXPECT_EQ(d->board_part, QString("Top Right"));
    EXPECT_EQ(d->width, 19);

    const auto pages = repo.get_pages_by_book(ids.book_en);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[1].page_number, 2);
    const auto links = repo.get_page_diagram_links(ids.page1);
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0].link_id, ids.link_b);
    EXPECT_EQ(links[0].diagram_id, ids.diagram19);
    EXPECT_EQ(links[0].variation_number, 1);
    EXPECT_EQ(links[0].x1, 3);
    EXPECT_FALSE(links[1].diagram_id.has_value()); // Dia_ID 0: an empty slot

    // Its books have no PDF path: a new book would lose its PDF, so it is refused.
    EXPECT_THROW(repo.add_book({"New", "en", "/books/new.pdf", std::nullopt}), core::ValueError);
    // The refused book left no row behind.
    EXPECT_EQ(repo.get_all_books().size(), 1);
}

// Numbers the diagrams of each page in the order of their row ids, for a file whose rows have no
// positions yet.
TEST_F(SqliteShelf, PositionsAreAddedToOlderFiles) {
    auto c = open();
    const auto ids = make_legacy_bookshelf(c, false);
    // Adds a late row for page 1, after those of page 2. It is an empty slot with Dia_ID 0, and it
    // is numbered like the others.
    c->run("INSERT INTO Book_Pages_Dias (Book_ID, N_Page, Dia_ID) VALUES (?, 1, 0)", {ids.book_en});
    c->commit();
    EXPECT_EQ(ensure_book_pages_dias_positions(c), 4);
    const auto rows = c->run("SELECT N_Page, N_Position FROM Book_Pages_Dias ORDER BY Page_Dia_ID").rows;
    ASSERT_EQ(rows.size(), 4);
    // Pairs of page and position. The first two rows are on page 1 and get 1 and 2, page 2 starts
    // again at 1, and the late row for page 1 goes on with 3.
    const int expected[][2] = {{1, 1}, {1, 2}, {2, 1}, {1, 3}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i][0].toInt(), expected[i][0]);
        EXPECT_EQ(rows[i][1].toInt(), expected[i][1]) << i;
    }
    // A second run finds nothing left to number, so the call can be repeated.
    EXPECT_EQ(ensure_book_pages_dias_positions(c), 0);
    EXPECT_FALSE(c->in_transaction());
}

TEST_F(SqliteShelf, FileWithoutBookTablesIsAClearSchemaError) {
    auto c = open();
    c->run("CREATE TABLE notes (x TEXT)");
    c->commit();
    // Detection only reports that there is no layout; it is the repository's constructor that
    // turns this into an exception.
    EXPECT_EQ(detect_bookshelf_layout(c), BookshelfLayout::None);
    try {
        SQLiteBooksRepository repo(c);
        FAIL();
    } catch (const core::DatabaseError &e) {
        EXPECT_TRUE(e.message().startsWith("Database has no book tables: ")) << e.what();
        EXPECT_TRUE(e.message().contains("shelf.sqlite"));
    }
}

// A page_text column inside book_pages must not make the file count as an older one.
TEST_F(SqliteShelf, FileWithPageTextsInBookPagesIsOfTheCurrentLayout) {
    auto c = open();
    c->run("CREATE TABLE books (book_id INTEGER PRIMARY KEY, book_name TEXT, primary_language TEXT)");
    c->run(
        "CREATE TABLE book_pages (page_id INTEGER PRIMARY KEY, book_id INTEGER, page_number INTEGER, page_text TEXT)");
    c->run("INSERT INTO books VALUES (1, 'Tesuji', 'en')");
    // Page 2 goes in before page 1, so the list must be sorted and not simply follow the order of
    // insertion.
    c->run("INSERT INTO book_pages VALUES (7, 1, 2, 'two'), (5, 1, 1, 'one')");
    c->commit();
    EXPECT_EQ(detect_bookshelf_layout(c), BookshelfLayout::Current);
    SQLiteBooksRepository repo(c);
    // There is no translation table here, so the title comes from the books row itself. value(0)
    // gives an empty entry for an empty list, so a missing book fails the comparison and does not
    // crash the test.
    EXPECT_EQ(repo.get_all_books().value(0).value("book_name").toString(), QString("Tesuji"));
    const auto pages = repo.get_pages_by_book(1);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0].page_id, 5);
    EXPECT_EQ(pages[1].page_number, 2);
}

// Page texts are in `content` or in `page_text`, depending on the file; a table with neither is an
// error.
TEST_F(SqliteShelf, PageTextColumnOfBothDialects) {
    auto c = open();
    make_current_bookshelf(c);
    EXPECT_EQ(page_text_column(c), QString("content"));
    c->run("CREATE TABLE old_pt (page_id INTEGER, language TEXT, page_text TEXT)");
    c->run("DROP TABLE page_translations");
    c->run("ALTER TABLE old_pt RENAME TO page_translations");
    c->commit();
    // The same connection now gives another answer, so the column name must be looked up afresh
    // after the table is replaced.
    EXPECT_EQ(page_text_column(c), QString("page_text"));
    c->run("DROP TABLE page_translations");
    c->run("CREATE TABLE page_translations (page_id INTEGER)");
    EXPECT_THROW(page_text_column(c), core::DatabaseError);
}

// Creating the schema is all or nothing: when one table fails, those already made must go too.
TEST_F(SqliteShelf, FailedSchemaCreationLeavesNothing) {
    auto c = open();
    c->run("CREATE VIEW book_pages AS SELECT 1 AS x"); // blocks one of the tables
    c->commit();
    EXPECT_THROW(create_bookshelf_schema(c), core::DatabaseError);
    EXPECT_FALSE(c->in_transaction());
    // An empty name means that no such table was found.
    EXPECT_TRUE(resolve_table_name(c, "books").isEmpty());
}

} // namespace
