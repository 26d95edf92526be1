// The main window's own commands: the View preferences, the problem book update, settings, the
// book's primary language, the launchers, the database commands and the about and build boxes.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/core/book_viewer_tables.h"
#include "eklo_book/editor/core/database_info.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_book/editor/viewer/book_language_dialog.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/generator/legacy/eklo_book_generator.h"
#include "eklo_book/problem_book/widgets/create_booklet_dialog.h"
#include "eklo_book/selector/database_selector_dialog.h"
#include "eklo_book/shell/settings_window.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.book_viewer"));
    return logger;
}

toolkit::Dialogs &boxes() { return toolkit::dialogs(); }

} // namespace

// The preferences: a failed write is logged and the value still holds for this window.
namespace {
// The result of set tells whether the write worked, so a failure does not interrupt the toggle
// that called this. The switch's own variable is not changed back.
void store_preference(BookEditorSettings &settings, const QString &key, bool value) {
    if (!settings.set(key, value))
        log().warning(QStringLiteral("[BookViewer] Could not store %1: %2").arg(key, settings.last_error()));
}
} // namespace

void BookViewer::_on_toggle_show_full_board() {
    store_preference(*settings_manager, QStringLiteral("show_diagram_on_full_board"), show_full_board_var.get());
    // A live problem editor takes over the preferences at once. Any other window held in
    // current_input_problems_window gets the value as a named Qt property, which needs no
    // knowledge of its class. With no window open, storing the value is all that happens.
    if (auto *editor = _live_input_problems_window()) _apply_input_problems_preferences(editor);
    else if (current_input_problems_window)
        current_input_problems_window->setProperty("show_diagram_on_full_board", show_full_board_var.get());
}

void BookViewer::_on_toggle_update_pdf_after_diagram_save() {
    store_preference(*settings_manager, QStringLiteral("update_pdf_after_diagram_save"),
                     update_pdf_after_diagram_save_var.get());
    // Follows the same two routes as the full board switch, but writes the editor's field
    // directly, so a diagram saved next in the open editor already goes by the new value.
    if (auto *editor = _live_input_problems_window())
        editor->_update_book_pdf_immediately = update_pdf_after_diagram_save_var.get();
    else if (current_input_problems_window)
        current_input_problems_window->setProperty("_update_book_pdf_immediately",
                                                   update_pdf_after_diagram_save_var.get());
}

// Nothing is pushed to an open editor here. _confirm_answer_variation_change_enabled reads the
// switch at the moment it is asked, so its answer is current even if storing the value failed.
void BookViewer::_on_toggle_confirm_answer_variation_change() {
    store_preference(*settings_manager, QStringLiteral("confirm_answer_variation_change"),
                     confirm_answer_variation_change_var.get());
}

bool BookViewer::_update_pdf_after_diagram_save_enabled() const { return update_pdf_after_diagram_save_var.get(); }

bool BookViewer::_confirm_answer_variation_change_enabled() const { return confirm_answer_variation_change_var.get(); }

void BookViewer::_update_problem_book_pdf_now() {
    if (!book_id) {
        boxes().show_warning(this, QStringLiteral("Update PDF"), QStringLiteral("Open a saved book first."));
        return;
    }
    // A false result means that the update did not start, and that is all this method reports; the
    // warning says nothing about how a started update ends.
    if (!rebuild_problem_book_from_saved_edits())
        boxes().show_warning(this, QStringLiteral("Update PDF"),
                             QStringLiteral("The PDF update could not be started."));
}

void BookViewer::_open_settings() {
    try {
        // The window is a local object, so it is destroyed when this block ends, also when run
        // throws. It borrows the settings from the viewer, which must outlive it.
        BookEditorSettingsWindow window(this, settings_manager.get(), book_id);
        window.run();
    } catch (const std::exception &e) {
        boxes().show_error(this, QStringLiteral("Error"),
                           QStringLiteral("Failed to open settings: ") + core::error_text(e));
    }
}

void BookViewer::_select_book_primary_language() {
    if (!book_id) {
        boxes().show_warning(this, QStringLiteral("Book Language"), QStringLiteral("Open a book first."));
        return;
    }
    // The id is copied into the callback, so the language is written to the book that was open
    // when the dialog was created, even if book_id changes in the meantime.
    const qint64 id = *book_id;
    auto *dialog = new BookLanguageDialog(this, _get_book_primary_language(), [id](const QString &code) {
        on_books_connection([&](BooksConnection &books) {
            Transaction transaction(books.connection);
            // Table name and placeholder go into the text, the values are bound. Both %2 marks
            // become the same placeholder, so with a question mark the statement ends in
            // primary_language = ? WHERE book_id = ?, and the values must stay in the order code,
            // id.
            books.connection->execute(
                QStringLiteral("UPDATE %1 SET primary_language = %2 WHERE book_id = %2")
                    .arg(_dgr_table_name(books.config, QStringLiteral("books")), _dgr_placeholder(books.config)),
                {code, id});
        });
    });
    // Remembered before the dialog is shown, so other methods can reach it while this one waits
    // for it to close.
    _book_language_dialog = dialog;
    dialog->show_modal();
    dialog->wait_closed();
}

