/*
 * Checks the SQLite connection, the placeholder rewriting and the identifier rules. The fixture
 * gives each test its own directory, and repeated calls of open() reach the same file, which is
 * how the tests play two writers against each other or look at what survived a close. Behaviour
 * shared with PostgreSQL is delegated to the check functions of connection_checks. The last two
 * tests need no database and only compare texts.
 */
#include "eklo_book/db/connection.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/sql_executor_adapter.h"
#include "eklo_book/db/tests/connection_checks.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using namespace eklo::book;
namespace core = eklo::core;

namespace {

class SqliteConnectionTest : public ::testing::Test {
protected:
    QString file() const { return QDir(dir.path()).filePath("shelf.sqlite"); }
    ConnectionPtr open(SqliteOpenOptions options = {}) {
        // Creation is forced on, whatever the caller passes; a test that needs a missing file to
        // be refused calls Connection::open_sqlite itself.
        options.create = true;
        return Connection::open_sqlite(file(), options);
    }
    // A test's local connections are destroyed before this member, so the files are closed by the
    // time the directory is removed.
    QTemporaryDir dir;
};

TEST_F(SqliteConnectionTest, RowsReadByPositionAndByNameWithBothPlaceholderForms) {
    auto c = open();
    c->run("CREATE TABLE t (id INTEGER PRIMARY KEY, Name TEXT, note TEXT)");
    auto cur = c->cursor();
    // The invalid QVariant is bound as NULL, which the note checks below rely on.
    cur.execute("INSERT INTO t (Name, note) VALUES (?, ?)", {"Ко", QVariant()});
    EXPECT_EQ(cur.lastrowid().toLongLong(), 1);
    EXPECT_EQ(cur.rowcount(), 1);
    cur.execute("INSERT INTO t (Name, note) VALUES (%s, '100%%')", {"second"});
    // Both '%' and '%%' match any name as a LIKE pattern, so the two rows come back however the
    // text is rewritten.
    cur.execute("SELECT id, Name, note FROM t WHERE Name LIKE '%%' ORDER BY id");
    const auto rows = cur.fetchall();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][1].toString(), QString("Ко"));
    EXPECT_EQ(rows[0]["name"].toString(), QString("Ко")); // any letter case
    EXPECT_TRUE(rows[0]["NOTE"].isNull());
    // Stricter than isNull(): a NULL arrives as an invalid QVariant, not as a typed null.
    EXPECT_FALSE(rows[0]["note"].isValid());
    EXPECT_EQ(rows[1]["note"].toString(), QString("100%")); // "%s" style: "%%" is one "%"
    EXPECT_EQ(rows[1].to_map().value("name").toString(), QString("second"));
    EXPECT_THROW(rows[0]["missing"], core::KeyError);
    // Three columns have positions 0 to 2, so 3 is the first one outside.
    EXPECT_THROW(rows[0][3], core::IndexError);
    EXPECT_EQ(cur.description(), QStringList({"id", "Name", "note"}));
    // fetchall() has used up the result, while the column names above stay readable.
    EXPECT_FALSE(cur.fetchone().has_value());
}

TEST_F(SqliteConnectionTest, WrongParameterCountIsRefusedBeforeTheDriverSeesIt) {
    auto c = open();
    c->run("CREATE TABLE t (a TEXT, b TEXT)");
    // Two placeholders but one value.
    EXPECT_THROW(c->run("INSERT INTO t VALUES (?, ?)", {"only one"}), core::ValueError);
    // A question mark inside a quoted literal is text, not a placeholder.
    EXPECT_NO_THROW(c->run("INSERT INTO t VALUES ('why?', ?)", {"x"}));
}

TEST_F(SqliteConnectionTest, CloseRollsBackWhatIsNotCommitted) {
    {
        auto c = open();
        c->run("CREATE TABLE t (v INTEGER)");
        c->commit();
        c->run("INSERT INTO t VALUES (1)");
        c->commit();
        c->run("INSERT INTO t VALUES (2)");
        EXPECT_TRUE(c->in_transaction());
        c->close();
        c->close(); // idempotent
        EXPECT_THROW(c->run("SELECT 1"), core::OperationalError);
    }
    auto c = open();
    // Of the two inserts only the first was committed, so one row is left.
    EXPECT_EQ(c->run("SELECT count(*) FROM t").rows[0][0].toInt(), 1);
}

