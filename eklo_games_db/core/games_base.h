#pragma once
// Connections to a games base. Every games-core service is handed the connection parameters, a
// map of "host", "port", "database", "user" and "password" (and, optionally, "schema": the schema
// that holds the base, first on the search path; "public" when absent; and "connect_timeout" in
// seconds), and opens its own.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/postgres_pool.h"

#include <QVariantMap>

namespace eklo::games {

using ConnParams = QVariantMap;

// The parameters as a PostgreSQL connection takes them; the schema is checked as an identifier.
book::PostgresParams postgres_params(const ConnParams &conn_params);
// A new connection (autocommit off); its failure passes on.
book::ConnectionPtr open_games_connection(const ConnParams &conn_params);
// The parameters with the password shown as "***" ("MISSING" when there is none), for logs.
QString describe_conn_params(const ConnParams &conn_params);

// Creates the tables, the rank dictionary, the position-hash keys, the rank and rating functions
// and the empty fuseki tree of a games base in the first schema of the search path, in one
// transaction.
void create_games_base(book::Connection &connection);

// The share of each page of a games table that rows fill (the rest is kept for updated rows).
inline constexpr int GAMES_TABLE_FILLFACTOR = 50;
// Gives a games table made before that room was kept (or by another program) the fill factor, in
// the caller's transaction; every row takes it when it is next written. Nothing for a table that
// keeps as much room already, or for a missing table.
void keep_room_in_games_table(book::Connection &connection, const QString &games_table);

} // namespace eklo::games