// No test for an open book is made here: book_id is handed over as it is, even when empty.
void BookViewer::_open_book_generator() { generator::legacy::create_book_generator_window(this, {}, book_id); }

void BookViewer::_create_booklet() {
    try {
        // A folder (an empty path is the working folder) must not reach the PDF library as a book.
        if (!QFileInfo(pdf_path).isFile())
            throw core::FileNotFoundError(QStringLiteral("No such file: %1").arg(pdf_path));
        problem_book::show_create_booklet_dialog(
            this, pdf_path,
            [this](const QString &path, const QJsonObject &parameters) { _record_created_booklet(path, parameters); });
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[CREATE_BOOKLET] Failed to open dialog: ") + core::error_text(e));
        boxes().show_error(this, QStringLiteral("Create Booklet"), core::error_text(e));
    }
}

void BookViewer::_select_database() {
    try {
        // The selector starts with the current database just when its file exists; otherwise it
        // gets an empty path.
        const QString current = QFileInfo::exists(DB_PATH()) ? DB_PATH() : QString();
        std::optional<DatabaseSelection> chosen = DatabaseSelectorDialog::choose(this, current);
        // An empty result means that nothing was chosen, and the method ends without a message.
        if (!chosen) return;
        boxes().show_info(this, QStringLiteral("Database Selected"),
                          QStringLiteral("New database selected:\n%1\n\nNote: Full support for database switching "
                                         "will be implemented soon.\nFor now, please restart the application to "
                                         "use the new database.")
                              .arg(chosen->path));
        // The selection can bring a connection along. The viewer keeps no hold of it, so it is
        // closed here once the message has been shown.
        if (chosen->connection) chosen->connection->close();
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[BookViewer] Failed to open database selector: ") + core::error_text(e));
        boxes().show_error(this, QStringLiteral("Error"),
                           QStringLiteral("Failed to open database selector:\n") + core::error_text(e));
    }
}

// Collects the whole text before any window is touched. If connecting or reading fails, an
// information window from an earlier call stays open with its contents.
void BookViewer::_show_database_info() {
    QString text;
    try {
        BooksConnection books;
        // A failed connection is caught on its own, which leaves books empty and leads to the
        // short message below. Errors while reading go to the outer handler, which adds their text
        // to the message.
        try {
            books = _viewer_open_books_connection();
        } catch (const std::exception &e) {
            log().error(QStringLiteral("[BookViewer] Failed to connect to database: ") + core::error_text(e));
        }
        // Both parts are tested because the reading step needs the connection and also
        // dereferences config.
        if (!books.connection || !books.config) {
            boxes().show_error(this, QStringLiteral("Error"), QStringLiteral("Failed to connect to database"));
            return;
        }
        text = on_books_connection(
            [&] { return books; },
            [](BooksConnection &b) { return database_info_text(read_database_info(b.connection, *b.config)); });
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[BookViewer] Failed to retrieve database info: ") + core::error_text(e));
        boxes().show_error(this, QStringLiteral("Error"),
                           QStringLiteral("Failed to retrieve database info:\n") + core::error_text(e));
        return;
    }
    // The earlier window is replaced, not refreshed, so repeated calls do not pile up windows.
    if (_database_info_window) _database_info_window->destroy_window();
    // The viewer is the parent and the window the parent of its widgets, so Qt deletes them
    // together with the viewer at the latest.
    auto *window = new toolkit::TopWindow(this);
    window->setWindowTitle(QStringLiteral("Database Information"));
    window->resize(600, 500);
    auto *body = new QWidget(window);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(10, 10, 10, 10);
    auto *view = new QPlainTextEdit(text, body);
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The stretch of 1 gives the text all spare height when the window grows, while the button
    // with 0 keeps its own.
    column->addWidget(view, 1);
    auto *close = new QPushButton(QStringLiteral("Close"), body);
    // The window is also the context of the connection, so Qt drops the connection when the window
    // is deleted and the captured pointer is not used after that.
    QObject::connect(close, &QPushButton::clicked, window, [window] { window->destroy_window(); });
    column->addWidget(close, 0, Qt::AlignCenter);
    window->setCentralWidget(body);
    _database_info_window = window;
    window->show();
}

void BookViewer::_show_about() {
    boxes().show_info(this, QStringLiteral("About Book Editor"),
                      QStringLiteral("Book Editor\nBuild #%1\n\nA PDF viewer and diagram detection tool for Go "
                                     "books.\n\nFeatures:\n- PDF viewing with zoom controls\n- Diagram detection "
                                     "and highlighting\n- Book database integration\n- Configurable settings\n\n"
                                     "Part of the Eklo suite")
                          .arg(QString::fromLatin1(BOOK_EDITOR_BUILD_NUMBER)));
    // The message box takes the keyboard focus, so it is handed back to the viewer for its key
    // commands.
    _set_focus();
}

void BookViewer::_show_build_info() {
    // The window's code is linked into the program, so the program's own file is its source.
    const QString source = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    boxes().show_info(this, QStringLiteral("Book Editor Build"),
                      QStringLiteral("Book Editor\nBuild #%1\n\nSource:\n%2")
                          .arg(QString::fromLatin1(BOOK_EDITOR_BUILD_NUMBER), source));
    _set_focus();
}

} // namespace eklo::book
