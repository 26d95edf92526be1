#pragma once
// The kind and connection settings of one books database.
#include <QString>
#include <QVariantMap>

namespace eklo::book {

enum class DatabaseType { SQLITE, POSTGRESQL };

// "sqlite" or "postgresql".
QString database_type_value(DatabaseType type);
// From the value, in any letter case; ValueError "Unsupported database type: <value>" otherwise.
DatabaseType database_type_from_value(const QString &value);

inline constexpr int DEFAULT_PG_PORT = 5432;
// The schema of the books tables when a profile names none: the one name every tool of a database
// reads and writes them under (problem books, the book editor, the corpus import).
inline constexpr const char *DEFAULT_PG_SCHEMA = "books_schema";

struct DatabaseConfig {
    DatabaseType db_type = DatabaseType::SQLITE;
    QString sqlite_path;
    QString pg_host;
    int pg_port = DEFAULT_PG_PORT;
    QString pg_database;
    QString pg_user;
    QString pg_password;
    QString pg_schema = DEFAULT_PG_SCHEMA;
    int pool_minconn = 1;
    int pool_maxconn = 10;
    int pg_connect_timeout = 5; // seconds

    // Keys of the same names; "db_type" defaults to "sqlite", the rest to the defaults above.
    // ValueError for an unknown type or a port that is not a number.
    static DatabaseConfig from_dict(const QVariantMap &mapping);
    static DatabaseConfig create_postgresql(const QString &host, const QString &database, const QString &user,
                                            const QString &password, int port = DEFAULT_PG_PORT,
                                            const QString &schema = DEFAULT_PG_SCHEMA);
    static DatabaseConfig create_sqlite(const QString &path);

    // The same keys as from_dict reads (the password included: it is the stored form).
    QVariantMap to_dict() const;
    // For logs and messages: no password.
    QString describe() const;

    bool operator==(const DatabaseConfig &) const = default;
};

} // namespace eklo::book
