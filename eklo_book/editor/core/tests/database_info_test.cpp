/*
 * Checks the database summary for SQLite and its layout as text. read_database_info takes the
 * tables and counts from the open connection but the file size from the path in the configuration;
 * database_info_text then formats the result without a database. fill() makes the tables for the
 * counting test.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/core/database_info.h"
#include "eklo_core/errors.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

// Two books, three pages, one diagram; the books table spelt as older shelves spell it.
void fill(const ConnectionPtr &c, const QString &books_table) {
    // zeta_notes belongs to none of the three counts; it shows that other tables are still listed.
    for (const QString &sql : {QStringLiteral("CREATE TABLE %1 (book_id INTEGER)").arg(books_table),
                               QStringLiteral("CREATE TABLE book_pages (page_id INTEGER)"),
                               QStringLiteral("CREATE TABLE book_diagrams (diagram_id INTEGER)"),
                               QStringLiteral("CREATE TABLE zeta_notes (id INTEGER)"),
                               QStringLiteral("INSERT INTO %1 VALUES (1), (2)").arg(books_table),
                               QStringLiteral("INSERT INTO book_pages VALUES (1), (2), (3)"),
                               QStringLiteral("INSERT INTO book_diagrams VALUES (9)")})
        c->execute(sql, {});
    c->commit();
}

} // namespace

TEST(DatabaseInfo, SqliteCountsTheFixedTablesAnyCaseAndGivesTheFileSize) {
    fx::TemporaryDataHome home;
    const QString path = home.path("shelf.sqlite");
    ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
    fill(c, QStringLiteral("Books"));
    const DatabaseInfo info = read_database_info(c, DatabaseConfig::create_sqlite(path));
    c->close();
    // The order is by character code, which puts the capital of "Books" before the small letters.
    // Ignoring case would place it after "book_pages".
    EXPECT_EQ(info.tables, QStringList({"Books", "book_diagrams", "book_pages", "zeta_notes"}));
    EXPECT_EQ(info.books, 2);
    EXPECT_EQ(info.pages, 3);
    EXPECT_EQ(info.diagrams, 1);
    // The size is in units of 1024 * 1024 bytes. One byte is about 1e-6 of that, so the tolerance
    // does not hide even a single byte.
    EXPECT_NEAR(info.size_mb, double(QFile(path).size()) / 1048576.0, 1e-9);
    EXPECT_GT(info.size_mb, 0);
}

TEST(DatabaseInfo, SqliteWithoutTheBookTablesCountsNothingAndAMissingFileHasNoSize) {
    fx::TemporaryDataHome home;
    ConnectionPtr c = Connection::open_sqlite(home.path("a.sqlite"), {.create = true});
    c->execute("CREATE TABLE other (id INTEGER)", {});
    c->commit();
    // The configuration names a file that does not exist, while the connection is open on another.
    // The table list therefore still comes back, but the size is 0.
    const DatabaseInfo info = read_database_info(c, DatabaseConfig::create_sqlite(home.path("gone.sqlite")));
    c->close();
    EXPECT_EQ(info.tables, QStringList({"other"}));
    // A table that is missing counts as 0 instead of raising an error.
    EXPECT_EQ(info.books + info.pages + info.diagrams, 0);
    EXPECT_EQ(info.size_mb, 0);
}

TEST(DatabaseInfo, TextTable) {
    // The last field is the table list, and "Tables: 2" in the text is its length. The size is
    // printed with two decimals, 1.5 as "1.50".
    DatabaseInfo info{"sqlite", "/data/shelf.sqlite", 1.5, 2, 30, 400, {"Books", "book_pages"}};
    EXPECT_EQ(database_info_text(info), "Database Information\n" + QString(50, '=') +
                                            "\n\nType: sqlite\nPath: /data/shelf.sqlite\nSize: 1.50 MB\n\n"
                                            "Statistics:\n  Books: 2\n  Pages: 30\n  Diagrams: 400\n  Tables: 2\n\n"
                                            "Tables:\n  - Books\n  - book_pages");
    info.kind = "postgresql";
    info.path = "db.local:5433/shelf";
    info.size_mb = 0;
    // With no tables the heading "Tables:" still ends the text, with no line break after it.
    info.tables = {};
    EXPECT_EQ(database_info_text(info), "Database Information\n" + QString(50, '=') +
                                            "\n\nType: postgresql\nPath: db.local:5433/shelf\n\n"
                                            "Statistics:\n  Books: 2\n  Pages: 30\n  Diagrams: 400\n  Tables: 0\n\n"
                                            "Tables:")
        << "no Size line without a size";
}
