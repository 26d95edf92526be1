/*
 * Turns a map of parameters into PostgreSQL connections and prepares games tables over them.
 * open_games_connection goes through postgres_params, while describe_conn_params renders the same
 * map as text. create_games_base opens a transaction of its own; keep_room_in_games_table opens
 * none and works in the caller's.
 */
#include "eklo_games_db/core/games_base.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"
#include "eklo_games_db/core/fuseki_tables.h"

#include <QFile>

namespace eklo::games {

book::PostgresParams postgres_params(const ConnParams &conn_params) {
    book::PostgresParams p;
    p.host = conn_params.value(QStringLiteral("host")).toString();
    p.port = conn_params.value(QStringLiteral("port"), 5432).toInt();
    p.database = conn_params.value(QStringLiteral("database")).toString();
    p.user = conn_params.value(QStringLiteral("user")).toString();
    p.password = conn_params.value(QStringLiteral("password")).toString();
    const QString schema = conn_params.value(QStringLiteral("schema")).toString();
    // An absent or empty schema leaves the default of PostgresParams in place.
    if (!schema.isEmpty()) p.schema = book::check_schema_name(schema);
    if (conn_params.contains(QStringLiteral("connect_timeout")))
        p.connect_timeout = std::max(2, conn_params.value(QStringLiteral("connect_timeout")).toInt());
    return p;
}

book::ConnectionPtr open_games_connection(const ConnParams &conn_params) {
    return book::open_postgresql(postgres_params(conn_params));
}

QString describe_conn_params(const ConnParams &conn_params) {
    QStringList parts;
    for (auto it = conn_params.cbegin(); it != conn_params.cend(); ++it) {
        if (it.key() == QLatin1String("password")) continue;
        // Both values go in with one arg call, so a "%2" inside a key is not taken for a
        // placeholder.
        parts << QStringLiteral("%1=%2").arg(it.key(), it.value().toString());
    }
    parts << (conn_params.contains(QStringLiteral("password")) ? QStringLiteral("password=***")
                                                               : QStringLiteral("password=MISSING"));
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
}

void create_games_base(book::Connection &connection) {
    // The script is read before the transaction starts, so a missing resource throws with the
    // database untouched.
    QFile file(QStringLiteral(":/eklo_games_db/sql/games_base.sql"));
    if (!file.open(QIODevice::ReadOnly)) throw core::RuntimeError(QStringLiteral("games base script is missing"));
    const QString script = QString::fromUtf8(file.readAll());
    book::Transaction t(connection);
    // One script without parameters: the server runs its statements in order.
    connection.run(script);
    // The importer adds every game to the fuseki tree unless told otherwise, so a new base has one.
    for (const QString &statement : fuseki_tree_ddl(FusekiTableNames::for_prefix({}))) connection.run(statement);
}

void keep_room_in_games_table(book::Connection &connection, const QString &games_table) {
    // The name is pasted into the ALTER TABLE text below, where a bound parameter cannot stand, so
    // it must be checked first.
    if (!book::is_identifier(games_table))
        throw core::ValueError(QStringLiteral("Invalid table name: %1").arg(games_table));
    // A table with no fillfactor option reads as 100, PostgreSQL's default. For a missing table
    // to_regclass gives null, which matches no row.
    const auto rows = connection
                          .run(QStringLiteral(
                                   "SELECT coalesce((SELECT option_value FROM pg_options_to_table(reloptions) "
                                   "WHERE option_name = 'fillfactor'), '100') FROM pg_class "
                                   "WHERE oid = to_regclass(?)"),
                               {games_table})
                          .rows;
    // A table at 50 or less is left alone, without an ALTER; one at 70 or 100 is set to 50.
    if (rows.isEmpty() || rows[0][0].toInt() <= GAMES_TABLE_FILLFACTOR) return;
    connection.run(QStringLiteral("ALTER TABLE %1 SET (fillfactor = %2)").arg(games_table).arg(GAMES_TABLE_FILLFACTOR));
}

} // namespace eklo::games
