#include "eklo_book/db/books_connection.h"
#include "eklo_book/db/connection_manager.h"
#include "eklo_book/db/sql_executor_adapter.h"
#include "eklo_book/db/tests/connection_checks.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace eklo::book;
using eklo::book::testing::PgTestSchema;
namespace core = eklo::core;

namespace {

TEST(PostgresConnection, EveryWritingFormJoinsTheTransactionAndGuardsNest) {
    PgTestSchema pg;
    ASSERT_TRUE(pg.ok());
    auto c = pg.connect();
    eklo::book::testing::check_writing_forms_roll_back(c);
    eklo::book::testing::check_transaction_guard(c);
}

TEST(PostgresConnection, KeptStatementsAndStreamedReads) {
    PgTestSchema pg;
    ASSERT_TRUE(pg.ok());
    eklo::book::testing::check_statement_reuse(pg.connect(), pg.connect());
    eklo::book::testing::check_streamed_reads(pg.connect());
}

TEST(PostgresConnection, ErrorsAfterTheFirstRowRaise) {
    PgTestSchema pg;
    ASSERT_TRUE(pg.ok());
    eklo::book::testing::check_errors_after_the_first_row(pg.connect());
}

// A transaction PostgreSQL has aborted cannot be committed: its COMMIT is answered by a rollback,
// which raises instead of passing for a commit; a text of several statements raises the first
// failing one's error.
TEST(PostgresConnection, ACommitThePostgresServerRollsBackRaises) {
    PgTestSchema pg;
    ASSERT_TRUE(pg.ok());
    auto c = pg.connect();
    const auto stored = [&](const QString &table) {
        return c->run("SELECT count(*) FROM pg_tables WHERE tablename = ?", {table}).rows.at(0).at(0).toInt();
    };
    const struct {
        const char *table;
        const char *text;
    } texts[] = {
        {"a1", "CREATE TABLE a1 (x integer); INSERT INTO a1 VALUES (1); SELECT 1 / 0"},
        {"a2", "CREATE TABLE a2 (x integer); SELECT 1 / 0; INSERT INTO a2 VALUES (1)"},
        {"a3", "SELECT 1 / 0; CREATE TABLE a3 (x integer)"},
    };
    for (const auto &t : texts) {
        try {
            Transaction guard(*c);
            c->run(t.text);
            ADD_FAILURE() << t.text << ": no error";
        } catch (const core::DatabaseError &e) {
            EXPECT_TRUE(e.message().contains("division by zero")) << t.text << ": " << e.message().toStdString();
        }
        EXPECT_FALSE(c->in_transaction()) << t.text;
        EXPECT_EQ(stored(t.table), 0) << t.text;
    }
    // A text whose statements all pass runs whole.
    c->run("CREATE TABLE kept (x integer); INSERT INTO kept VALUES (5); INSERT INTO kept VALUES (6);");
    c->commit();
    EXPECT_EQ(c->run("SELECT sum(x) FROM kept").rows.at(0).at(0).toInt(), 11);
    c->run("DELETE FROM kept");
    c->commit();
    // An error the caller caught leaves the transaction aborted: committing it raises that error.
    c->run("INSERT INTO kept VALUES (1)");
    EXPECT_THROW(c->run("SELECT 1 / 0"), core::DatabaseError);
    try {
        c->commit();
        ADD_FAILURE() << "the commit of an aborted transaction passed";
    } catch (const core::DatabaseError &e) {
        EXPECT_TRUE(e.message().contains("rolled back")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("division by zero")) << e.message().toStdString();
    }
    EXPECT_FALSE(c->in_transaction());
    // So does a streamed result failing after its first row, its failure kept for its reader.
    c->run("INSERT INTO kept VALUES (2)");
    Cursor streamed = c->cursor();
    streamed.stream("SELECT 1 / (x - 500) AS v FROM generate_series(1, 1000) AS x");
    ASSERT_TRUE(streamed.fetchone());
    EXPECT_THROW(c->commit(), core::DatabaseError);
    EXPECT_THROW(streamed.fetchall(), core::DatabaseError);
    EXPECT_EQ(c->run("SELECT count(*) FROM kept").rows.at(0).at(0).toInt(), 0);
    c->rollback();
    // A failure undone by its savepoint leaves the transaction whole.
    {
        Transaction outer(*c);
        c->run("INSERT INTO kept VALUES (3)");
        try {
            Transaction inner(*c);
            c->run("SELECT 1 / 0");
        } catch (const core::DatabaseError &) {
        }
        c->run("INSERT INTO kept VALUES (4)");
    }
    EXPECT_EQ(c->run("SELECT sum(x) FROM kept").rows.at(0).at(0).toInt(), 7);
    c->rollback();
}

// A result read whole gives what a result read row by row gives: the same columns, values and
// types, nulls, a kept statement run again with other values, a failing row's error.
TEST(PostgresConnection, AResultReadWholeIsTheResultReadRowByRow) {
    PgTestSchema pg;
    ASSERT_TRUE(pg.ok());
    auto c = pg.connect();
    const QString statement = QStringLiteral("SELECT g AS n, 'row ' || g AS text, CASE WHEN g % 3 = 0 THEN NULL ELSE g "
                                             "* 1.5 END AS maybe, g % 2 = 0 AS even, "
                                             "'{\"a\": 1}'::jsonb AS doc FROM generate_series(1, ?) g");
    for (const int rows : {0, 1, 700}) {
        const StatementResult whole = c->run_read_whole(statement, {rows});
        const StatementResult by_row = c->run(statement, {rows});
        ASSERT_TRUE(whole.columns && by_row.columns);
        EXPECT_EQ(*whole.columns, *by_row.columns);
        ASSERT_EQ(whole.rows.size(), rows);
        EXPECT_EQ(whole.rows, by_row.rows);
        for (qsizetype i = 0; i < whole.rows.size(); ++i)
            for (qsizetype k = 0; k < whole.rows[i].size(); ++k)
                EXPECT_EQ(whole.rows[i][k].typeId(), by_row.rows[i][k].typeId()) << i << " " << k;
    }
    EXPECT_THROW(c->run_read_whole("SELECT 1 / (x - 500) AS v FROM generate_series(1, 1000) AS x"),
                 core::DatabaseError);
    c->rollback();
    EXPECT_EQ(c->run_read_whole("SELECT 7").rows.at(0).at(0).toInt(), 7);
}

// A statement sent and received later is run as run() runs it: the transaction it begins, every
// row of its result, its failure; what uses the connection meanwhile waits for it first.
TEST(PostgresConnection, ASentStatementIsRunAsRunRunsIt) {
    PgTestSchema pg;
    ASSERT_TRUE(pg.ok());
    auto c = pg.connect();
    c->run("CREATE TABLE sent (x integer)");
    c->commit();
    const auto count = [&](const ConnectionPtr &on) {
        return on->run("SELECT count(*) FROM sent").rows.at(0).at(0).toInt();
    };
    const QString insert = QStringLiteral("INSERT INTO sent SELECT g FROM generate_series(1, ?) g RETURNING x");

    // The statement that begins the transaction: the transaction is open before its reply is read,
    // and a rollback then undoes the statement.
    c->send(insert, {3});
    EXPECT_TRUE(c->in_transaction());
    EXPECT_THROW(c->send(insert, {1}), core::RuntimeError);
    EXPECT_EQ(c->receive().rows, (QList<QVariantList>{{1}, {2}, {3}}));
    c->rollback();
    EXPECT_FALSE(c->in_transaction());
    EXPECT_EQ(count(c), 0);
    c->rollback();
    // A guard left by an exception before the reply is read rolls it back too.
    try {
        Transaction guard(*c);
        c->send(insert, {2});
        throw core::ValueError("left");
    } catch (const core::ValueError &) {
    }
    EXPECT_FALSE(c->in_transaction());
    EXPECT_EQ(count(pg.connect()), 0);
    c->rollback();

    // Inside a transaction, after a query read row by row by Qt's driver: every row, and a
    // statement run meanwhile sees what the sent one did, its own result kept for receive().
    c->run("INSERT INTO sent VALUES (0)");
    EXPECT_EQ(c->run("SELECT x FROM sent").rows.size(), 1);
    c->send(insert, {700});
    EXPECT_EQ(count(c), 701);
    const StatementResult received = c->receive();
    ASSERT_EQ(received.rows.size(), 700);
    EXPECT_EQ(received.rows.last(), QVariantList{700});
    c->commit();
    EXPECT_EQ(count(pg.connect()), 701);
    EXPECT_THROW(c->receive(), core::RuntimeError);

    // A failing statement raises at receive() and leaves the transaction aborted, as run() does.
    c->send("INSERT INTO sent SELECT 1 / (g - 2) FROM generate_series(1, ?) g", {3});
    try {
        c->receive();
        ADD_FAILURE() << "no failure";
    } catch (const core::DatabaseError &e) {
        EXPECT_TRUE(e.message().contains("division by zero")) << e.message().toStdString();
    }
    EXPECT_THROW(c->commit(), core::DatabaseError);
    EXPECT_FALSE(c->in_transaction());
    EXPECT_EQ(count(c), 701);
    c->rollback();
}

// A statement run with its transaction's commit: committed with it, or, where it fails, the
// transaction as before it and still open, whether it goes through libpq or Qt's driver.
TEST(PostgresConnection, AStatementRunThenCommittedCommitsOnlyWithIt) {
    PgTestSchema pg;
    ASSERT_TRUE(pg.ok());
    auto c = pg.connect();
    c->run("CREATE TABLE then_commit (x integer, at timestamp, CONSTRAINT one_x UNIQUE (x) DEFERRABLE)");
    c->commit();
    const auto stored = [&] {
        QStringList out;
        for (const QVariantList &row : pg.connect()->run("SELECT x FROM then_commit ORDER BY x").rows)
            out << row.at(0).toString();
        return out.join(u',');
    };
    const struct {
        const char *name;
        QVariantList values; // a time of day goes through Qt's driver
    } ways[] = {{"libpq", {2}}, {"Qt's driver", {2, QDateTime(QDate(2020, 1, 2), QTime(3, 4))}}};
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        c->run("DELETE FROM then_commit");
        c->commit();
        c->run("INSERT INTO then_commit (x) VALUES (1)");
        const QString insert = way.values.size() == 1
                                   ? QStringLiteral("INSERT INTO then_commit (x) VALUES (?) RETURNING x")
                                   : QStringLiteral("INSERT INTO then_commit (x, at) VALUES (?, ?) RETURNING x");
        // A failing statement: the row before it stays, the transaction open and usable.
        QVariantList duplicate = way.values;
        duplicate[0] = 1;
        EXPECT_THROW(c->run_then_commit(insert, duplicate), core::IntegrityError);
        EXPECT_TRUE(c->in_transaction());
        EXPECT_EQ(stored(), "");
        EXPECT_EQ(c->run("SELECT count(*) FROM then_commit").rows.at(0).at(0).toInt(), 1);
        // One that passes commits both rows.
        EXPECT_EQ(c->run_then_commit(insert, way.values).rows, (QList<QVariantList>{{2}}));
        EXPECT_FALSE(c->in_transaction());
        EXPECT_EQ(stored(), "1,2");
        // A commit that fails raises with the transaction over.
        c->run("SET CONSTRAINTS one_x DEFERRED");
        EXPECT_THROW(c->run_then_commit(insert, duplicate), core::IntegrityError);
        EXPECT_FALSE(c->in_transaction());
        EXPECT_EQ(stored(), "1,2");
    }
    // Outside a transaction: run, then committed.
    c->run("DELETE FROM then_commit");
    c->commit();
    EXPECT_EQ(c->run_then_commit("INSERT INTO then_commit (x) VALUES (?) RETURNING x", {3}).rows.size(), 1);
    EXPECT_FALSE(c->in_transaction());
    EXPECT_EQ(stored(), "3");
}

