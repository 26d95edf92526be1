#include "eklo_book/db/tests/connection_checks.h"

#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace eklo::book::testing {

namespace {

std::string contents(const ConnectionPtr &c) {
    QStringList out;
    for (const auto &row : c->run("SELECT id, v FROM t ORDER BY id").rows)
        out << row[0].toString() + "=" + row[1].toString();
    return out.join(u' ').toStdString();
}

void fresh_table(const ConnectionPtr &c) {
    c->run("DROP TABLE IF EXISTS t");
    c->run("CREATE TABLE t (id INTEGER PRIMARY KEY, v INTEGER)");
    c->run("INSERT INTO t (id, v) VALUES (1, 1), (2, 2)");
    c->commit();
}

} // namespace

void check_writing_forms_roll_back(const ConnectionPtr &c) {
    struct Form {
        const char *sql;
        QVariantList params;
        bool sqlite_only;
    };
    const Form forms[] = {
        {"WITH x(v) AS (SELECT 1) INSERT INTO t (id, v) SELECT 10, v FROM x", {}, false},
        {"WITH x(v) AS (SELECT CAST(? AS INTEGER)) INSERT INTO t (id, v) SELECT 11, v FROM x", {5}, false},
        {"WITH x(v) AS (SELECT 5) UPDATE t SET v = (SELECT v FROM x) WHERE id = 1", {}, false},
        {"WITH x(id) AS (SELECT 2) DELETE FROM t WHERE id IN (SELECT id FROM x)", {}, false},
        {"REPLACE INTO t (id, v) VALUES (1, 7)", {}, true},
        {"INSERT INTO t (id, v) VALUES (1, 8) ON CONFLICT (id) DO UPDATE SET v = excluded.v", {}, false},
        {"INSERT INTO t (id, v) VALUES (?, ?) ON CONFLICT (id) DO NOTHING", {30, 3}, false},
        {"-- a note first\n/* and a block */\n\n  INSERT INTO t (id, v) VALUES (20, 1)", {}, false},
        {"\n\n   \tUPDATE t SET v = 9", {}, false},
        {"/* leading */ DELETE FROM t", {}, false},
    };
    fresh_table(c);
    const std::string before = contents(c);
    for (const Form &f : forms) {
        if (f.sqlite_only && c->is_postgresql()) continue;
        c->run(f.sql, f.params);
        EXPECT_TRUE(c->in_transaction()) << f.sql;
        EXPECT_NE(contents(c), before) << f.sql;
        c->rollback();
        EXPECT_EQ(contents(c), before) << f.sql;
        if (c->is_postgresql()) c->rollback();
    }
    // A read alone opens nothing on SQLite, so an idle reader holds no lock.
    c->run("WITH x(v) AS (SELECT 1) SELECT v FROM x");
    if (!c->is_postgresql()) EXPECT_FALSE(c->in_transaction());
    c->rollback();
}

void check_transaction_guard(const ConnectionPtr &c) {
    fresh_table(c);
    {
        Transaction t(*c);
        c->run("UPDATE t SET v = 10 WHERE id = 1");
    }
    EXPECT_FALSE(c->in_transaction());
    c->rollback();
    EXPECT_EQ(contents(c), "1=10 2=2");

    // An exception rolls the whole transaction back, a caught one only its savepoint.
    EXPECT_THROW(
        {
            Transaction outer(*c);
            c->run("UPDATE t SET v = 11 WHERE id = 1");
            try {
                Transaction inner(*c);
                EXPECT_TRUE(inner.nested());
                c->run("UPDATE t SET v = 20 WHERE id = 2");
                c->run("INSERT INTO t (id, v) VALUES (1, 0)"); // a duplicate key fails the statement
            } catch (const core::IntegrityError &) {
            }
            {
                Transaction inner(*c);
                c->run("INSERT INTO t (id, v) VALUES (3, 3)");
            }
            EXPECT_EQ(contents(c), "1=11 2=2 3=3");
            throw std::runtime_error("stop");
        },
        std::runtime_error);
    EXPECT_FALSE(c->in_transaction());
    EXPECT_EQ(contents(c), "1=10 2=2");
    c->rollback();

    {
        Transaction outer(*c);
        {
            Transaction inner(*c); // a savepoint even before the outer guard's first statement
            EXPECT_TRUE(inner.nested());
            c->run("DELETE FROM t WHERE id = 2");
        }
        EXPECT_TRUE(c->in_transaction());
    }
    c->rollback();
    EXPECT_EQ(contents(c), "1=10");

    // Ending by hand: a rolled-back guard commits nothing at its end.
    {
        Transaction t(*c);
        c->run("DELETE FROM t");
        t.rollback();
    }
    EXPECT_EQ(contents(c), "1=10");
    c->rollback();

    // A failing commit at scope end is reported, not swallowed, and leaves no transaction open.
    c->run("CREATE TABLE parent (id INTEGER PRIMARY KEY)");
    c->run("CREATE TABLE child (p INTEGER REFERENCES parent (id) DEFERRABLE INITIALLY DEFERRED)");
    c->commit();
    if (!c->is_postgresql()) c->run("PRAGMA foreign_keys = ON");
    EXPECT_THROW(
        {
            Transaction t(*c);
            c->run("INSERT INTO child VALUES (99)");
        },
        core::DatabaseError);
    EXPECT_FALSE(c->in_transaction());
    EXPECT_EQ(c->run("SELECT count(*) FROM child").rows[0][0].toInt(), 0);
    c->rollback();
}

