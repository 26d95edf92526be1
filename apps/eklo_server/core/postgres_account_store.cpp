/*
 * Opens the PostgreSQL connection that the base class works through and prepares the schema on it.
 * The settings are checked before connecting, and the tables are made before the stored name keys
 * are brought up to date.
 */
#include "apps/eklo_server/core/postgres_account_store.h"

#include "eklo_core/errors.h"

#include <QRegularExpression>
#include <QSqlError>

namespace eklo::server {

PostgresAccountStore::PostgresAccountStore(const PostgresSettings &settings)
    : SqlAccountStore(Dialect::Postgres, QStringLiteral("QPSQL")) {
    // The schema name goes into SQL text (identifiers cannot be bound), so only plain names pass.
    static const QRegularExpression identifier(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    if (!identifier.match(settings.schema).hasMatch())
        throw core::ValueError(QStringLiteral("Invalid schema name: ") + settings.schema);
    if (settings.database.isEmpty() || settings.user.isEmpty())
        throw core::ValueError(QStringLiteral("PostgreSQL connection parameters incomplete"));
    db_.setHostName(settings.host);
    db_.setPort(settings.port);
    db_.setDatabaseName(settings.database);
    db_.setUserName(settings.user);
    db_.setPassword(settings.password);
    db_.setConnectOptions(QStringLiteral("connect_timeout=5"));
    if (!db_.open())
        throw core::ConnectionError(QStringLiteral("Cannot connect to the account database: ") +
                                    db_.lastError().databaseText());
    exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + settings.schema);
    // Must come before create_schema(), whose statements name no schema.
    exec(QStringLiteral("SET search_path TO ") + settings.schema);
    create_schema();
    rekey_usernames();
    // From here other threads are served through threads_, and reopen_connection() repeats the
    // statement, because search_path is lost with the session.
    set_session_statements({QStringLiteral("SET search_path TO ") + settings.schema});
}

} // namespace eklo::server
