#pragma once
// The reader's view of one bookshelf connection (a SQLite file or a PostgreSQL database) for one
// operation: statements with bound values, rows as mappings, the columns of a table. The
// connection comes from the bookshelf database layer and is closed when the session ends.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/database_config.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

namespace eklo::book {
class ConnectionManager;
}

namespace eklo::reader {

class SqlSession {
public:
    // FileNotFoundError "Database file not found: <path>" unless `create`.
    static SqlSession sqlite(const QString &path, bool create = true);
    // A connection through the layer's connection manager (search path: the config's schema).
    static SqlSession open(const book::DatabaseConfig &config);

    ~SqlSession();
    SqlSession(SqlSession &&other) noexcept;
    SqlSession(const SqlSession &) = delete;
    SqlSession &operator=(const SqlSession &) = delete;
    SqlSession &operator=(SqlSession &&) = delete;

    // Statements run as written: BEGIN, COMMIT and ROLLBACK are the caller's.
    book::StatementResult exec(const QString &sql, const QVariantList &binds = {});
    // Rows as mappings with the column names as the query gives them.
    QList<QVariantMap> rows(const QString &sql, const QVariantList &binds = {});
    // Lower-case column names of a table ("pkg.table" for an attached SQLite file); empty when
    // there is no such table.
    QSet<QString> columns(const QString &table, const QString &schema = {});
    bool postgres() const;
    // For a Transaction guard around several statements.
    book::Connection &connection() const { return *connection_; }

private:
    SqlSession() = default;
    book::ConnectionPtr connection_;
    std::unique_ptr<book::ConnectionManager> manager_;
};

} // namespace eklo::reader