void check_statement_reuse(const ConnectionPtr &c, const ConnectionPtr &other) {
    fresh_table(c);
    const QString by_id = "SELECT * FROM t WHERE id = ?";
    const QString value = "SELECT v FROM t WHERE id = ?";
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(c->run(by_id, {1}).columns->size(), 2);
        EXPECT_EQ(c->run(value, {2}).rows.at(0).at(0).toInt(), 2);
    }
    EXPECT_GE(c->statement_cache_size(), 1);
    c->rollback();

    other->run("ALTER TABLE t ADD COLUMN note TEXT");
    other->run("UPDATE t SET v = 5, note = 'x' WHERE id = 2");
    other->commit();
    const auto row = c->run(by_id, {2});
    ASSERT_EQ(row.columns->size(), 3);
    EXPECT_EQ(row.rows.at(0).at(2).toString(), QString("x"));
    EXPECT_EQ(c->run(value, {2}).rows.at(0).at(0).toInt(), 5);
    c->rollback();

    if (c->is_postgresql()) {
        // A column whose type changes under a kept statement: prepared again in a transaction of
        // its own; inside an open one the statement fails once and is then prepared again.
        other->run("ALTER TABLE t ALTER COLUMN v TYPE TEXT USING v::text");
        other->commit();
        EXPECT_EQ(c->run(value, {2}).rows.at(0).at(0).toString(), QString("5"));
        c->rollback();
        EXPECT_EQ(c->run(value, {2}).rows.at(0).at(0).toString(), QString("5")); // kept again
        c->rollback();
        c->run("SELECT 1");
        other->run("ALTER TABLE t ALTER COLUMN v TYPE INTEGER USING v::integer");
        other->commit();
        EXPECT_THROW(c->run(value, {2}), core::DatabaseError);
        c->rollback();
        EXPECT_EQ(c->run(value, {2}).rows.at(0).at(0).toInt(), 5);
        c->rollback();
    }

    // The same text with other parameter values, and a failing run, leave the kept statement usable.
    EXPECT_THROW(c->run("INSERT INTO t (id, v) VALUES (?, ?)", {1, 1}), core::IntegrityError);
    c->rollback();
    c->run("INSERT INTO t (id, v) VALUES (?, ?)", {3, 3});
    EXPECT_EQ(contents(c), "1=1 2=5 3=3");
    c->rollback();

    c->set_statement_cache_capacity(0);
    EXPECT_EQ(c->statement_cache_size(), 0);
    EXPECT_EQ(c->run(value, {1}).rows.at(0).at(0).toInt(), 1);
    EXPECT_EQ(c->statement_cache_size(), 0);
    c->set_statement_cache_capacity(64);
    c->rollback();
}

