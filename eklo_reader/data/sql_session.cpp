/*
 * Wraps one database connection and gives it back as statement results, name-to-value rows and
 * column sets. The two factories fill an otherwise empty session: `sqlite` opens the file directly
 * and leaves `manager_` null, while `open` keeps the manager that made the connection. `rows` and
 * `columns` both go through `exec`, and `columns` asks `postgres` which catalogue query to use.
 */
#include "eklo_reader/data/sql_session.h"

#include "eklo_book/db/connection_manager.h"
#include "eklo_core/errors.h"

namespace eklo::reader {

// The moved-from session ends with a null `manager_`, so its destructor has no manager to close a
// second time.
SqlSession::SqlSession(SqlSession &&other) noexcept
    : connection_(std::move(other.connection_)), manager_(std::move(other.manager_)) {}

SqlSession SqlSession::sqlite(const QString &path, bool create) {
    SqlSession s;
    book::SqliteOpenOptions options;
    options.timeout = 30.0;
    options.create = create;
    s.connection_ = book::Connection::open_sqlite(path, options);
    s.connection_->set_autocommit(true);
    return s;
}

SqlSession SqlSession::open(const book::DatabaseConfig &config) {
    SqlSession s;
    s.manager_ = std::make_unique<book::ConnectionManager>(config);
    s.connection_ = s.manager_->connect();
    s.connection_->set_autocommit(true);
    return s;
}

SqlSession::~SqlSession() {
    // The connection is closed before the manager it came from. Exceptions stop here because one
    // leaving a destructor would end the program.
    try {
        if (connection_) connection_->close();
        if (manager_) manager_->close();
    } catch (const std::exception &) {
    }
}

bool SqlSession::postgres() const { return connection_->is_postgresql(); }

book::StatementResult SqlSession::exec(const QString &sql, const QVariantList &binds) {
    return connection_->run(sql, binds);
}

QList<QVariantMap> SqlSession::rows(const QString &sql, const QVariantList &binds) {
    const book::StatementResult result = exec(sql, binds);
    QList<QVariantMap> out;
    const QStringList names = result.columns ? *result.columns : QStringList();
    for (const QVariantList &values : result.rows) {
        QVariantMap row;
        // Stops at the shorter of the two lists; if a query gives the same column name twice, the
        // later value replaces the earlier one.
        for (qsizetype i = 0; i < names.size() && i < values.size(); ++i) row.insert(names[i], values[i]);
        out.append(row);
    }
    return out;
}

QSet<QString> SqlSession::columns(const QString &table, const QString &schema) {
    QSet<QString> names;
    if (!postgres()) {
        const qsizetype dot = table.indexOf('.');
        const QString sql = dot < 0
                                ? QStringLiteral("PRAGMA table_info(%1)").arg(table)
                                : QStringLiteral("PRAGMA %1.table_info(%2)").arg(table.left(dot), table.mid(dot + 1));
        // In a `table_info` row, index 0 is the column's position and index 1 its name.
        for (const QVariantList &row : exec(sql).rows) names.insert(row.value(1).toString().toLower());
    } else {
        const auto result = exec("SELECT column_name FROM information_schema.columns WHERE table_schema = ? AND "
                                 "table_name = ?",
                                 {schema, table});
        for (const QVariantList &row : result.rows) names.insert(row.value(0).toString().toLower());
    }
    return names;
}

} // namespace eklo::reader
