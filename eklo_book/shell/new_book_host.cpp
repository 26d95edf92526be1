/*
 * Turns a PDF into a book in three steps: secure a bookshelf, create the book there, then hand the
 * entry to the receiver. new_book_from_pdf asks for a file and runs at once the callback that
 * book_creation_host builds; a caller can also keep that callback and run it later. The callback
 * checks the bookshelf on each run, before it creates anything. Failures inside these steps end in
 * a message box and a false result.
 */
#include "eklo_book/shell/new_book_host.h"

#include "eklo_book/db/database_selector.h"
#include "eklo_book/editor/core/session_keys.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/error_text.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.book_editor"));
    return logger;
}

const QString TITLE = QStringLiteral("Create Eklo Book");

} // namespace

// The cases are tried in order. A named active profile counts only if the profile file holds an
// object for it; with "pg" active but no "pg" entry the result is false and no other shelf is
// offered. Without a name, a database that is already set up is enough. Only then is a shelf file
// activated.
bool ensure_bookshelf_for_new_book(QWidget *parent, const QString &default_shelf) {
    const QJsonObject file = read_profiles();
    const QString active = file.value("active_profile").toString();
    if (!active.isEmpty()) {
        if (file.value("profiles").toObject().value(active).isObject()) return true;
        toolkit::dialogs().show_error(parent, TITLE,
                                      QStringLiteral("The active database profile \"%1\" is missing from %2.\n\n"
                                                     "Add that profile there, or make another one the active one.")
                                          .arg(active, profiles_file_path()));
        return false;
    }
    if (database_set_up()) return true;
    QString shelf = !default_shelf.isEmpty() && QFileInfo(default_shelf).isFile() ? default_shelf : QString();
    if (shelf.isEmpty()) {
        shelf = toolkit::dialogs().ask_open_file(parent,
                                                 {QStringLiteral("Select the bookshelf for the new book"),
                                                  {{"Bookshelf files", "*.db *.sqlite *.sqlite3"}, {"All files", "*"}},
                                                  {},
                                                  {},
                                                  {}});
    }
    if (shelf.isEmpty()) {
        toolkit::dialogs().show_error(parent, TITLE,
                                      QStringLiteral("No database profile is set up in %1, and no bookshelf file "
                                                     "was chosen: the book has no bookshelf to go to.")
                                          .arg(profiles_file_path()));
        return false;
    }
    // The absolute path keeps the choice valid when the working folder changes later.
    activate_bookshelf_file(QFileInfo(shelf).absoluteFilePath());
    log().info(QStringLiteral("[BOOK_EDITOR] New books go to the bookshelf %1").arg(shelf));
    return true;
}

pdf_viewer::CreateBookCallback book_creation_host(QWidget *parent, NewBookTaken taken, const QString &default_shelf) {
    // The callback can outlive the window, so it holds a QPointer: once the widget is gone, data()
    // gives null instead of a dangling pointer.
    QPointer<QWidget> owner(parent);
    return
        [owner, taken = std::move(taken), default_shelf](const QString &path, const std::optional<QString> &password) {
            BookEntry book;
            // The bookshelf check stands inside the try as well, so an exception while reading
            // profiles or activating a shelf reaches the same message box.
            try {
                if (!ensure_bookshelf_for_new_book(owner.data(), default_shelf)) return false;
                book = create_book_from_pdf(path, password);
                BookEditorSettings settings;
                settings.set(QStringLiteral("last_book_id"), double(book.book_id));
                // A new book starts at its first page, not at the page last shown in another book.
                settings.set(session_key(book.book_id, book.pdf_path, QStringLiteral("page_index")), 0);
            } catch (const std::exception &e) {
                log().error(
                    QStringLiteral("[BOOK_EDITOR] Could not create a book for %1: %2").arg(path, core::error_text(e)));
                toolkit::dialogs().show_error(owner.data(), TITLE,
                                              QStringLiteral("The book could not be created:\n") + core::error_text(e));
                return false;
            }
            // Called after the try block, so an exception from the receiver is not reported as a
            // failed creation: the book already exists here.
            if (taken) taken(book);
            return true;
        };
}

bool new_book_from_pdf(QWidget *parent, NewBookTaken taken, const QString &default_shelf) {
    const QString path = toolkit::dialogs().ask_open_file(
        parent, {QStringLiteral("Select the book's PDF"), {{"PDF files", "*.pdf"}, {"All files", "*"}}, {}, {}, {}});
    if (path.isEmpty()) return false;
    return book_creation_host(parent, std::move(taken), default_shelf)(path, std::nullopt);
}

} // namespace eklo::book
