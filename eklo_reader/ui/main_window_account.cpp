// The account and data source of the reading window: signing in and out, changing the source,
// the book's information, the loans and the server library, and the help boxes.
#include "eklo_reader/ui/main_window.h"

#include "eklo_core/build_number.h"
#include "eklo_core/concurrency/worker.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_reader/auth/auth_manager.h"
#include "eklo_reader/auth/flask_users_repository.h"
#include "eklo_reader/auth/login_dialog.h"
#include "eklo_reader/auth/my_loans_dialog.h"
#include "eklo_reader/auth/server_auth_client.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/core/data_source_choice.h"
#include "eklo_reader/core/reader_app.h"
#include "eklo_reader/core/reader_state_dir.h"
#include "eklo_reader/core/session_manager.h"
#include "eklo_reader/core/version.h"
#include "eklo_reader/data/database_manager.h"
#include "eklo_reader/data/library_sync.h"
#include "eklo_reader/packages/book_package.h"
#include "eklo_reader/problems/controller.h"
#include "eklo_reader/ui/reader_config.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

#include <atomic>
#include <thread>

namespace eklo::reader {
namespace {

// The logger is a function-local static, so it is built on the first call and that first build is
// thread-safe. This matters because the download worker in _sync_server_library logs through it
// too.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.reader.ui.account"));
    return logger;
}

// Turns a stored data_source value into words for the confirmation box. A value that matches none
// of the three cases is shown unchanged rather than hidden.
QString source_name(const QString &source) {
    if (source == QLatin1String(SOURCE_SQLITE)) return QStringLiteral("Local SQLite");
    if (source == QLatin1String(SOURCE_SERVER)) return QStringLiteral("PostgreSQL Server");
    if (source == QLatin1String("unknown")) return QStringLiteral("Unknown");
    return source;
}

// Writes ids for a message: {3, 7} becomes "3, 7", and an empty list gives an empty string, so
// callers test for emptiness before adding their sentence around it.
QString joined_ids(const QList<int> &ids) {
    QStringList parts;
    for (int id : ids) parts << QString::number(id);
    return parts.join(QStringLiteral(", "));
}

} // namespace

// Guest mode is tested first, so it wins even if a user is still set. The same test keeps
// current_user() from being dereferenced while it is empty.
QString ReaderWindowUI::_account_text() const {
    const AuthManager &a = auth();
    if (a.is_guest_mode() || !a.current_user()) return QStringLiteral("Guest");
    return QStringLiteral("Signed in: ") + a.current_user()->value(QStringLiteral("username")).toString();
}

// Unlike _account_text, this keeps guest mode and "nobody signed in" apart, and adds the access
// level. The text depends on the account state at the time of the call, which is why signing in
// and out rebuild the menu.
QString ReaderWindowUI::_account_menu_text() const {
    const AuthManager &a = auth();
    if (a.is_guest_mode()) return QStringLiteral("Guest mode (not signed in)");
    if (!a.current_user()) return QStringLiteral("Not signed in");
    QString level = a.current_user()->value(QStringLiteral("access_level")).toString();
    // An account without an access level counts as "full", the same default that _login_user
    // writes into the saved session. Keep the two alike.
    if (level.isEmpty()) level = QStringLiteral("full");
    // Only the first letter is raised and the rest is lowered, so "FULL" and "full" both show as
    // "Full".
    level = level.left(1).toUpper() + level.mid(1).toLower();
    // Both values go into one arg() call, which fills the places in a single pass. With chained
    // calls, a user name containing "%2" would itself be filled in.
    return QStringLiteral("Signed in: %1 (%2)")
        .arg(a.current_user()->value(QStringLiteral("username")).toString(), level);
}

// Returns true when the sign-in was completed. A sign_in function set on the application replaces
// the built-in dialog entirely. Otherwise LoginDialog is waited for here, and its authenticated
// flag is read while the dialog still exists.
bool ReaderWindowUI::_ask_sign_in() {
    if (app.sign_in) return app.sign_in(this, app);
    LoginDialog dialog(this, app.auth.get(), app.users_repo.get());
    dialog.wait();
    return dialog.authenticated;
}

