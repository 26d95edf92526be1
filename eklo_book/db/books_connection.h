#pragma once
// The books-connection helpers most book tools use: open and close a connection to the active
// books database, tell its kind and schema, and test for a table or column.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/connection_manager.h"
#include "eklo_book/db/database_config.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace eklo::book {

struct BooksConnection {
    ConnectionPtr connection;
    std::shared_ptr<ConnectionManager> manager;
    std::optional<DatabaseConfig> config;
};

// What a failed SQLite pragma does: reach the caller (empty), or be handed to this and ignored.
using PragmaFailure = std::function<void(const std::exception &error)>;

// The active profile's database through a ConnectionManager; a SQLite connection gets the five
// pragmas of _viewer_configure_sqlite_connection. No transaction is begun; errors of the profile
// and of the manager reach the caller. Profiles are always available here, so `timeout` (the
// time-out of the profile-less fallback) is not used.
BooksConnection _viewer_open_books_connection(double timeout = 10.0, const PragmaFailure &on_pragma_failure = {});
// busy_timeout 30000, journal_mode WAL, synchronous NORMAL, cache_size 10000, temp_store MEMORY.
void _viewer_configure_sqlite_connection(Connection &connection, const PragmaFailure &on_pragma_failure = {});
// Closes through the manager when there is one, else the connection; both may be empty; never commits.
void _viewer_close_books_connection(const ConnectionPtr &connection, ConnectionManager *manager);
void _viewer_close_books_connection(const BooksConnection &books);

// "sqlite" or "postgresql"; "sqlite" without a configuration.
QString _viewer_db_type_value(const std::optional<DatabaseConfig> &config);
// The configured schema, DEFAULT_PG_SCHEMA when none is set.
QString _viewer_pg_schema(const std::optional<DatabaseConfig> &config);
// PostgreSQL: to_regclass('<schema>.<lower name>') is not null; SQLite: a table of that name in
// any letter case. ValueError for a name that is not an identifier.
bool _viewer_table_exists(Cursor &cursor, const QString &table_name, const std::optional<DatabaseConfig> &config);
// PostgreSQL: information_schema.columns of the schema; SQLite: the table's columns; any case.
bool _viewer_column_exists(Cursor &cursor, const QString &table_name, const QString &column_name,
                           const std::optional<DatabaseConfig> &config);

// Runs work(books) on the connection open() gives and closes it at the end, whatever happens;
// commits nothing.
template <class Open, class Work>
auto on_books_connection(Open &&open, Work &&work) {
    BooksConnection books = open();
    struct Closer {
        BooksConnection &books;
        ~Closer() {
            try {
                _viewer_close_books_connection(books);
            } catch (...) {
            }
        }
    } closer{books};
    return work(books);
}

// The same on a connection of its own to the active books database (with its configuration).
template <class Work>
auto on_books_connection(Work &&work) {
    return on_books_connection([] { return _viewer_open_books_connection(); }, std::forward<Work>(work));
}

// Runs work(connection, schema) as on_books_connection does.
template <class Work>
auto with_books_connection(Work &&work) {
    return on_books_connection(
        [&](BooksConnection &books) { return work(books.connection, _viewer_pg_schema(books.config)); });
}

} // namespace eklo::book
