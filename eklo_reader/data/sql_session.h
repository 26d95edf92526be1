#pragma once
// One database connection for one operation (a SQLite file or a PostgreSQL database), closed and
// removed when it goes out of scope. Statements bind their values; only checked names are put
// into SQL text.
#include <QList>
#include <QSet>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace eklo::reader {

class SqlSession {
public:
    // DatabaseError when the file cannot be opened.
    static SqlSession sqlite(const QString &path);
    // Settings "host", "port", "database" (or "dbname"), "user", "password"; `schema` first on the
    // search path.
    static SqlSession postgres(const QVariantMap &settings, const QString &schema);

    ~SqlSession();
    SqlSession(SqlSession &&other) noexcept;
    SqlSession(const SqlSession &) = delete;
    SqlSession &operator=(const SqlSession &) = delete;
    SqlSession &operator=(SqlSession &&) = delete;

    // DatabaseError with the driver's text on failure.
    QSqlQuery exec(const QString &sql, const QVariantList &binds = {});
    // Rows as mappings with the column names as the query gives them.
    QList<QVariantMap> rows(const QString &sql, const QVariantList &binds = {});
    // Lower-case column names of a table; empty when there is no such table.
    QSet<QString> columns(const QString &table, const QString &schema = {});
    bool postgres() const { return postgres_; }
    const QString &connection_name() const { return name_; }

private:
    SqlSession();
    QString name_;
    bool postgres_ = false;
};

} // namespace eklo::reader