// The two steps have separate try blocks so that a failed logout still lets the saved session be
// cleared. Failures are logged and not passed on, so the callers go on to their next state either
// way.
void ReaderWindowUI::_sign_out_quietly() {
    try {
        auth().logout();
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("Failed to logout auth manager cleanly: %1").arg(core::error_text(e)));
    }
    try {
        session().clear_user_session();
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("Failed to clear saved user session: %1").arg(core::error_text(e)));
    }
}

// Signs in, replacing the current account. A window with a reader_owner passes the request on, so
// the account change, the menu and the book choice take place in the owner. It ends in one of four
// ways: declined at the question, no sign-in service, guest mode after a cancel, or signed in with
// a book choice.
void ReaderWindowUI::_login_user() {
    if (reader_owner) {
        reader_owner->_login_user();
        return;
    }
    AuthManager &a = auth();
    // Only a real signed-in user is asked. A guest, or nobody, goes straight on, because the &&
    // chain stops before the question box.
    if (a.current_user() && !a.is_guest_mode() &&
        !toolkit::dialogs().ask_yes_no(this, QStringLiteral("Login"),
                                       QStringLiteral("Sign out from the current account and log in as another user?")))
        return;
    // The old account is dropped before the new sign-in is tried. Cancelling the dialog therefore
    // ends in guest mode and does not return to the former account.
    _sign_out_quietly();
    a.clear_current_user();
    if (!app.users_repo) {
        _error_box(QStringLiteral("Sign-in Unavailable"),
                   QStringLiteral("The Vuvaro cannot connect to its sign-in service.\nPlease check your internet "
                                  "connection and try again."));
        _build_menu();
        return;
    }
    if (!_ask_sign_in()) {
        a.activate_guest_mode();
        _info_box(QStringLiteral("Login Cancelled"),
                  QStringLiteral("Sign-in was not completed.\n\nThe Vuvaro is now in guest preview mode. Sign in "
                                 "again for full access."));
        _build_menu();
        return;
    }
    // The sign-in can succeed without a current user, so the session is saved only when there is
    // one.
    if (a.current_user()) {
        const QVariantMap &u = *a.current_user();
        QString level = u.value(QStringLiteral("access_level")).toString();
        // The same "full" default as in the menu text, here stored with the session.
        if (level.isEmpty()) level = QStringLiteral("full");
        // A record without a user_id is saved with -1, which keeps it apart from a record whose id
        // really is 0.
        session().save_user_session(
            u.contains(QStringLiteral("user_id")) ? u.value(QStringLiteral("user_id")).toInt() : -1,
            u.value(QStringLiteral("username")).toString(), level, u.value(QStringLiteral("allowed_books")),
            u.value(QStringLiteral("permissions")).toMap());
    }
    _build_menu();
    // The sync is put off a little and runs quietly: it shows no box when there is nothing new,
    // and errors go only to the log.
    after(500, [this] { _sync_server_library(true); });
    // The box asks the user to select a book: it comes before the book choice, not after the
    // book was chosen.
    _info_box(QStringLiteral("Login successful"), QStringLiteral("Signed in successfully.\n\nSelect a book to read."));
    // Without an open source there is no list to choose from, so the choice is skipped.
    if (db_manager) _select_book();
}

// Leaves the account for guest mode but keeps the book open. The page shown was loaded under the
// account, so it is loaded again once guest mode is active. The secondary windows are closed
// before that.
void ReaderWindowUI::_logout_user() {
    if (reader_owner) {
        reader_owner->_logout_user();
        return;
    }
    if (auth().is_guest_mode()) return;
    if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Logout"),
                                       QStringLiteral("Log out and continue in guest preview mode?")))
        return;
    _sign_out_quietly();
    auth().activate_guest_mode();
    _close_secondary_windows();
    _build_menu();
    // total_pages must be above 0 here: std::clamp needs its lower bound, 1, not to exceed its
    // upper one.
    if (book_id && total_pages > 0) {
        _set_page_entry_values();
        // A missing page counts as 1, and a page past the end is pulled back: page 40 of a 25-page
        // book becomes 25.
        current_page = std::clamp(current_page.value_or(1), 1, total_pages);
        _load_page();
    }
    status_var.set(QStringLiteral("Guest preview mode"));
}

