// PostgreSQL statements with parameters run apart from Qt's driver: every value callers get back,
// every value the server takes and every error read as they read through Qt's driver itself,
// which each case also runs on the same session.
#include "eklo_book/db/connection_manager.h"
#include "eklo_book/db/sql_errors.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_core/errors.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>
#include <cmath>
#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::book::testing::PgTestSchema;
namespace core = eklo::core;

namespace {

// A value as a comparable text: its type, and what it holds (date-times with their offset).
std::string shown(const QVariant &v) {
    QString held;
    if (!v.isValid()) held = QStringLiteral("<invalid>");
    else if (v.typeId() == QMetaType::QDateTime)
        held = v.toDateTime().toString(Qt::ISODateWithMs) +
               QStringLiteral(" spec %1").arg(int(v.toDateTime().timeSpec()));
    else if (v.typeId() == QMetaType::Double && std::isnan(v.toDouble())) held = QStringLiteral("nan");
    else if (v.typeId() == QMetaType::Double) held = QString::number(v.toDouble(), 'g', 17);
    else if (v.typeId() == QMetaType::QByteArray) held = QString::fromLatin1(v.toByteArray().toHex());
    else held = v.toString();
    return std::string(v.metaType().name() ? v.metaType().name() : "?") + " " + held.toStdString();
}

// An error's text without the lines that show where the server was (the position in the text and
// the context, up to the error code): Qt's driver sent the values inside an EXECUTE statement,
// which those lines quoted.
std::string without_position(const QString &error) {
    QStringList kept;
    bool context = false;
    for (const QString &line : error.split(u'\n')) {
        if (line.startsWith("CONTEXT:")) context = true;
        else if (line.startsWith("(") || line.startsWith("DETAIL:") || line.startsWith("HINT:")) context = false;
        if (!context && !line.startsWith("LINE ") && line.trimmed() != "^") kept << line;
    }
    return kept.join(u'\n').toStdString();
}

// What Qt's driver gives for `sql` run on the connection's own session, with `params` bound.
struct QtOutcome {
    QList<QVariantList> rows;
    qint64 rows_affected = -1;
    QString error;
};

QtOutcome through_qt(const ConnectionPtr &c, const QString &sql, const QVariantList &params, bool forward_only) {
    QSqlQuery q(QSqlDatabase::database(c->connection_name(), false));
    q.setForwardOnly(forward_only);
    QtOutcome out;
    bool ok = q.prepare(sql);
    if (ok) {
        for (int i = 0; i < int(params.size()); ++i) q.bindValue(i, params[i]);
        ok = q.exec();
    }
    if (!ok) {
        out.error = sql_error_text(q.lastError());
        return out;
    }
    out.rows_affected = q.numRowsAffected();
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i) row << (q.value(i).isNull() ? QVariant() : q.value(i));
        out.rows << row;
    }
    return out;
}

