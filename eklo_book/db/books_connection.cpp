/*
 * Opens and closes connections to the active books database and answers what kind it is, which
 * schema it uses and whether a table or column exists. Opening goes from the configuration to a
 * manager to the connection, and all three are kept together: closing needs the manager, and the
 * later questions need the configuration. Without a configuration the answers are those for
 * SQLite.
 */
#include "eklo_book/db/books_connection.h"

#include "eklo_book/db/database_selector.h"
#include "eklo_book/db/identifiers.h"

namespace eklo::book {

BooksConnection _viewer_open_books_connection(double /*timeout*/, const PragmaFailure &on_pragma_failure) {
    BooksConnection books;
    books.config = get_active_config();
    books.manager = std::make_shared<ConnectionManager>(*books.config);
    books.connection = books.manager->connect();
    if (books.config->db_type == DatabaseType::SQLITE)
        _viewer_configure_sqlite_connection(*books.connection, on_pragma_failure);
    return books;
}

void _viewer_configure_sqlite_connection(Connection &connection, const PragmaFailure &on_pragma_failure) {
    // One try block covers all five, so the first failure skips the rest even when the handler
    // ignores it: if journal_mode fails, only busy_timeout has been set. That one comes first so
    // that the statements after it can wait up to 30 seconds for a lock.
    try {
        connection.run("PRAGMA busy_timeout = 30000");
        connection.run("PRAGMA journal_mode = WAL");
        connection.run("PRAGMA synchronous = NORMAL");
        connection.run("PRAGMA cache_size = 10000");
        connection.run("PRAGMA temp_store = MEMORY");
    } catch (const std::exception &e) {
        if (!on_pragma_failure) throw;
        on_pragma_failure(e);
    }
}

void _viewer_close_books_connection(const ConnectionPtr &connection, ConnectionManager *manager) {
    // With a manager both are closed, the manager first.
    if (manager) {
        manager->close();
        if (connection) connection->close();
    } else if (connection) {
        connection->close();
    }
}

void _viewer_close_books_connection(const BooksConnection &books) {
    _viewer_close_books_connection(books.connection, books.manager.get());
}

QString _viewer_db_type_value(const std::optional<DatabaseConfig> &config) {
    return config ? database_type_value(config->db_type) : QStringLiteral("sqlite");
}

QString _viewer_pg_schema(const std::optional<DatabaseConfig> &config) {
    // A schema name of nothing but spaces counts as not set.
    if (!config || config->pg_schema.trimmed().isEmpty()) return QString::fromLatin1(DEFAULT_PG_SCHEMA);
    return config->pg_schema.trimmed();
}

bool _viewer_table_exists(Cursor &cursor, const QString &table_name, const std::optional<DatabaseConfig> &config) {
    check_table_name(table_name);
    if (_viewer_db_type_value(config) == u"postgresql") {
        // to_regclass gives NULL for an unknown name where a cast to regclass would fail, so a
        // missing table is a plain false. It also finds views, which the SQLite query leaves out.
        const QString name = qualified_table(_viewer_pg_schema(config), table_name.toLower());
        cursor.execute("SELECT to_regclass(?) IS NOT NULL", {name});
        const auto row = cursor.fetchone();
        return row && (*row)[0].toBool();
    }
    cursor.execute("SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)", {table_name});
    return cursor.fetchone().has_value();
}

bool _viewer_column_exists(Cursor &cursor, const QString &table_name, const QString &column_name,
                           const std::optional<DatabaseConfig> &config) {
    // Checked before the back end is chosen, so that a bad name is refused in the same way on
    // both.
    check_table_name(table_name);
    check_column_name(column_name);
    if (_viewer_db_type_value(config) == u"postgresql") {
        // Statements name the schema unquoted, so the server folds it to lower case.
        cursor.execute("SELECT 1 FROM information_schema.columns WHERE table_schema = lower(?) "
                       "AND lower(table_name) = lower(?) AND lower(column_name) = lower(?)",
                       {check_schema_name(_viewer_pg_schema(config)), table_name, column_name});
        return cursor.fetchone().has_value();
    }
    cursor.execute("SELECT 1 FROM pragma_table_info(?) WHERE lower(name) = lower(?)", {table_name, column_name});
    return cursor.fetchone().has_value();
}

} // namespace eklo::book