TEST_F(SqliteConnectionTest, ExplicitImmediateTransactionAndSavepoints) {
    auto c = open();
    c->run("CREATE TABLE t (v INTEGER)");
    c->commit();
    // A transaction begun by plain SQL text must be noticed by in_transaction() as well.
    c->run("BEGIN IMMEDIATE");
    EXPECT_TRUE(c->in_transaction());
    c->run("INSERT INTO t VALUES (1)");
    c->run("SAVEPOINT s");
    c->run("INSERT INTO t VALUES (2)");
    // This undoes the insert of 2 but leaves the outer transaction open, so the commit stores only
    // the 1 and the count is 1.
    c->run("ROLLBACK TO SAVEPOINT s");
    EXPECT_TRUE(c->in_transaction());
    c->commit();
    EXPECT_FALSE(c->in_transaction());
    EXPECT_EQ(c->run("SELECT count(*) FROM t").rows[0][0].toInt(), 1);
}

TEST_F(SqliteConnectionTest, EveryWritingFormJoinsTheTransaction) {
    eklo::book::testing::check_writing_forms_roll_back(open());
}

TEST_F(SqliteConnectionTest, TransactionGuardCommitsRollsBackAndNests) {
    eklo::book::testing::check_transaction_guard(open());
}

TEST_F(SqliteConnectionTest, KeptStatementsAndStreamedReads) {
    // The second connection plays the other session that alters the table. Both are gone at the
    // end of this statement, before the streamed checks drop and recreate the table.
    eklo::book::testing::check_statement_reuse(open(), open());
    eklo::book::testing::check_streamed_reads(open());
}

TEST_F(SqliteConnectionTest, ErrorsAfterTheFirstRowRaise) {
    eklo::book::testing::check_errors_after_the_first_row(open());
}

TEST_F(SqliteConnectionTest, ImmediateGuardHoldsTheWriteLockFromItsStart) {
    auto a = open();
    a->run("CREATE TABLE t (v INTEGER)");
    a->commit();
    SqliteOpenOptions quick;
    // A short wait makes the expected busy failure come quickly.
    quick.timeout = 0.05;
    auto b = open(quick);
    {
        Transaction t(*a, TransactionLock::Immediate);
        // The guard's connection has not written anything yet, so only the lock taken at the
        // guard's start can refuse this insert.
        EXPECT_THROW(b->run("INSERT INTO t VALUES (1)"), core::OperationalError);
    }
    // The end of the guard's scope released the lock.
    EXPECT_NO_THROW(b->run("INSERT INTO t VALUES (1)"));
    b->commit();
}

TEST_F(SqliteConnectionTest, DriverErrorsBecomeTheSuitesClasses) {
    auto c = open();
    c->run("CREATE TABLE t (v INTEGER UNIQUE)");
    c->run("INSERT INTO t VALUES (1)");
    EXPECT_THROW(c->run("INSERT INTO t VALUES (?)", {1}), core::IntegrityError);
    // An unknown table is SQLite's general error, primary code 1, which raise_sql_error turns into
    // OperationalError.
    EXPECT_THROW(c->run("SELECT * FROM no_such_table"), core::OperationalError);
    try {
        c->run("SELECT * FROM no_such_table");
    } catch (const core::DatabaseError &e) {
        EXPECT_TRUE(e.message().contains("no_such_table")) << e.what();
    }
}

TEST_F(SqliteConnectionTest, SecondWriterWaitsThenFailsAsBusy) {
    auto a = open();
    a->run("CREATE TABLE t (v INTEGER)");
    a->commit();
    SqliteOpenOptions quick;
    quick.timeout = 0.05;
    auto b = open(quick);
    a->run("BEGIN IMMEDIATE");
    EXPECT_THROW(b->run("BEGIN IMMEDIATE"), core::OperationalError);
    // A BEGIN that failed must not be counted as an open transaction.
    EXPECT_FALSE(b->in_transaction());
    a->rollback();
    // The same statement succeeds once the first writer has let go.
    EXPECT_NO_THROW(b->run("BEGIN IMMEDIATE"));
}

TEST_F(SqliteConnectionTest, MissingFileReadOnlyAndEmptyPath) {
    try {
        Connection::open_sqlite(file());
        FAIL() << "opened a missing file";
    } catch (const core::FileNotFoundError &e) {
        EXPECT_EQ(e.message(), "Database file not found: " + file());
    }
    // SQLite can create a missing file on opening, so the refusal must also leave no empty file
    // behind.
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_THROW(Connection::open_sqlite(""), core::ValueError);
    {
        auto w = open();
        w->run("CREATE TABLE t (v INTEGER)");
        w->commit();
    }
    SqliteOpenOptions ro;
    ro.readonly = true;
    auto c = Connection::open_sqlite(file(), ro);
    EXPECT_EQ(c->run("SELECT count(*) FROM t").rows[0][0].toInt(), 0);
    // Writing to a read-only database is SQLite's code 8, one of the operational errors.
    EXPECT_THROW(c->run("INSERT INTO t VALUES (1)"), core::OperationalError);
}