// Every column type as Qt's driver reads it, row by row and whole, in a session whose time zone
// is not UTC.
TEST(PostgresValues, ColumnsOfEveryTypeReadAsQtsDriverReadsThem) {
    PgTestSchema pg;
    ASSERT_TRUE(pg.ok());
    auto c = pg.connect();
    c->set_autocommit(true);
    c->run("SET TIME ZONE INTERVAL '+05:30' HOUR TO MINUTE");
    const char *expressions[] = {
        "true",
        "false",
        "1::int2",
        "-7::int4",
        "0::int8",
        "9000000000::int8",
        "-9000000000::int8",
        "1.5::float4",
        "0.1::float8",
        "'NaN'::float8",
        "'Infinity'::float8",
        "'-Infinity'::float8",
        "12.345::numeric",
        "'NaN'::numeric",
        "123456789012345678901234567890.5::numeric",
        "'it''s'::text",
        "''::text",
        "'Ко'::varchar(4)",
        "'a'::char(3)",
        "'x'::name",
        "42::oid",
        "'\\x00ff5c'::bytea",
        "''::bytea",
        "'2024-02-29'::date",
        "'infinity'::date",
        "'13:45:06.789'::time",
        "'13:45:06+02'::timetz",
        "'2024-02-29 13:45:06.789'::timestamp",
        "'2024-02-29 13:45:06'::timestamp",
        "'2024-02-29 13:45:06.789+02'::timestamptz",
        "'infinity'::timestamptz",
        "'1 day 02:00'::interval",
        "'{\"a\": [1, 2]}'::json",
        "'{\"a\": 1}'::jsonb",
        "ARRAY[1, 2]",
        "ARRAY['a', 'b c', NULL]",
        "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'::uuid",
        "NULL::int",
        "NULL::text",
        "NULL::bytea",
        "NULL::timestamp",
        "NULL::bool",
    };
    for (const char *expression : expressions) {
        const QString sql = QStringLiteral("SELECT %1 AS v, ?::int AS p FROM generate_series(1, 2)").arg(expression);
        for (const bool whole : {false, true}) {
            SCOPED_TRACE(std::string(expression) + (whole ? " read whole" : " row by row"));
            const QtOutcome qt = through_qt(c, sql, {7}, !whole);
            ASSERT_TRUE(qt.error.isEmpty()) << qt.error.toStdString();
            const StatementResult ours = whole ? c->run_read_whole(sql, {7}) : c->run(sql, {7});
            ASSERT_TRUE(ours.columns);
            EXPECT_EQ(*ours.columns, (QStringList{"v", "p"}));
            EXPECT_EQ(ours.rows_affected, qt.rows_affected);
            ASSERT_EQ(ours.rows.size(), qt.rows.size());
            for (qsizetype r = 0; r < ours.rows.size(); ++r)
                for (qsizetype k = 0; k < 2; ++k) EXPECT_EQ(shown(ours.rows[r][k]), shown(qt.rows[r][k])) << r << k;
        }
    }
    // Counts of changed rows, and of rows given back by RETURNING.
    c->run("CREATE TABLE counted (x integer)");
    for (const char *sql :
         {"INSERT INTO counted SELECT g FROM generate_series(1, ?) g", "UPDATE counted SET x = x + ? WHERE x > 1",
          "DELETE FROM counted WHERE x > ? RETURNING x", "INSERT INTO counted VALUES (?) RETURNING x"}) {
        for (const bool whole : {false, true}) {
            SCOPED_TRACE(std::string(sql) + (whole ? " read whole" : " row by row"));
            const auto reset = [&] { c->run("TRUNCATE counted; INSERT INTO counted SELECT generate_series(1, 6)"); };
            reset();
            const QtOutcome qt = through_qt(c, sql, {3}, !whole);
            reset();
            const StatementResult ours = whole ? c->run_read_whole(sql, {3}) : c->run(sql, {3});
            EXPECT_EQ(ours.rows_affected, qt.rows_affected);
            EXPECT_EQ(ours.rows.size(), qt.rows.size());
        }
    }
}

// A value the server takes, by the parameter type it infers: the same stored value, or the same
// error, as the literal Qt's driver writes for it.
TEST(PostgresValues, BoundValuesReachTheServerAsQtsDriverSendsThem) {
    PgTestSchema pg;
    ASSERT_TRUE(pg.ok());
    auto c = pg.connect();
    c->set_autocommit(true);
    c->run("SET TIME ZONE INTERVAL '-03:00' HOUR TO MINUTE");
    c->run("CREATE TABLE target (i integer, t text)");
    const QStringList types = {"text", "varchar(8)", "integer", "bigint", "smallint",  "numeric",     "float8",
                               "real", "boolean",    "bytea",   "date",   "timestamp", "timestamptz", "json"};
    const QVariantList values = {
        QString("it's \\ 'q' Ко"),
        QString(""),
        QString(),
        QString("12"),
        QString("true"),
        QString("2024-02-29 10:00"),
        QByteArray("a\0\xff\\'", 5),
        QByteArray(),
        7,
        -7,
        qlonglong(9000000000),
        qulonglong(18000000000ULL),
        uint(4000000000U),
        0.1,
        2.5,
        -2.5,
        1e20,
        1e-5,
        std::nan(""),
        -HUGE_VAL,
        1.5f,
        true,
        false,
        QDate(2024, 2, 29),
        QDate(),
        QDateTime(QDate(2024, 2, 29), QTime(10, 0, 1, 250), Qt::UTC),
        QTime(10, 0, 1, 250),
        QVariant(),
    };
    const auto stored = [&](const QVariantList &rows) { return rows.isEmpty() ? QVariant() : rows.value(0); };
    // The statement stores or refuses the value as Qt's driver does.
    const auto as_qt = [&](const QString &sql, const QVariant &value) {
        SCOPED_TRACE(sql.toStdString() + " with " + shown(value));
        const QtOutcome qt = through_qt(c, sql, {value}, true);
        try {
            const StatementResult ours = c->run(sql, {value});
            EXPECT_TRUE(qt.error.isEmpty()) << qt.error.toStdString();
            ASSERT_EQ(ours.rows.size(), qt.rows.size());
            if (!ours.rows.isEmpty()) {
                EXPECT_EQ(shown(stored(ours.rows[0])), shown(stored(qt.rows[0])));
            }
        } catch (const core::DatabaseError &e) {
            EXPECT_EQ(without_position(e.message()), without_position(qt.error));
        }
    };
    for (const QString &type : types) {
        // The type given by a cast, by a column assigned and by an operator.
        const QStringList statements = {
            QStringLiteral("SELECT (?::%1)::text").arg(type),
            QStringLiteral("SELECT count(*) FROM target WHERE (?::%1)::text IS NOT NULL").arg(type),
        };
        for (const QVariant &value : values)
            for (const QString &sql : statements) as_qt(sql, value);
    }
    // Parameters typed by their column, and by operators.
    const QStringList contexts = {"INSERT INTO target (i) VALUES (?) RETURNING i::text",
                                  "INSERT INTO target (t) VALUES (?) RETURNING t",
                                  "SELECT (? = 3)::text",
                                  "SELECT ? || 'x'",
                                  "SELECT (? + 1.5)::text",
                                  "SELECT (now() - now() + ?)::text"};
    for (const QString &sql : contexts)
        for (const QVariant &value : values) as_qt(sql, value);
}