TEST(PostgresConnection, PooledConnectionWithSearchPathReturningIdsAndRelease) {
    PgTestSchema pg;
    ASSERT_TRUE(pg.ok());
    ConnectionManager manager(pg.config());
    auto c = manager.connect();
    EXPECT_EQ(manager.connect(), c);
    EXPECT_TRUE(c->is_postgresql());
    EXPECT_EQ(c->run("SHOW search_path").rows[0][0].toString(), pg.schema() + ", public");
    c->run("CREATE TABLE items (item_id SERIAL PRIMARY KEY, name TEXT NOT NULL UNIQUE)");
    auto cur = c->cursor();
    cur.execute("INSERT INTO items (name) VALUES (%s) RETURNING item_id", {"Ко"});
    const auto id = cur.fetchone();
    ASSERT_TRUE(id);
    EXPECT_EQ((*id)["item_id"].toInt(), 1);
    c->commit();

    // The search path survives a rollback, and failed statements become the suite's errors.
    c->run("INSERT INTO items (name) VALUES (?)", {"x"});
    c->rollback();
    EXPECT_EQ(c->run("SHOW search_path").rows[0][0].toString(), pg.schema() + ", public");
    EXPECT_THROW(c->run("INSERT INTO items (name) VALUES (?)", {"Ко"}), core::IntegrityError);
    c->rollback();
    EXPECT_THROW(c->run("SELECT * FROM no_such_table"), core::DatabaseError);
    c->rollback();

    // Closing the connection itself gives it back to the pool; the manager's close ends the pool.
    const QString name = c->connection_name();
    ASSERT_TRUE(manager.pool());
    EXPECT_EQ(manager.pool()->used_count(), 1);
    c->run("INSERT INTO items (name) VALUES (?)", {"uncommitted"});
    c->close();
    EXPECT_EQ(manager.pool()->used_count(), 0);
    EXPECT_EQ(manager.pool()->idle_count(), 1);
    auto again = manager.connect();
    EXPECT_EQ(again->connection_name(), name);                                 // the same pooled session
    EXPECT_EQ(again->run("SELECT count(*) FROM items").rows[0][0].toInt(), 1); // nothing committed on give-back
    manager.close();
    EXPECT_TRUE(again->closed());
    EXPECT_FALSE(QSqlDatabase::contains(name));
    EXPECT_EQ(manager.pool(), nullptr);
}

