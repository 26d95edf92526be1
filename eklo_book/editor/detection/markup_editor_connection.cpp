#include "eklo_book/editor/detection/markup_editor_connection.h"

#include "eklo_book/db/bookshelf_path.h"
#include "eklo_core/logging.h"

namespace eklo::book::markup_editor {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.markup_editor"));
    return logger;
}

void pragmas_failed(const std::exception &) {
    log().debug(QStringLiteral("[MARKUP_EDITOR] Unable to apply SQLite pragmas"));
}

} // namespace

ConnectionPtr _setup_database_connection(const QString &db_path, double timeout) {
    ConnectionPtr connection = connect_bookshelf_db(db_path, false, timeout);
    _viewer_configure_sqlite_connection(*connection);
    return connection;
}

void _configure_sqlite_connection(Connection &connection) {
    _viewer_configure_sqlite_connection(connection, &pragmas_failed);
}

QString _db_type_value(const std::optional<DatabaseConfig> &config) { return _viewer_db_type_value(config); }

BooksConnection _open_books_connection(double timeout) {
    return _viewer_open_books_connection(timeout, &pragmas_failed);
}

void _close_books_connection(const BooksConnection &books) { _viewer_close_books_connection(books); }

} // namespace eklo::book::markup_editor
