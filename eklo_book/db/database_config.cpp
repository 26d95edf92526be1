/*
 * Turns stored settings into a DatabaseConfig, and a DatabaseConfig into a map or a line of text.
 * from_dict() passes each key through text_value() or int_value(), which supply the default for an
 * absent one, while the two factories fill in the fields for their kind of database. Whether the
 * settings suffice to connect is not examined here; the errors raised concern the type and the
 * numbers.
 */
#include "eklo_book/db/database_config.h"

#include "eklo_core/errors.h"

namespace eklo::book {

QString database_type_value(DatabaseType type) {
    return type == DatabaseType::POSTGRESQL ? QStringLiteral("postgresql") : QStringLiteral("sqlite");
}

DatabaseType database_type_from_value(const QString &value) {
    const QString v = value.trimmed().toLower();
    if (v == u"sqlite") return DatabaseType::SQLITE;
    if (v == u"postgresql") return DatabaseType::POSTGRESQL;
    throw core::ValueError("Unsupported database type: " + value);
}

namespace {

int int_value(const QVariantMap &m, const char *key, int fallback) {
    const QVariant v = m.value(QString::fromLatin1(key));
    // Blank text counts as absent, so a port of "  " gives the fallback.
    if (!v.isValid() || v.isNull() || v.toString().trimmed().isEmpty()) return fallback;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    // Converting to int and back exposes a fraction: "5432.5" becomes 5432, differs and raises,
    // while "5432.0" passes as 5432.
    if (!ok || d != double(int(d))) throw core::ValueError(QStringLiteral("Invalid %1: %2").arg(key, v.toString()));
    return int(d);
}

// Unlike int_value(), this keeps blank text as it is: a pg_schema of " " does not become the
// default schema.
QString text_value(const QVariantMap &m, const char *key, const QString &fallback = {}) {
    const QVariant v = m.value(QString::fromLatin1(key));
    if (!v.isValid() || v.isNull()) return fallback;
    return v.toString();
}

} // namespace

DatabaseConfig DatabaseConfig::from_dict(const QVariantMap &mapping) {
    DatabaseConfig c;
    // An absent type means SQLite, but a blank one such as " " is trimmed to nothing and raises.
    c.db_type = database_type_from_value(text_value(mapping, "db_type", QStringLiteral("sqlite")));
    c.sqlite_path = text_value(mapping, "sqlite_path");
    c.pg_host = text_value(mapping, "pg_host");
    c.pg_port = int_value(mapping, "pg_port", DEFAULT_PG_PORT);
    c.pg_database = text_value(mapping, "pg_database");
    c.pg_user = text_value(mapping, "pg_user");
    c.pg_password = text_value(mapping, "pg_password");
    c.pg_schema = text_value(mapping, "pg_schema", QString::fromLatin1(DEFAULT_PG_SCHEMA));
    c.pool_minconn = int_value(mapping, "pool_minconn", 1);
    c.pool_maxconn = int_value(mapping, "pool_maxconn", 10);
    c.pg_connect_timeout = int_value(mapping, "pg_connect_timeout", 5);
    return c;
}

DatabaseConfig DatabaseConfig::create_postgresql(const QString &host, const QString &database, const QString &user,
                                                 const QString &password, int port, const QString &schema) {
    DatabaseConfig c;
    c.db_type = DatabaseType::POSTGRESQL;
    c.pg_host = host;
    c.pg_database = database;
    c.pg_user = user;
    c.pg_password = password;
    c.pg_port = port;
    c.pg_schema = schema;
    return c;
}

DatabaseConfig DatabaseConfig::create_sqlite(const QString &path) {
    DatabaseConfig c;
    c.db_type = DatabaseType::SQLITE;
    c.sqlite_path = path;
    return c;
}

QVariantMap DatabaseConfig::to_dict() const {
    return {{"db_type", database_type_value(db_type)},
            {"sqlite_path", sqlite_path},
            {"pg_host", pg_host},
            {"pg_port", pg_port},
            {"pg_database", pg_database},
            {"pg_user", pg_user},
            {"pg_password", pg_password},
            {"pg_schema", pg_schema},
            {"pool_minconn", pool_minconn},
            {"pool_maxconn", pool_maxconn}};
}

QString DatabaseConfig::describe() const {
    if (db_type == DatabaseType::SQLITE) return "sqlite " + sqlite_path;
    // The markers are filled lowest first across the three calls: user "reader", host "db1" and
    // database "books" with the default port and schema give "postgresql reader@db1:5432/books
    // (schema books_schema)".
    return QStringLiteral("postgresql %1@%2:%3/%4 (schema %5)")
        .arg(pg_user, pg_host)
        .arg(pg_port)
        .arg(pg_database, pg_schema);
}

} // namespace eklo::book