// Asks for the source and returns its constant, or nothing when the user cancels or closes the
// box. The box lives on the stack, so the whole exchange ends before this method returns.
std::optional<QString> ReaderWindowUI::_choose_data_source_window() {
    QDialog box(this);
    box.setWindowTitle(QStringLiteral("Choose Database Source"));
    box.setModal(true);
    box.resize(400, 250);
    // Centres the box on the primary screen: (200, 125) is half of the 400 by 250 size set above,
    // so change both together.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        box.move(screen->geometry().center() - QPoint(200, 125));
    auto *column = new QVBoxLayout(&box);
    auto *heading = new QLabel(QStringLiteral("Choose Database Source"), &box);
    QFont bold(QStringLiteral("Arial"), 12);
    bold.setBold(true);
    heading->setFont(bold);
    heading->setContentsMargins(20, 20, 20, 20);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    auto *line = new QLabel(QStringLiteral("Select which database you want to use:"), &box);
    line->setFont(QFont(QStringLiteral("Arial"), 10));
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    // Stays empty unless one of the two source buttons is clicked, which is how the caller
    // recognises a cancel.
    std::optional<QString> choice;
    // Each button is paired with the value it returns. The empty value marks Cancel, and the loop
    // below relies on that both for the object name and for the click.
    const std::pair<QString, QString> buttons[] = {
        {QStringLiteral("📁 Local SQLite Database"), QString::fromLatin1(SOURCE_SQLITE)},
        {QStringLiteral("🌐 Remote PostgreSQL Server"), QString::fromLatin1(SOURCE_SERVER)},
        {QStringLiteral("Cancel"), QString()}};
    for (const auto &button : buttons) {
        auto *b = new QPushButton(button.first, &box);
        // The object name is the source value itself, or "cancel", so a button can be found by
        // name without depending on its label.
        b->setObjectName(button.second.isEmpty() ? QStringLiteral("cancel") : button.second);
        b->setMinimumWidth(30 * b->fontMetrics().averageCharWidth());
        const QString value = button.second;
        // The box and the choice are captured by reference, which holds because both outlive the
        // connection within this call. Cancel also accepts the box but leaves the choice empty, so
        // the dialog's result code says nothing about what was picked.
        connect(b, &QPushButton::clicked, &box, [&box, &choice, value] {
            if (!value.isEmpty()) choice = value;
            box.accept();
        });
        column->addWidget(b, 0, Qt::AlignHCenter);
    }
    // When a hook is set, it receives the fully built box and its answer is returned. The box is
    // then not run here.
    if (choose_source_hook) return choose_source_hook(box);
    box.exec();
    return choice;
}

// Changes the source in a fixed order: confirm, close the open book, choose, store the choice,
// then open the new source. Later failures put the former setting back through set_back, so each
// branch has to tell whether the opening worked.
void ReaderWindowUI::_change_data_source() {
    const QString previous = config().get(QStringLiteral("data_source"), QStringLiteral("unknown")).toString();
    if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Change Data Source"),
                                       QStringLiteral("Current source: ") + source_name(previous) +
                                           QStringLiteral("\n\nChanging the data source will close the current "
                                                          "session.\nContinue?")))
        return;
    if (book_id) _close_database();
    const std::optional<QString> choice = _choose_data_source_window();
    // Nothing has been written to the configuration yet, so a cancel here needs no set_back.
    if (!choice) return;
    config().set(QStringLiteral("data_source"), *choice);
    // Holds a copy of the former value, since the setting has already been overwritten when this
    // runs.
    const auto set_back = [this, previous] { config().set(QStringLiteral("data_source"), previous); };
    if (*choice == QLatin1String(SOURCE_SQLITE)) {
        toolkit::FileRequest request;
        request.title = QStringLiteral("Open Eklo Book Database");
        request.types = {{QStringLiteral("SQLite Database"), QStringLiteral("*.sqlite")},
                         {QStringLiteral("All Files"), QStringLiteral("*.*")}};
        const QString path = toolkit::dialogs().ask_open_file(this, request);
        if (path.isEmpty()) {
            _info_box(QStringLiteral("Cancelled"), QStringLiteral("File selection was cancelled."));
            set_back();
        } else {
            _open_database_file(path);
            // _open_database_file returns nothing and handles its own errors, so a missing
            // db_manager is the sign that no source stayed open.
            if (!db_manager) set_back();
        }
    } else {
        AuthManager &a = auth();
        if (!app.users_repo) {
            _error_box(QStringLiteral("Error"), QStringLiteral("PostgreSQL connection not available.\nPlease check "
                                                               "your database configuration."));
            set_back();
        } else if ((a.is_guest_mode() || !a.current_user()) && !_ask_sign_in()) {
            _info_box(QStringLiteral("Login Cancelled"),
                      QStringLiteral("Authentication was cancelled.\n\nThe data source was not changed."));
            set_back();
        } else {
            if (db_manager) {
                db_manager->close();
                db_manager.reset();
            }
            // This reports its own problems in boxes and returns nothing. The source was reset
            // just above, so a db_manager afterwards can only come from this connection.
            _connect_to_remote_database();
            if (!db_manager) {
                _error_box(QStringLiteral("Connection Failed"),
                           QStringLiteral("Could not connect to the PostgreSQL server.\n\nThe data source was not "
                                          "changed."));
                set_back();
            }
        }
    }
    // Rebuilt whether the change worked or was set back, because a sign-in may have happened on
    // the way.
    _build_menu();
}

