#pragma once
// The markup editor's connections to the books database: the shared books-connection routines with
// a 15 s busy time-out and SQLite pragmas that may fail without stopping the editor.
#include "eklo_book/db/books_connection.h"

namespace eklo::book::markup_editor {

inline constexpr double CONNECTION_TIMEOUT = 15.0;

// The SQLite bookshelf file through connect_bookshelf_db with the time-out and the five pragmas;
// every failure (the pragmas' too) reaches the caller.
ConnectionPtr _setup_database_connection(const QString &db_path, double timeout = CONNECTION_TIMEOUT);
// The five pragmas; a failure is logged at debug level and otherwise ignored.
void _configure_sqlite_connection(Connection &connection);
// "sqlite" without a configuration, else the configuration's kind.
QString _db_type_value(const std::optional<DatabaseConfig> &config);
// The active profile's connection, the pragmas applied as by _configure_sqlite_connection.
BooksConnection _open_books_connection(double timeout = CONNECTION_TIMEOUT);
void _close_books_connection(const BooksConnection &books);

} // namespace eklo::book::markup_editor