TEST_F(SqliteConnectionTest, UseFromAnotherThreadIsRefused) {
    auto c = open();
    bool refused = false;
    // The exception has to be caught inside the thread, since one that escaped would end the whole
    // program. The join comes before the flag is read, so the read cannot race with the write.
    std::thread([&] {
        try {
            c->run("SELECT 1");
        } catch (const core::RuntimeError &) {
            refused = true;
        }
    }).join();
    EXPECT_TRUE(refused);
}

TEST_F(SqliteConnectionTest, ConnectionNamesAreUniqueAndRemovedOnClose) {
    auto a = open();
    auto b = open();
    EXPECT_NE(a->connection_name(), b->connection_name());
    // Kept in a variable so that the name can still be looked up after the close.
    const QString name = a->connection_name();
    EXPECT_TRUE(QSqlDatabase::contains(name));
    a->close();
    EXPECT_FALSE(QSqlDatabase::contains(name));
}

TEST_F(SqliteConnectionTest, SqlExecutorAdapterRunsInsideTheCallersTransaction) {
    auto c = open();
    c->run("CREATE TABLE t (v INTEGER)");
    c->commit();
    ConnectionSqlExecutor executor(c);
    EXPECT_EQ(executor.dialect(), eklo::core::SqlDialect::SQLite);
    executor.execute("INSERT INTO t VALUES (?)", {7});
    const auto rows = executor.execute("SELECT v FROM t");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toInt(), 7);
    // The executor shares the connection, so this rollback also undoes the row it inserted.
    c->rollback();
    EXPECT_TRUE(executor.execute("SELECT v FROM t").isEmpty());
    EXPECT_THROW(executor.execute("SELECT nothing FROM t"), core::DatabaseError);
}

TEST(Placeholders, PercentFormsOutsideQuotes) {
    struct Case {
        const char *in;
        const char *out;
        int count;
    };
    // With a %s placeholder outside quotes, "%%" becomes "%" even inside a literal. With only "?"
    // placeholders the text stays as it is, so 'a%%' keeps both signs. Marks inside quotes are not
    // counted.
    const Case cases[] = {
        {"SELECT %s, %s", "SELECT ?, ?", 2},
        {"SELECT '%s', ?", "SELECT '%s', ?", 1},
        {"SELECT 'a%%b' || %s", "SELECT 'a%b' || ?", 1},
        {"SELECT x FROM t WHERE x LIKE 'a%%' AND y = %s", "SELECT x FROM t WHERE x LIKE 'a%' AND y = ?", 1},
        {"SELECT 5 %% %s", "SELECT 5 % ?", 1},
        {"SELECT x FROM t WHERE x LIKE 'a%%' AND y = ?", "SELECT x FROM t WHERE x LIKE 'a%%' AND y = ?", 1},
        {"SELECT \"odd?\" FROM t", "SELECT \"odd?\" FROM t", 0},
    };
    for (const auto &c : cases) {
        // Starts at -1 so that a count of 0, as for "odd?", proves the function wrote it.
        int count = -1;
        EXPECT_EQ(normalize_placeholders(c.in, &count), QString(c.out)) << c.in;
        EXPECT_EQ(count, c.count) << c.in;
    }
}

TEST(Identifiers, OnlyPlainNamesPass) {
    for (const char *good : {"books", "books_schema", "_x1", "Book_Pages", "a"})
        EXPECT_TRUE(is_identifier(good)) << good;
    // Covers an empty name, a leading digit, punctuation, spaces, quotes and letters outside
    // ASCII.
    for (const char *bad : {"", "1abc", "books; DROP TABLE x", "a.b", "a b", "\"q\"", "книги", "a-b"})
        EXPECT_FALSE(is_identifier(bad)) << bad;
    // PostgreSQL keeps at most 63 bytes of a name, so 64 characters are too many.
    EXPECT_FALSE(is_identifier(QString(64, 'a')));
    EXPECT_EQ(qualified_table("books", "book_pages"), QString("books.book_pages"));
    // Without a schema the table name stands alone, with no leading dot.
    EXPECT_EQ(qualified_table("", "book_pages"), QString("book_pages"));
    try {
        qualified_table("x;y", "t");
        FAIL();
    } catch (const core::ValueError &e) {
        EXPECT_EQ(e.message(), QString("Invalid schema name"));
    }
    // The table name is checked too, even when the schema is good.
    EXPECT_THROW(qualified_table("s", "t t"), core::ValueError);
}

} // namespace