// Needs both an open source and a chosen book, and does nothing otherwise. A read that throws and
// a book that is not found end in the same error box, with only the first being logged.
void ReaderWindowUI::_show_book_info() {
    if (!db_manager || !book_id) return;
    std::optional<QVariantMap> book;
    try {
        book = db_manager->get_book(*book_id);
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Book information could not be read: ") + core::error_text(e));
    }
    if (!book) {
        _error_box(QStringLiteral("Error"), QStringLiteral("Book information not available"));
        return;
    }
    // Reads a field that may be stored under several names. A null value and an empty text both
    // become "N/A", so no line is left blank.
    const auto value = [&](const QStringList &keys) {
        const QVariant v = _book_value(*book, keys);
        return v.isNull() || v.toString().isEmpty() ? QStringLiteral("N/A") : v.toString();
    };
    const int pages = _book_page_count(*book);
    const QStringList lines{
        QStringLiteral("Book ID: ") + value({QStringLiteral("Book_ID"), QStringLiteral("book_id")}),
        QStringLiteral("Title: ") + _book_title(*book, QStringLiteral("N/A")),
        QStringLiteral("Author: ") + value({QStringLiteral("Author"), QStringLiteral("author")}),
        QStringLiteral("Publisher: ") + value({QStringLiteral("Publisher"), QStringLiteral("publisher")}),
        QStringLiteral("Year: ") + value({QStringLiteral("Year"), QStringLiteral("year")}),
        QStringLiteral("Language: ") +
            value({QStringLiteral("Language"), QStringLiteral("language"), QStringLiteral("primary_language")}),
        QStringLiteral("Total Pages: ") + (pages > 0 ? QString::number(pages) : QStringLiteral("N/A")),
        QStringLiteral("ISBN: ") + value({QStringLiteral("ISBN"), QStringLiteral("isbn")}),
        QStringLiteral("Printed: ") + value({QStringLiteral("Printed"), QStringLiteral("printed")})};
    // The box is created on the heap because show() returns at once, unlike exec().
    // WA_DeleteOnClose then frees it, and the OK button works by closing it.
    auto *box = new QDialog(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("book_info"));
    box->setWindowTitle(QStringLiteral("Book Information"));
    box->setModal(true);
    box->resize(500, 350);
    // Half of the 500 by 350 size is taken off the window's centre, so the box sits in the middle
    // of the window.
    box->move(geometry().center() - QPoint(250, 175));
    auto *column = new QVBoxLayout(box);
    auto *text = new QTextEdit(box);
    text->setReadOnly(true);
    text->setLineWrapMode(QTextEdit::WidgetWidth);
    text->document()->setDocumentMargin(15);
    text->setFont(QFont(QStringLiteral("Arial"), 10));
    text->setPlainText(lines.join(QLatin1Char('\n')));
    column->addWidget(text);
    auto *ok = new QPushButton(QStringLiteral("OK"), box);
    ok->setMinimumWidth(10 * ok->fontMetrics().averageCharWidth());
    connect(ok, &QPushButton::clicked, box, &QDialog::close);
    column->addWidget(ok, 0, Qt::AlignHCenter);
    box->show();
}

