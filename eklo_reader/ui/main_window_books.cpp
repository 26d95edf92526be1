// Opening a bookshelf (a file, the active profile, the server) and choosing a book.
#include "eklo_reader/ui/main_window.h"

#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/tagged_text.h"
#include "eklo_reader/auth/auth_manager.h"
#include "eklo_reader/auth/flask_api_client.h"
#include "eklo_reader/auth/flask_users_repository.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/core/reader_app.h"
#include "eklo_reader/core/session_manager.h"
#include "eklo_reader/data/active_profile.h"
#include "eklo_reader/data/database_manager.h"
#include "eklo_reader/data/flask_database_manager.h"
#include "eklo_reader/ui/book_selection_dialog.h"
#include "eklo_reader/ui/books/book_records.h"

#include <QComboBox>

namespace eklo::reader {
namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.reader.ui.main_window"));
    return logger;
}

} // namespace

// The menu's open command leads through the choice of source, which includes the file dialog.
void ReaderWindowUI::_open_database() { _change_data_source(); }

// Opens a SQLite file as the bookshelf, records it in the configuration and goes on to the book
// choice. Errors end in a box here and do not reach the caller, which has to look at db_manager.
void ReaderWindowUI::_open_database_file(const QString &path) {
    try {
        if (db_manager) db_manager->close();
        auto source = std::make_unique<DatabaseManager>(QVariant(path), DatabaseType::SQLITE, content_language);
        db_manager = std::move(source);
        config().set(QStringLiteral("database.type"), QStringLiteral("sqlite"));
        config().set(QStringLiteral("database.last_sqlite_path"), path);
        config().set(QStringLiteral("database.use_remote"), false);
        // Saved before the book choice, so the file is remembered even if no book is picked.
        config().save();
        config().add_recent_file(path);
        _populate_recent_menu();
        _select_book();
        status_var.set(QStringLiteral("Opened: ") + path);
        _set_menu_entry_enabled(book_menu, QStringLiteral("Book Info..."), true);
        _set_menu_entry_enabled(book_menu, QStringLiteral("Change Book..."), true);
        // Asked after _select_book, because a cancelled choice can close the source again.
        _set_menu_entry_enabled(file_menu, QStringLiteral("Close Database"), db_manager != nullptr);
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Failed to open database: ") + core::error_text(e));
        _error_box(QStringLiteral("Error"), QStringLiteral("Failed to open database:\n") + core::error_text(e));
    }
}

