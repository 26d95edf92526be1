/*
 * Checks how the bookshelf database is found, opened and closed. Each test gets a temporary data
 * home with a small SQLite shelf and a profile file naming it; the tests then open the shelf
 * through the active profile, or build a ConnectionManager from a configuration directly. What was
 * or was not committed is checked by counting rows on a connection opened afterwards. The
 * PostgreSQL configurations are only inspected or refused, so no server is needed.
 */
#include "eklo_book/db/books_connection.h"
#include "eklo_book/db/connection_manager.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_core/errors.h"

#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::book::testing::TemporaryDataHome;
namespace core = eklo::core;

namespace {

class BooksConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        shelf = home.path("shelf.sqlite");
        // The shelf does not exist yet, so it has to be opened with creation allowed.
        auto c = Connection::open_sqlite(shelf, {5.0, false, true});
        c->run("CREATE TABLE Book_Pages (Page_ID INTEGER PRIMARY KEY, N_Page INTEGER)");
        // The connection ends with SetUp, so the table must be committed for the connections
        // opened later by the tests.
        c->commit();
        // _viewer_open_books_connection takes no path: it reaches the shelf through the active
        // profile written here.
        home.write_config_file("db_profiles.json",
                               QString(R"({"profiles": {"s": {"db_type": "sqlite", "sqlite_path": "%1"}},
                                           "active_profile": "s"})")
                                   .arg(shelf)
                                   .toUtf8());
    }
    TemporaryDataHome home;
    QString shelf;
};

TEST_F(BooksConnectionTest, OpensTheActiveSqliteProfileWithTheBookshelfPragmas) {
    auto books = _viewer_open_books_connection();
    ASSERT_TRUE(books.connection && books.manager && books.config);
    EXPECT_EQ(_viewer_db_type_value(books.config), QString("sqlite"));
    auto &c = *books.connection;
    // Milliseconds, so a locked shelf is waited for up to 30 seconds.
    EXPECT_EQ(c.run("PRAGMA busy_timeout").rows[0][0].toInt(), 30000);
    EXPECT_EQ(c.run("PRAGMA journal_mode").rows[0][0].toString(), QString("wal"));
    EXPECT_EQ(c.run("PRAGMA synchronous").rows[0][0].toInt(), 1); // NORMAL
    EXPECT_EQ(c.run("PRAGMA cache_size").rows[0][0].toInt(), 10000);
    EXPECT_EQ(c.run("PRAGMA temp_store").rows[0][0].toInt(), 2); // MEMORY
    EXPECT_FALSE(c.in_transaction());

    auto cur = c.cursor();
    EXPECT_TRUE(_viewer_table_exists(cur, "book_pages", books.config));
    // The table was created as Book_Pages, so both spellings pass only if names are compared
    // without letter case.
    EXPECT_TRUE(_viewer_table_exists(cur, "BOOK_PAGES", books.config));
    EXPECT_FALSE(_viewer_table_exists(cur, "book_diagrams", books.config));
    EXPECT_TRUE(_viewer_column_exists(cur, "book_pages", "n_page", books.config));
    EXPECT_FALSE(_viewer_column_exists(cur, "book_pages", "page_number", books.config));
    // A missing table answers false for its columns instead of raising.
    EXPECT_FALSE(_viewer_column_exists(cur, "no_table", "n_page", books.config));
    // The name is refused as a bad value before it can act as SQL.
    EXPECT_THROW(_viewer_table_exists(cur, "x'; DROP TABLE Book_Pages; --", books.config), core::ValueError);

    // Closing never commits.
    c.run("INSERT INTO Book_Pages (N_Page) VALUES (1)");
    _viewer_close_books_connection(books);
    EXPECT_TRUE(books.connection->closed());
    auto again = Connection::open_sqlite(shelf);
    // The insert was still uncommitted at the close, so a fresh connection counts 0 rows.
    EXPECT_EQ(again->run("SELECT count(*) FROM Book_Pages").rows[0][0].toInt(), 0);
    // Closing accepts a missing connection and manager.
    _viewer_close_books_connection(nullptr, nullptr);
}

TEST_F(BooksConnectionTest, KindAndSchemaOfAConfiguration) {
    EXPECT_EQ(_viewer_db_type_value(std::nullopt), QString("sqlite"));
    EXPECT_EQ(_viewer_pg_schema(std::nullopt), QString("books_schema"));
    DatabaseConfig pg = DatabaseConfig::create_postgresql("h", "d", "u", "p", 5432, "");
    EXPECT_EQ(_viewer_db_type_value(pg), QString("postgresql"));
    // An empty schema in the configuration gives the same default as no configuration at all.
    EXPECT_EQ(_viewer_pg_schema(pg), QString("books_schema"));
    pg.pg_schema = "shelf";
    EXPECT_EQ(_viewer_pg_schema(pg), QString("shelf"));
}

TEST_F(BooksConnectionTest, ManagerHoldsOneConnectionAndReportsBadSettings) {
    ConnectionManager m(DatabaseConfig::create_sqlite(shelf));
    m.commit(); // nothing held: nothing happens
    m.rollback();
    auto a = m.connect();
    // The manager hands out the connection it already holds, not a second one.
    EXPECT_EQ(m.get_connection(), a);
    a->run("INSERT INTO Book_Pages (N_Page) VALUES (1)");
    m.commit();
    m.close();
    // A second close finds nothing held and must do nothing.
    m.close();
    EXPECT_TRUE(a->closed());
    auto b = m.connect(); // connects again after close
    // The row was committed through the manager before the close, so the new connection sees it.
    EXPECT_EQ(b->run("SELECT count(*) FROM Book_Pages").rows[0][0].toInt(), 1);

    try {
        ConnectionManager(DatabaseConfig::create_sqlite(home.path("none.sqlite"))).connect();
        FAIL();
    } catch (const core::FileNotFoundError &e) {
        EXPECT_EQ(e.message(), "Database file not found: " + home.path("none.sqlite"));
    }
    try {
        ConnectionManager(DatabaseConfig::create_sqlite("")).connect();
        FAIL();
    } catch (const core::ValueError &e) {
        EXPECT_EQ(e.message(), QString("SQLite path not specified"));
    }
    // Each pass clears one of the four settings and leaves the other three filled, so each is
    // shown to be required by itself.
    for (const char *missing : {"host", "database", "user", "password"}) {
        DatabaseConfig pg = DatabaseConfig::create_postgresql("h", "d", "u", "p");
        if (QString(missing) == "host") pg.pg_host.clear();
        if (QString(missing) == "database") pg.pg_database.clear();
        if (QString(missing) == "user") pg.pg_user.clear();
        if (QString(missing) == "password") pg.pg_password.clear();
        ConnectionManager pm(pg);
        try {
            pm.connect();
            FAIL() << missing;
        } catch (const core::ValueError &e) {
            EXPECT_EQ(e.message(), QString("PostgreSQL connection parameters incomplete"));
        }
        // A refused connect must leave the manager empty.
        EXPECT_FALSE(pm.has_connection());
    }
}

} // namespace