// PostgreSQL text cannot hold NUL, and Qt's driver would cut the statement at it: such a value is
// refused plainly, and the connection goes on; quotes in bound text stay text.
TEST(PostgresConnection, BoundTextWithNulIsRefusedAndQuotesStayText) {
    PgTestSchema pg;
    ASSERT_TRUE(pg.ok());
    auto c = pg.connect();
    c->run("CREATE TABLE notes (body TEXT)");
    try {
        c->run("INSERT INTO notes (body) VALUES (?)", {QString("a") + QChar(0) + "b"});
        ADD_FAILURE() << "a NUL went through";
    } catch (const core::ValueError &e) {
        EXPECT_EQ(e.message(), "Parameter 1 holds a NUL character, which PostgreSQL text cannot store");
    }
    const QString quoted = "it's '); DROP TABLE notes; --";
    c->run("INSERT INTO notes (body) VALUES (?)", {quoted});
    EXPECT_EQ(c->run("SELECT body FROM notes").rows.value(0).value(0).toString(), quoted);
    c->rollback();
}

TEST(PostgresConnection, ConnectionKeptWithoutItsManagerStaysOpenUntilClosed) {
    PgTestSchema pg;
    ASSERT_TRUE(pg.ok());
    ConnectionPtr c;
    {
        ConnectionManager manager(pg.config());
        c = manager.connect();
    }
    ASSERT_FALSE(c->closed());
    EXPECT_EQ(c->run("SHOW search_path").rows[0][0].toString(), pg.schema() + ", public");
    c->run("CREATE TABLE kept (v INTEGER)");
    c->commit();
    const QString name = c->connection_name();
    c->close(); // back to its pool, which goes with it
    EXPECT_FALSE(QSqlDatabase::contains(name));

    // A manager whose connection nobody else holds still closes it.
    QString held;
    {
        ConnectionManager manager(pg.config());
        held = manager.connect()->connection_name();
    }
    EXPECT_FALSE(QSqlDatabase::contains(held));
}