// Opens whatever the active database profile names, a file or a server. It follows the same course
// as _open_database_file, but the kind of source decides which settings and which status text are
// written.
void ReaderWindowUI::_open_database_from_active_profile() {
    try {
        if (db_manager) db_manager->close();
        const auto info = get_active_database_info();
        if (!info) {
            _error_box(QStringLiteral("Profile Error"),
                       QStringLiteral("No active database profile found.\n\nPlease configure database profiles "
                                      "first:\nTools → Database Profile Selector"));
            return;
        }
        const QString type = info->value(QStringLiteral("type")).toString();
        auto source = create_database_manager_from_active_profile(content_language);
        if (!source) {
            // The previous source was closed above; a profile without a source leaves none.
            db_manager.reset();
            _set_menu_entry_enabled(file_menu, QStringLiteral("Close Database"), false);
            QString name = info->value(QStringLiteral("profile_name")).toString();
            if (name.isEmpty()) name = QStringLiteral("Unknown");
            _error_box(QStringLiteral("Connection Error"),
                       QStringLiteral("Failed to connect to database from active profile.\n\nProfile: %1\nType: %2\n"
                                      "Check Database Profile Selector for details.")
                           .arg(name, type));
            return;
        }
        // Read before the move below, after which source is null and can no longer be asked.
        const bool sqlite = source->db_type == DatabaseType::SQLITE;
        db_manager = std::move(source);
        config().set(QStringLiteral("database.type"), sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgresql"));
        // The last file path is changed only for SQLite, so a server profile leaves the remembered
        // file in place.
        if (sqlite)
            config().set(QStringLiteral("database.last_sqlite_path"), info->value(QStringLiteral("path")).toString());
        config().set(QStringLiteral("database.use_remote"), !sqlite);
        config().save();
        _select_book();
        if (sqlite) {
            QString path = info->value(QStringLiteral("path")).toString();
            status_var.set(QStringLiteral("Profile: ") + (path.isEmpty() ? QStringLiteral("Unknown") : path));
        } else {
            QString connection = info->value(QStringLiteral("connection")).toString();
            status_var.set(QStringLiteral("Profile: PostgreSQL - ") +
                           (connection.isEmpty() ? QStringLiteral("Unknown") : connection));
        }
        _set_menu_entry_enabled(book_menu, QStringLiteral("Book Info..."), true);
        _set_menu_entry_enabled(book_menu, QStringLiteral("Change Book..."), true);
        _set_menu_entry_enabled(file_menu, QStringLiteral("Close Database"), db_manager != nullptr);
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Failed to open database from profile: ") + core::error_text(e));
        _error_box(QStringLiteral("Error"),
                   QStringLiteral("Failed to open database from profile:\n") + core::error_text(e));
    }
}

namespace {

// The application's sign-in dialog over the window, waited for; true when a user (or a guest) is
// current afterwards.
bool sign_in_over(QWidget *parent, ReaderApp &app) {
    // Without a sign_in function this is simply false. The order matters: current_user() is read
    // only after the dialog has finished.
    return app.sign_in && app.sign_in(parent, app) && app.auth->current_user().has_value();
}

} // namespace

// Connects to the server in stages: a client must exist, someone must be signed in or a guest, and
// the server must accept a token. Each early return leaves db_manager empty, which
// _change_data_source reads as failure. With restore_session, the last book is reopened instead of
// asking.
void ReaderWindowUI::_connect_to_remote_database(bool restore_session) {
    try {
        config().set(QStringLiteral("data_source"), QStringLiteral("postgresql"));
        if (db_manager) db_manager->close();
        // Reset before the checks, so that no early return leaves a closed source behind.
        db_manager.reset();
        if (!app.users_repo || !app.users_repo->client) {
            _error_box(QStringLiteral("Server Connection Error"),
                       QStringLiteral("Cannot connect to server.\n\nPlease check:\n1. Internet connection\n"
                                      "2. Server availability\n\nTry 'Local SQLite Database' instead."));
            return;
        }
        // A guest passes this check without a dialog but still needs a token below.
        if (!auth().current_user() && !auth().is_guest_mode() && !sign_in_over(this, app)) return;
        ServerAuthClient &client = *app.users_repo->client;
        std::optional<QString> token = client.token();
        // A token the server does not confirm is treated like a missing one, so an expired session
        // leads to a new sign-in. The server is not asked when there is no token.
        if (token && !client.verify_token()) token.reset();
        if (!token) {
            // Choosing guest mode in the dialog counts as a refusal here, because the server
            // source needs an account.
            if (!sign_in_over(this, app) || auth().is_guest_mode()) {
                _info_box(QStringLiteral("Login Required"),
                          QStringLiteral("Authorization is required to connect to the PostgreSQL server.\n\n"
                                         "Try local SQLite mode."));
                return;
            }
            // Read again, since the dialog may have obtained a new one.
            token = client.token();
            if (!token) {
                _error_box(QStringLiteral("Authentication Error"),
                           QStringLiteral("Authentication token not available.\n\nPlease try again."));
                return;
            }
        }
        // The server client's own API client knows the address its request paths ("/api/...")
        // go to, and the certificate authority of a server with its own certificate.
        FlaskAPIClient api(client.api.base_url, true);
        api.ca_file = client.api.ca_file;
        api.token = *token;
        // The API client is moved into the source, so its address, certificate file and token must
        // be set before this line.
        db_manager = std::make_unique<FlaskDatabaseManager>(std::move(api), content_language);
        config().set(QStringLiteral("database.type"), QStringLiteral("postgresql"));
        config().set(QStringLiteral("database.use_remote"), true);
        config().save();

        bool restored = false;
        if (restore_session) {
            const auto saved_book = session().get_current_book().second;
            // A missing page becomes 1 here, and the call below does the same for 0 or a negative
            // number.
            const int page = session().get_current_page().value_or(1);
            if (saved_book) restored = _load_book_by_id(*saved_book, page > 0 ? page : 1, true);
            if (restored) _restore_pdf_viewer_if_needed();
        }
        // Reached when no restore was asked for, no book was saved, or the saved book could not be
        // loaded. The user then chooses one.
        if (!restored) _select_book();
        QString user = auth().current_user() ? auth().current_user()->value(QStringLiteral("username")).toString()
                                             : QString();
        status_var.set(QStringLiteral("Server: ") + (user.isEmpty() ? QStringLiteral("Unknown") : user));
        _set_menu_entry_enabled(book_menu, QStringLiteral("Book Info..."), true);
        _set_menu_entry_enabled(book_menu, QStringLiteral("Change Book..."), true);
        _set_menu_entry_enabled(file_menu, QStringLiteral("Close Database"), db_manager != nullptr);
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Failed to connect to remote database: ") + core::error_text(e));
        _error_box(QStringLiteral("Error"),
                   QStringLiteral("Failed to connect to remote database:\n") + core::error_text(e));
    }
}

// Closes the source and brings the window back to its empty state. A second call does nothing.
// Clearing book_id also keeps _write_session_book from storing a book that is no longer open.
void ReaderWindowUI::_close_database() {
    if (!db_manager) return;
    db_manager->close();
    db_manager.reset();
    book_id.reset();
    current_page.reset();
    _clear_text();
    setWindowTitle(QStringLiteral("Eklo Vuvaro"));
    status_var.set(QStringLiteral("Database closed"));
    _set_menu_entry_enabled(book_menu, QStringLiteral("Book Info..."), false);
    _set_menu_entry_enabled(book_menu, QStringLiteral("Change Book..."), false);
    _set_menu_entry_enabled(file_menu, QStringLiteral("Close Database"), false);
    _set_pdf_controls_state(false);
}

// Sets the title and total_pages from the record. It must run before the page list is filled or a
// page number is limited, as both use total_pages.
void ReaderWindowUI::_set_book_from_record(const QVariantMap &book) {
    setWindowTitle(book_window_title(book));
    total_pages = book_page_count(book);
    _match_book_language();
}

// Fills the page box with 1 to total_pages; a count of 0 leaves it empty.
void ReaderWindowUI::_set_page_entry_values() {
    // Kept aside because refilling an empty combo box selects its first entry. Without putting the
    // text back, the box could show page 1 whatever page is open.
    const QString shown = page_var.get();
    page_entry->clear();
    QStringList pages;
    for (int i = 1; i <= total_pages; ++i) pages << QString::number(i);
    page_entry->addItems(pages);
    page_var.set(shown);
}

// Remembers the book and page for the next start. A file source is stored under its path and any
// other kind under the word "postgresql".
void ReaderWindowUI::_write_session_book() {
    if (!book_id || !db_manager) return;
    if (auto *file = dynamic_cast<DatabaseManager *>(db_manager.get())) {
        // A DatabaseManager that is not on a SQLite file has no path to store, so nothing is
        // written.
        if (file->db_type != DatabaseType::SQLITE || !file->db_path) return;
        session().set_current_book(*file->db_path, *book_id);
    } else {
        session().set_current_book(QStringLiteral("postgresql"), *book_id);
    }
    session().set_current_page(current_page.value_or(1));
}

// Lists the books the reader may open, lets the user choose one and shows its first page. Problems
// with the source are thrown to the caller, which is why the callers in this file wrap it in a
// try. on_cancel matters only when the dialog is left without a choice.
void ReaderWindowUI::_select_book(OnCancel on_cancel) {
    if (!db_manager) return;
    QList<QVariantMap> books = db_manager->get_books();
    QString note;
    // No value means the source is not restricted: all books are listed and the note stays empty.
    if (const auto allowed = _allowed_books_of_source()) {
        // Both counts are taken after removing duplicates, so repeated records are not counted as
        // hidden books. If 12 records make 10 books and 4 of those are allowed, the note speaks of
        // 6 more.
        const qsizetype all = _deduplicate_books_for_display(books).size();
        books = allowed_books(books, *allowed);
        if (const qsizetype hidden = all - _deduplicate_books_for_display(books).size(); hidden > 0) {
            const QString count = hidden == 1 ? QStringLiteral("1 more book of this bookshelf is")
                                              : QStringLiteral("%1 more books of this bookshelf are").arg(hidden);
            note = auth().is_guest_mode()
                       ? QStringLiteral("%1 not listed: a guest reads only the books open to guests. Sign in with "
                                        "File > Login / Register... to read the books of your account; the books "
                                        "open to guests are the ids under \"guest.allowed_books\" in %2.")
                             .arg(count, config().config_path())
                       : QStringLiteral("%1 not listed: your account may read only the books it was given.").arg(count);
        }
        if (books.isEmpty()) {
            _info_box(QStringLiteral("Guest Mode"),
                      QStringLiteral("No book of this bookshelf is open to guests.\n\nSign in or register to get "
                                     "access to its books."));
            return;
        }
    }
    // Duplicates are removed only after the filter, so an allowed record cannot vanish behind a
    // copy that is not allowed.
    books = _deduplicate_books_for_display(books);
    if (books.isEmpty()) {
        _info_box(QStringLiteral("No Books"), QStringLiteral("No books found in database"));
        return;
    }
    // The choice is already made when the constructor returns, since the result is read straight
    // after it.
    BookSelectionDialog dialog(this, books, note);
    if (!dialog.selected_book_id) {
        if (on_cancel == OnCancel::CloseSource) _close_database();
        return;
    }
    // Kept before book_id is overwritten, because the PDF viewer below is refreshed only when the
    // book really changed.
    const std::optional<int> previous_book = book_id;
    book_id = *dialog.selected_book_id;
    const auto book = db_manager->get_book(*book_id);
    if (book) {
        _set_book_from_record(*book);
        _tell_source_current_book(*book_id);
        _update_pdf_controls_for_book(*book);
        if (total_pages > 0) _set_page_entry_values();
    }
    // A chosen book starts at page 1. Setting this before the load also lets _write_session_book
    // store the right page at the end.
    current_page = 1;
    _load_page();
    if (book && previous_book != book_id) _refresh_open_pdf_viewer_for_book(*book);
    if (book) _open_pdf_if_page_has_no_text(*book);
    _write_session_book();
}

void ReaderWindowUI::_change_book() {
    if (!db_manager) {
        _warning_box(QStringLiteral("No Database"),
                     QStringLiteral("Please connect to a database first using File → Change Data Source..."));
        return;
    }
    // The book list is read afresh: a bookshelf that went away since it was opened is an error
    // box, not the end of the program.
    try {
        // The user already has a source open, so cancelling the list must not close it.
        _select_book(OnCancel::KeepSource);
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Failed to open database: ") + core::error_text(e));
        _error_box(QStringLiteral("Error"), QStringLiteral("Failed to open database:\n") + core::error_text(e));
    }
}

// Opens a known book without asking, at the given page. It returns false without an open source or
// when the book is not found, and _connect_to_remote_database then offers the list. An error from
// get_book is passed on to the caller.
bool ReaderWindowUI::_load_book_by_id(int id, int page, bool save_session) {
    if (!db_manager) return false;
    book_id = id;
    // Telling the source is not essential to loading, so a failure is logged and the book is still
    // opened.
    try {
        _tell_source_current_book(id);
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("Could not tell the source the current book: ") + core::error_text(e));
    }
    const auto book = db_manager->get_book(id);
    if (!book) {
        log().warning(QStringLiteral("Book %1 not found").arg(id));
        return false;
    }
    _set_book_from_record(*book);
    _update_pdf_controls_for_book(*book);
    _set_page_entry_values();
    // Keeps the page within the book: page 500 of 320 becomes 320, and 0 becomes 1. With an
    // unknown page count the wanted page is kept, so 12 stays 12.
    current_page = std::max(1, total_pages > 0 ? std::min(page, total_pages) : page);
    _load_page();
    _open_pdf_if_page_has_no_text(*book);
    _set_menu_entry_enabled(book_menu, QStringLiteral("Book Info..."), true);
    _set_menu_entry_enabled(book_menu, QStringLiteral("Change Book..."), true);
    _set_menu_entry_enabled(file_menu, QStringLiteral("Close Database"), true);
    // Comes after current_page has its final value, as that is the page stored.
    if (save_session) _write_session_book();
    return true;
}

} // namespace eklo::reader