// Opens the loans for a signed-in account. Both a server client and a token are needed, and
// without either one the user is told to sign in.
void ReaderWindowUI::_show_my_loans() {
    if (reader_owner) {
        reader_owner->_show_my_loans();
        return;
    }
    const ServerAuthClient *client = problem_server_client();
    if (!client || !_token(client)) {
        _info_box(QStringLiteral("My Loans"), QStringLiteral("Sign in to your Eklo account to use the library."));
        return;
    }
    // A QPointer becomes null when the window is destroyed, so a late call from the dialog does
    // nothing instead of reaching a window that is gone.
    QPointer<ReaderWindowUI> self(this);
    auto *dialog = new MyLoansDialog(this, client, [self] {
        if (self) self->_sync_server_library(true);
    });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

// Picks the file that downloaded books go into: the SQLite file open now, else the application's
// local bookshelf, else library.sqlite in the reader's state folder. The path is made absolute in
// each case, because it is compared and stored later.
QString ReaderWindowUI::_library_bookshelf() {
    if (auto *local = dynamic_cast<DatabaseManager *>(db_manager.get());
        local && local->db_type == DatabaseType::SQLITE && local->db_path)
        return QFileInfo(*local->db_path).absoluteFilePath();
    if (const auto path = app.local_bookshelf_path()) return QFileInfo(*path).absoluteFilePath();
    return QDir(reader_state_dir()).absoluteFilePath(QStringLiteral("library.sqlite"));
}

// Fetches the server's book list in one worker, downloads the missing packages in a second, and
// hands them to _import_library_downloads. While _library_sync_running is set, new requests are
// only noted, so each way to the end must pass through _end_library_sync.
void ReaderWindowUI::_sync_server_library(bool quiet) {
    if (reader_owner) {
        reader_owner->_sync_server_library(quiet);
        return;
    }
    const ServerAuthClient *client = problem_server_client();
    if (!client || !_token(client)) {
        if (!quiet)
            _info_box(QStringLiteral("My Library"), QStringLiteral("Sign in to your Eklo account to load your books."));
        return;
    }
    // Two syncs would download into the same package files: a request during one runs after it.
    if (_library_sync_running) {
        // Several waiting requests merge into one, which is quiet only if all of them were. A
        // quiet request followed by one from the menu gives true && false, so the next run shows
        // its result.
        _library_sync_again = _library_sync_again ? (*_library_sync_again && quiet) : quiet;
        return;
    }
    _library_sync_running = true;
    status_var.set(QStringLiteral("Updating your library..."));
    // The problem progress is synced alongside. If that cannot start, it is logged and the library
    // update goes on.
    try {
        _controller().sync();
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("Problem progress sync could not start: ") + core::error_text(e));
    }
    // The shelf is fixed before the workers start, so comparing, importing and marking use the
    // same file even if another source is opened meanwhile.
    const QString shelf = _library_bookshelf();
    QPointer<ReaderWindowUI> self(this);
    // The common end for an error in either worker. Even a quiet failure restores the status and
    // ends the sync, or later requests would wait behind it.
    const auto fail = [self, quiet](const QString &message) {
        if (!self) return;
        log().error(QStringLiteral("Library update failed: %1").arg(message));
        self->status_var.set(QStringLiteral("Ready"));
        if (!quiet) self->_error_box(QStringLiteral("My Library"), message);
        self->_end_library_sync();
    };
    core::run_in_worker(
        this, [client] { return fetch_library(*client); },
        [self, client, shelf, quiet, fail](const QList<LibraryBook> &books) {
            if (!self) return;
            // An empty list is not a special case: the second worker returns no downloads, and the
            // import step then reports that the library is up to date, unless the sync was quiet.
            const QList<int> wanted = books_to_download(self->config(), books, shelf);
            core::run_in_worker(
                self.data(),
                [client, wanted] {
                    QList<std::pair<int, QString>> downloads; // (id, path or empty when it failed)
                    for (int id : wanted) {
                        // Each book has its own try, so one failure does not lose the rest. If 7
                        // fails out of 4, 7 and 9, the result holds paths for 4 and 9 and an empty
                        // path for 7.
                        try {
                            downloads.append({id, download_package(*client, id)});
                        } catch (const std::exception &e) {
                            log().warning(
                                QStringLiteral("Book %1 download failed: %2").arg(id).arg(core::error_text(e)));
                            downloads.append({id, QString()});
                        }
                    }
                    return downloads;
                },
                [self, shelf, quiet](const QList<std::pair<int, QString>> &downloads) {
                    if (self) self->_import_library_downloads(downloads, shelf, quiet);
                },
                [fail](const core::Error &e) { fail(e.message()); });
        },
        [fail](const core::Error &e) { fail(e.message()); });
}

