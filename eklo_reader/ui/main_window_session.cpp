// Reopening the last reading session when the main window opens.
#include "eklo_reader/ui/main_window.h"

#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_reader/auth/auth_manager.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/core/reader_app.h"
#include "eklo_reader/core/session_manager.h"
#include "eklo_reader/data/database_manager.h"
#include "eklo_reader/data/library_sync.h"
#include "eklo_reader/ui/books/book_records.h"
#include "eklo_reader/ui/reader_config.h"

#include <QFileInfo>

namespace eklo::reader {
namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.reader.ui.main_window"));
    return logger;
}

} // namespace

QList<QVariantMap> ReaderWindowUI::_deduplicate_books_for_display(const QList<QVariantMap> &books) {
    return deduplicate_books_for_display(books);
}

// No value means no restriction, and _select_first_allowed_book_id() then skips its filter. For a
// source other than a SQLite file the account's list is returned unchanged; for a SQLite file the
// local books are added to it.
std::optional<QList<int>> ReaderWindowUI::_allowed_books_of_source() const {
    std::optional<QList<int>> allowed = auth().get_allowed_books();
    const auto *file = dynamic_cast<const DatabaseManager *>(db_manager.get());
    if (!allowed || !file || file->db_type != DatabaseType::SQLITE || !file->db_path) return allowed;
    // A bookshelf file of this computer holds the user's own books, made or imported here, and
    // those are open to whoever uses it; the books the library sync brought from a server into it
    // stay with the accounts that may read them (a loan ends, a grant is revoked, a guest comes).
    const QList<int> from_server = imported_books(config(), QFileInfo(*file->db_path).absoluteFilePath());
    for (const QVariantMap &book : db_manager->get_books()) {
        const int id = book_id_of(book);
        // With allowed {2}, from_server {5} and books 2, 5 and 7 in the file, 7 is added, 5 stays
        // out and 2 is not entered twice. Records without a positive id are skipped.
        if (id > 0 && !from_server.contains(id) && !allowed->contains(id)) allowed->append(id);
    }
    return allowed;
}

std::optional<int> ReaderWindowUI::_select_first_allowed_book_id() {
    if (!db_manager) return std::nullopt;
    QList<QVariantMap> books = db_manager->get_books();
    // Filtering comes before deduplication. The other way round, a duplicate the user may not read
    // could be the one kept, and the readable one would be lost.
    if (const auto allowed = _allowed_books_of_source()) books = allowed_books(books, *allowed);
    books = deduplicate_books_for_display(books);
    if (books.isEmpty()) return std::nullopt;
    return book_id_of(books.first());
}

// A remote data source is handed to _connect_to_remote_database(). Otherwise the path is the last
// SQLite file, then the configured database path, then the file named in the session; with none of
// them nothing is opened.
void ReaderWindowUI::_restore_session() {
    if (config_string(config(), "data_source", "") == QLatin1String("postgresql")) {
        _connect_to_remote_database(true);
        return;
    }
    QString path = config_string(config(), "database.last_sqlite_path", "");
    if (path.isEmpty()) path = config_string(config(), "database.path", "");
    const auto [session_db, session_book] = session().get_current_book();
    // The session holds the word "postgresql" in place of a path when the last book came from a
    // server, so that value must not be opened as a file.
    if (path.isEmpty() && session_db && *session_db != QLatin1String("postgresql")) path = *session_db;
    if (path.isEmpty()) return;
    try {
        // The old manager is closed before the assignment below replaces it.
        if (db_manager) db_manager->close();
        db_manager = std::make_unique<DatabaseManager>(QVariant(path), DatabaseType::SQLITE, content_language);
        config().add_recent_file(path);
        _populate_recent_menu();
        config().set(QStringLiteral("database.type"), QStringLiteral("sqlite"));
        config().set(QStringLiteral("database.last_sqlite_path"), path);
        config().set(QStringLiteral("database.use_remote"), false);
        config().save();
        _set_menu_entry_enabled(book_menu, QStringLiteral("Book Info..."), true);
        _set_menu_entry_enabled(book_menu, QStringLiteral("Change Book..."), true);
        _set_menu_entry_enabled(file_menu, QStringLiteral("Close Database"), true);

        // The book of the last session comes first; the first book the user may read is looked up
        // when the session names none.
        std::optional<int> id = session_book;
        if (!id) id = _select_first_allowed_book_id();
        if (!id) {
            _info_box(QStringLiteral("No Books"), QStringLiteral("No books are available for the current user."));
            return;
        }
        int page = session().get_current_page().value_or(1);
        // Pages count from 1 here, so a stored 0 is read as the first page, like a missing value.
        if (page == 0) page = 1;
        // If the remembered book does not load, the first allowed book opens at page 1, since the
        // remembered page belonged to the other book.
        if (!_load_book_by_id(*id, page, true)) {
            if (const auto first = _select_first_allowed_book_id()) _load_book_by_id(*first, 1, true);
        }
        // Both loads may have failed; the status line and the PDF viewer are for an open book.
        if (book_id) {
            status_var.set(QStringLiteral("Opened: ") + path);
            _restore_pdf_viewer_if_needed();
        }
    } catch (const std::exception &e) {
        // The failure is logged and no box is shown, so start-up goes on.
        log().warning(QStringLiteral("Failed to restore session: ") + core::error_text(e));
    }
}

} // namespace eklo::reader