TEST(PostgresConnection, PoolLimitAndCloseAll) {
    PgTestSchema pg;
    ASSERT_TRUE(pg.ok());
    const auto cfg = pg.config();
    PostgresPool pool({cfg.pg_host, cfg.pg_port, cfg.pg_database, cfg.pg_user, cfg.pg_password, pg.schema(), 5}, 1, 2);
    EXPECT_EQ(pool.idle_count(), 1);
    auto a = pool.getconn();
    auto b = pool.getconn();
    EXPECT_THROW(pool.getconn(), core::OperationalError);
    pool.putconn(a);
    auto c = pool.getconn();
    EXPECT_EQ(c->connection_name(), a->connection_name());
    pool.closeall();
    EXPECT_TRUE(b->closed());
    EXPECT_TRUE(c->closed());
    EXPECT_FALSE(QSqlDatabase::contains(b->connection_name()));
    EXPECT_THROW(pool.getconn(), core::OperationalError);
}

TEST(PostgresConnection, EachThreadUsesAPoolOfItsOwn) {
    PgTestSchema pg;
    ASSERT_TRUE(pg.ok());
    ConnectionManager main_manager(pg.config());
    auto main_connection = main_manager.connect();
    int seen_in_thread = 0;
    bool refused = false;
    std::thread worker([&] {
        try {
            main_connection->run("SELECT 1");
        } catch (const core::RuntimeError &) {
            refused = true; // a connection of another thread
        }
        ConnectionManager own(pg.config());
        seen_in_thread = own.connect()->run("SELECT 2").rows[0][0].toInt();
        own.close();
    });
    worker.join();
    EXPECT_TRUE(refused);
    EXPECT_EQ(seen_in_thread, 2);
    EXPECT_EQ(main_connection->run("SELECT 3").rows[0][0].toInt(), 3);
}