void check_streamed_reads(const ConnectionPtr &c) {
    fresh_table(c);
    c->run("DELETE FROM t");
    for (int i = 1; i <= 500; ++i) c->run("INSERT INTO t (id, v) VALUES (?, ?)", {i, i});
    c->commit();

    auto cur = c->cursor();
    cur.stream("SELECT id, v FROM t WHERE v > ? ORDER BY id", {0});
    EXPECT_EQ(cur.description(), QStringList({"id", "v"}));
    qint64 sum = 0;
    int count = 0;
    while (const auto row = cur.fetchone()) {
        sum += (*row)["v"].toLongLong();
        // Statements on the same connection while the stream is read: nothing of it is lost.
        if (++count == 10) c->run("UPDATE t SET v = 0 WHERE id = 500");
        if (count == 20) {
            auto second = c->cursor();
            second.stream("SELECT count(*) FROM t");
            EXPECT_EQ((*second.fetchone())[0].toInt(), 500);
        }
    }
    EXPECT_EQ(count, 500);
    EXPECT_EQ(sum, 500 * 501 / 2);
    c->rollback();

    // A stream left unread ends with its cursor; one still open when the connection commits keeps its rows.
    {
        auto unread = c->cursor();
        unread.stream("SELECT id FROM t ORDER BY id");
        EXPECT_EQ((*unread.fetchone())[0].toInt(), 1);
    }
    auto open = c->cursor();
    open.stream("SELECT id FROM t ORDER BY id");
    c->run("UPDATE t SET v = 1 WHERE id = 1");
    c->commit();
    EXPECT_EQ(open.fetchall().size(), 500);
}

void check_errors_after_the_first_row(const ConnectionPtr &c) {
    // Row 500 of 1000 fails while the statement runs: an integer overflow on SQLite, a division
    // by zero on PostgreSQL.
    const QString failing_select =
        c->is_postgresql()
            ? QStringLiteral("SELECT 1 / (x - 500) AS v FROM generate_series(1, 1000) AS x")
            : QStringLiteral("WITH RECURSIVE s(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM s WHERE x < 1000)"
                             " SELECT CASE WHEN x = 500 THEN abs(-9223372036854775808) ELSE x END AS v FROM s");
    EXPECT_THROW(c->run(failing_select), core::DatabaseError);
    c->rollback();
    EXPECT_THROW(c->cursor().execute(failing_select).fetchall(), core::DatabaseError);
    c->rollback();
    {
        Cursor streamed = c->cursor();
        streamed.stream(failing_select);
        int read = 0;
        const auto read_all = [&] {
            while (streamed.fetchone()) ++read;
        };
        EXPECT_THROW(read_all(), core::DatabaseError);
        EXPECT_LT(read, 500);
    }
    c->rollback();
    {
        // Settled by the next statement, the stream still ends in its failure (in autocommit, so
        // that PostgreSQL runs the next statement outside the failed one's transaction).
        c->set_autocommit(true);
        Cursor streamed = c->cursor();
        streamed.stream(failing_select);
        ASSERT_TRUE(streamed.fetchone());
        EXPECT_EQ(c->run("SELECT 7").rows.at(0).at(0).toInt(), 7);
        EXPECT_THROW(streamed.fetchall(), core::DatabaseError);
        c->set_autocommit(false);
    }

    // The constraint is checked at the commit, after the row came back.
    c->run("DROP TABLE IF EXISTS child");
    c->run("DROP TABLE IF EXISTS parent");
    c->run("CREATE TABLE parent (id INTEGER PRIMARY KEY)");
    c->run("CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id INTEGER"
           " REFERENCES parent (id) DEFERRABLE INITIALLY DEFERRED)");
    c->commit();
    if (!c->is_postgresql()) c->run("PRAGMA foreign_keys = ON");
    c->set_autocommit(true);
    EXPECT_THROW(c->run("INSERT INTO child (id, parent_id) VALUES (1, 99) RETURNING id"), core::IntegrityError);
    EXPECT_FALSE(c->in_transaction());
    c->run("INSERT INTO parent (id) VALUES (99)");
    EXPECT_EQ(c->run("INSERT INTO child (id, parent_id) VALUES (2, 99) RETURNING id").rows.at(0).at(0).toInt(), 2);
    EXPECT_EQ(c->run("SELECT count(*) FROM child").rows.at(0).at(0).toInt(), 1);
    c->set_autocommit(false);
}

} // namespace eklo::book::testing