// Imports what was downloaded, opens the book if exactly one is new, and sums up the result. A
// book ends in one of the two lists, whether its download or its import failed.
void ReaderWindowUI::_import_library_downloads(const QList<std::pair<int, QString>> &downloads, const QString &shelf,
                                               bool quiet) {
    QList<int> imported, failed;
    for (const auto &download : downloads) {
        const int id = download.first;
        if (download.second.isEmpty()) {
            failed << id;
            continue;
        }
        try {
            import_book_package(download.second, shelf);
            // Marked only after the import has returned without throwing, so a failed book is not
            // recorded as imported.
            mark_imported(config(), id, shelf);
            imported << id;
        } catch (const std::exception &e) {
            log().warning(QStringLiteral("Book %1 import failed").arg(id) + QStringLiteral(": ") + core::error_text(e));
            failed << id;
        }
    }
    status_var.set(QStringLiteral("Ready"));
    // One new book is opened at page 1. With none or several, the display is left as it is.
    if (imported.size() == 1) {
        auto *local = dynamic_cast<DatabaseManager *>(db_manager.get());
        // Absolute paths are compared, so the same file given in relative form still counts as the
        // shelf and is not reopened.
        const bool shows_shelf = local && local->db_path &&
                                 QFileInfo(*local->db_path).absoluteFilePath() == QFileInfo(shelf).absoluteFilePath();
        try {
            if (!shows_shelf) {
                if (db_manager) db_manager->close();
                db_manager = std::make_unique<DatabaseManager>(QVariant(shelf), DatabaseType::SQLITE, content_language);
                config().set(QStringLiteral("data_source"), QString::fromLatin1(SOURCE_SQLITE));
                config().set(QStringLiteral("database.last_sqlite_path"), shelf);
                _build_menu();
            }
            _load_book_by_id(imported.first(), 1);
        } catch (const std::exception &e) {
            log().error(QStringLiteral("The imported book could not be opened: ") + core::error_text(e));
        }
    }
    // A quiet sync that found nothing says nothing. A quiet one that added or failed to load books
    // still shows the box.
    if (!imported.isEmpty() || !failed.isEmpty() || !quiet) {
        QStringList lines;
        if (!imported.isEmpty())
            lines << QStringLiteral("New books added to your library: ") + joined_ids(imported) + QStringLiteral(".");
        if (!failed.isEmpty())
            lines << QStringLiteral("Could not load books: ") + joined_ids(failed) +
                         QStringLiteral(". They will be retried next time.");
        if (lines.isEmpty()) lines << QStringLiteral("Your library is up to date.");
        _info_box(QStringLiteral("My Library"), lines.join(QLatin1Char('\n')));
    }
    _end_library_sync();
}

void ReaderWindowUI::_end_library_sync() {
    // The flag must fall before the waiting request runs, or _sync_server_library would only note
    // it again. std::exchange empties the request at the same time, so it runs once.
    _library_sync_running = false;
    if (const auto again = std::exchange(_library_sync_again, std::nullopt)) _sync_server_library(*again);
}

// The version and the build number fill %1 and %2 in a single arg() call.
void ReaderWindowUI::_show_about() {
    _info_box(QStringLiteral("About Eklo Vuvaro"),
              QStringLiteral("Eklo Vuvaro v%1\nBuild #%2\n\nStandalone Go book "
                             "reading application")
                  .arg(QLatin1String(READER_VERSION), QLatin1String(core::BUILD_NUMBER)));
}

// The same two steps are given in English and Ukrainian, so a change to one text needs the other
// changed too.
void ReaderWindowUI::_show_how_to_use() {
    _info_box(QStringLiteral("How to Use"),
              QStringLiteral("English\n1. Choose a data source and open a book.\n2. Use page links, the page box, or "
                             "PDF links to navigate.\n\nУкраїнська\n1. Оберіть джерело даних і відкрийте книгу.\n2. "
                             "Користуйтеся посиланнями сторінок, полем номера сторінки або PDF-посиланнями."));
}

} // namespace eklo::reader