// The server sees the statement with its placeholders, not the values written into it, and a
// failing statement raises the error, class and code Qt's driver gives.
TEST(PostgresValues, ValuesGoApartFromTheTextAndErrorsStayAsTheyWere) {
    PgTestSchema pg;
    ASSERT_TRUE(pg.ok());
    auto c = pg.connect();
    const QString seen =
        c->run("SELECT current_query(), ?::text", {QStringLiteral("needle")}).rows.at(0).at(0).toString();
    EXPECT_FALSE(seen.contains("needle")) << seen.toStdString();
    EXPECT_TRUE(seen.contains("$1")) << seen.toStdString();
    c->rollback();

    c->run("CREATE TABLE keyed (id integer PRIMARY KEY, n integer CHECK (n > 0))");
    c->run("INSERT INTO keyed VALUES (1, 1)");
    c->run("SELECT n FROM keyed WHERE id = ?", {1});
    c->commit();
    const struct {
        const char *sql;
        QVariantList params;
        bool integrity;
        bool aborts; // a statement the server cannot prepare fails before its transaction begins
    } failures[] = {
        {"INSERT INTO keyed VALUES (?, 1)", {1}, true, true},
        {"INSERT INTO keyed VALUES (?, ?)", {2, -1}, true, true},
        {"SELECT ?::integer", {QStringLiteral("seven")}, false, true},
        {"SELECT no_such_column FROM keyed WHERE id = ?", {1}, false, false},
        {"SELEC ?", {1}, false, false},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.sql);
        const QtOutcome qt = through_qt(c, f.sql, f.params, true);
        ASSERT_FALSE(qt.error.isEmpty());
        try {
            c->run(f.sql, f.params);
            ADD_FAILURE() << "no error";
        } catch (const core::IntegrityError &e) {
            EXPECT_TRUE(f.integrity);
            EXPECT_EQ(without_position(e.message()), without_position(qt.error));
        } catch (const core::DatabaseError &e) {
            EXPECT_FALSE(f.integrity);
            EXPECT_EQ(without_position(e.message()), without_position(qt.error));
        }
        // The transaction the statement began is aborted: the next kept statement raises its error.
        if (f.aborts) {
            try {
                c->run("SELECT n FROM keyed WHERE id = ?", {1});
                ADD_FAILURE() << "the aborted transaction went on";
            } catch (const core::DatabaseError &e) {
                EXPECT_NE(without_position(e.message()).find(without_position(qt.error)), std::string::npos)
                    << e.message().toStdString();
            }
        }
        c->rollback();
        EXPECT_EQ(c->run("SELECT n FROM keyed WHERE id = ?", {1}).rows.at(0).at(0).toInt(), 1);
        c->rollback();
    }
}

// Statements prepared apart from Qt's driver are freed on the server when their cache lets them go
// and when the connection goes back to its pool.
TEST(PostgresValues, PreparedStatementsLeaveWithTheirCache) {
    PgTestSchema pg;
    ASSERT_TRUE(pg.ok());
    ConnectionManager manager(pg.config());
    const QString count = QStringLiteral("SELECT count(*) FROM pg_prepared_statements WHERE NOT from_sql");
    auto c = manager.connect();
    c->set_statement_cache_capacity(2);
    for (int i = 0; i < 5; ++i) c->run(QStringLiteral("SELECT ?::int + %1").arg(i), {i});
    c->commit();
    // A kept statement run outside a transaction lets the server forget those the cache let go.
    c->run(QStringLiteral("SELECT ?::int + 4"), {4});
    EXPECT_EQ(c->run(count).rows.at(0).at(0).toInt(), 2);
    c->rollback();
    const QString name = c->connection_name();
    c->close();
    auto again = manager.connect();
    ASSERT_EQ(again->connection_name(), name);
    EXPECT_EQ(again->run(count).rows.at(0).at(0).toInt(), 0);
}

} // namespace