TEST(PostgresConnection, RefusedLoginIsAConnectionErrorAndKeepsNothing) {
    PgTestSchema pg;
    ASSERT_TRUE(pg.ok());
    DatabaseConfig bad = pg.config();
    bad.pg_password = "wrong password";
    ConnectionManager manager(bad);
    const QStringList before = QSqlDatabase::connectionNames();
    try {
        manager.connect();
        FAIL() << "connected with a wrong password";
    } catch (const core::ConnectionError &e) {
        EXPECT_TRUE(e.message().contains("refused the credentials")) << e.what();
        EXPECT_FALSE(e.message().contains("wrong password"));
    }
    EXPECT_FALSE(manager.has_connection());
    EXPECT_EQ(QSqlDatabase::connectionNames(), before);
    // The next call tries again (and fails again the same way).
    EXPECT_THROW(manager.connect(), core::ConnectionError);
}

TEST(PostgresConnection, ServerThatNeverAnswersTimesOut) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len);

    DatabaseConfig silent = DatabaseConfig::create_postgresql("127.0.0.1", "d", "u", "p", ntohs(addr.sin_port), "s");
    silent.pg_connect_timeout = 2;
    ConnectionManager manager(silent);
    QElapsedTimer timer;
    timer.start();
    try {
        manager.connect();
        FAIL() << "connected to a silent server";
    } catch (const core::ConnectionError &e) {
        EXPECT_TRUE(e.message().contains("did not answer within 2 seconds")) << e.what();
    }
    EXPECT_LT(timer.elapsed(), 15000);
    ::close(listener);
}

TEST(PostgresConnection, TableAndColumnTestsInTheProfilesSchema) {
    PgTestSchema pg;
    ASSERT_TRUE(pg.ok());
    auto c = pg.connect();
    c->run("CREATE TABLE book_pages (page_id SERIAL PRIMARY KEY, page_number INTEGER)");
    c->run("CREATE TABLE public_only_" + pg.schema() + " (x INTEGER)"); // lives in the schema too
    c->commit();
    std::optional<DatabaseConfig> cfg = pg.config();
    auto cur = c->cursor();
    EXPECT_TRUE(_viewer_table_exists(cur, "Book_Pages", cfg));
    EXPECT_FALSE(_viewer_table_exists(cur, "book_diagrams", cfg));
    EXPECT_TRUE(_viewer_column_exists(cur, "book_pages", "PAGE_NUMBER", cfg));
    EXPECT_FALSE(_viewer_column_exists(cur, "book_pages", "n_page", cfg));
    DatabaseConfig capitals = pg.config();
    capitals.pg_schema = pg.schema().toUpper();
    EXPECT_TRUE(_viewer_column_exists(cur, "book_pages", "page_number", capitals));
    DatabaseConfig other = pg.config();
    other.pg_schema = "public";
    EXPECT_FALSE(_viewer_table_exists(cur, "book_pages", other));
}

TEST(PostgresConnection, RowLocksMakeASecondWriterWait) {
    PgTestSchema pg;
    ASSERT_TRUE(pg.ok());
    auto a = pg.connect();
    auto b = pg.connect();
    a->run("CREATE TABLE t (id INTEGER PRIMARY KEY, v INTEGER)");
    a->run("INSERT INTO t VALUES (1, 0)");
    a->commit();
    a->run("SELECT v FROM t WHERE id = ? FOR UPDATE", {1});
    b->run("SET lock_timeout = '200ms'");
    EXPECT_THROW(b->run("SELECT v FROM t WHERE id = ? FOR UPDATE", {1}), core::OperationalError);
    b->rollback();
    a->commit();
    EXPECT_NO_THROW(b->run("SELECT v FROM t WHERE id = ? FOR UPDATE", {1}));
    b->rollback();
}

TEST(PostgresConnection, SqlExecutorAdapterOnPostgres) {
    PgTestSchema pg;
    ASSERT_TRUE(pg.ok());
    auto c = pg.connect();
    ConnectionSqlExecutor executor(c);
    EXPECT_EQ(executor.dialect(), eklo::core::SqlDialect::PostgreSQL);
    executor.execute("CREATE TABLE t (v INTEGER)");
    executor.execute("INSERT INTO t VALUES (?)", {3});
    EXPECT_EQ(executor.execute("SELECT v FROM t WHERE v = ?", {3}).size(), 1);
    EXPECT_TRUE(c->in_transaction());
    c->rollback();
    EXPECT_THROW(executor.execute("SELECT v FROM t"), core::DatabaseError);
}

} // namespace
