/*
 * Turns a book entry into an open viewer window and, when there is no parent window, keeps the
 * editor running until its last viewer has gone. launch_book_editor takes the last book or asks
 * book_chooser, _open_book_tuple finds the file and password, and open_viewer builds the window.
 * The static list opened_viewers and the hook viewer_opened link the two ends: open_viewer records
 * and announces each window it shows, and the event loop in launch_book_editor watches them. These
 * statics have no lock, so calls belong on the GUI thread.
 */
#include "eklo_book/shell/launcher.h"

#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/shell/book_selector.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.book_editor"));
    return logger;
}

std::optional<qint64> last_book_id() {
    const QJsonValue value = BookEditorSettings().get(QStringLiteral("last_book_id"));
    // JSON numbers are doubles, so a whole value is checked by a round trip: 12 passes, while 12.5
    // becomes 12, differs and gives nothing. Text such as " 12 " is accepted below after trimming.
    if (value.isDouble() && value.toDouble() == double(qint64(value.toDouble()))) return qint64(value.toDouble());
    if (value.isString()) {
        bool ok = false;
        const qint64 id = value.toString().trimmed().toLongLong(&ok);
        if (ok) return id;
    }
    return std::nullopt;
}

// The main windows the launcher opened, and who is told of each new one.
QList<QPointer<BookViewer>> &opened_viewers() {
    static QList<QPointer<BookViewer>> viewers;
    return viewers;
}
std::function<void(BookViewer *)> &viewer_opened() {
    static std::function<void(BookViewer *)> hook;
    return hook;
}
bool any_viewer_open() {
    // Removes deleted viewers first; is_destroyed then rules out windows that are closed while
    // their object still exists.
    opened_viewers().removeAll(nullptr);
    return std::any_of(opened_viewers().begin(), opened_viewers().end(),
                       [](const QPointer<BookViewer> &v) { return v && !v->is_destroyed(); });
}

// "Open Book..." of a main window: the same selection, the new window replacing the old one.
void install_open_book_handler() {
    // A handler already in place is kept, so opening further viewers does not replace it.
    if (BookViewer::open_book_handler()) return;
    BookViewer::open_book_handler() = [](BookViewer *viewer) {
        // The chooser may run its own event loop, in which the command can arrive again; the
        // property stops a second selector for the same viewer.
        if (viewer->property("_book_selector_open").toBool()) return;
        viewer->setProperty("_book_selector_open", true);
        // Cleared however the selection ends, so that a failed one does not lock the command.
        struct Reopenable {
            BookViewer *viewer;
            ~Reopenable() { viewer->setProperty("_book_selector_open", false); }
        } reopenable{viewer};
        // The new window takes the old one's parent (none for the program's own windows), never
        // the old window itself, which is about to go.
        const std::optional<BookEntry> chosen = book_chooser()(viewer, last_book_id());
        BookViewer *opened = chosen ? _open_book_tuple(viewer->parentWidget(), chosen) : nullptr;
        // The old window goes after the new one is shown: a cancelled or failed choice leaves it
        // open, and the loop in launch_book_editor does not see a moment without viewers.
        if (opened) viewer->destroy_window();
    };
}

BookViewer *open_viewer(QWidget *parent, const QString &pdf_path, const std::optional<QString> &password,
                        qint64 book_id, std::shared_ptr<TemporaryPdf> temporary) {
    install_open_book_handler();
    auto *viewer = new BookViewer(parent, pdf_path, password, book_id);
    // The lambda holds a share of the temporary PDF, so the file lasts as long as the viewer, even
    // though the caller's share ends on return.
    if (temporary) QObject::connect(viewer, &QObject::destroyed, [temporary]() mutable { temporary.reset(); });
    if (!viewer->opened()) return nullptr; // it has told the user and destroys itself
    viewer->show();
    opened_viewers().append(viewer);
    if (viewer_opened()) viewer_opened()(viewer);
    return viewer;
}

} // namespace

// The database copy is used for an empty path alone; a stored path whose file is missing ends in
// an error. The password is taken from the entry, then from the row read with the PDF, then from
// get_book_password.
BookViewer *_open_book_tuple(QWidget *parent, const std::optional<BookEntry> &book) {
    if (!book) return nullptr;
    toolkit::Dialogs &boxes = toolkit::dialogs();
    QString pdf_path = book->pdf_path;
    std::optional<QString> password = book->password.isEmpty() ? std::nullopt : std::optional<QString>(book->password);
    std::shared_ptr<TemporaryPdf> temporary;
    if (pdf_path.isEmpty()) {
        log().info(QStringLiteral("[BOOK_EDITOR] Book %1 has no PDF path; reading the PDF kept in the database")
                       .arg(book->book_id));
        try {
            const std::optional<StoredPdf> stored = read_stored_pdf(book->book_id);
            if (!stored) {
                boxes.show_error(
                    parent, QStringLiteral("Missing PDF"),
                    QStringLiteral("The book '%1' has no PDF file (neither path nor embedded BLOB).").arg(book->name));
                return nullptr;
            }
            temporary = std::make_shared<TemporaryPdf>(stored->bytes);
            pdf_path = temporary->path();
            if (!password && !stored->password.isEmpty()) password = stored->password;
        } catch (const std::exception &e) {
            boxes.show_error(
                parent, QStringLiteral("PDF Extraction Error"),
                QStringLiteral("Failed to extract embedded PDF for '%1':\n%2").arg(book->name, core::error_text(e)));
            return nullptr;
        }
    } else {
        pdf_path = _resolve_pdf_path(pdf_path).value_or(pdf_path);
    }
    if (!QFileInfo::exists(pdf_path)) {
        boxes.show_error(parent, QStringLiteral("Missing PDF"),
                         QStringLiteral("The PDF for '%1' was not found at path:\n%2").arg(book->name, pdf_path));
        return nullptr;
    }
    if (!password) password = get_book_password(book->book_id);
    log().info(QStringLiteral("[BOOK_EDITOR] Opening book '%1' (ID=%2)").arg(book->name).arg(book->book_id));
    return open_viewer(parent, pdf_path, password, book->book_id, temporary);
}

// Returns the static by reference, so assigning to it replaces the selector in both places that
// ask for a book.
BookChooser &book_chooser() {
    static BookChooser chooser = [](QWidget *parent, std::optional<qint64> initial) {
        BookSelector selector(parent, initial);
        selector.run();
        return selector.selected_book;
    };
    return chooser;
}

BookViewer *select_and_open_book(QWidget *master, QWidget *viewer_parent) {
    const std::optional<BookEntry> chosen = book_chooser()(master, last_book_id());
    if (!chosen) return nullptr;
    return _open_book_tuple(viewer_parent ? viewer_parent : master, chosen);
}

BookViewer *launch_book_editor(QWidget *master, bool open_text_window, bool open_last) {
    try {
        BookViewer *viewer = nullptr;
        if (open_last) {
            if (const std::optional<BookEntry> last = _get_book_tuple_by_id(last_book_id()))
                viewer = _open_book_tuple(master, last);
        }
        // Reached too when the last book is unknown or fails to open, so the user can still pick
        // another.
        if (!viewer) viewer = select_and_open_book(master);
        if (viewer &&
            (open_text_window || BookEditorSettings().get(QStringLiteral("text_window_visible")).toBool(false))) {
            // Has its own try so that a failing text window is logged and the viewer stays in use.
            try {
                viewer->open_book_text_window();
            } catch (const std::exception &e) {
                log().error(QStringLiteral("[BOOK_EDITOR] Failed to open text window automatically: ") +
                            core::error_text(e));
            }
        }
        if (viewer && !master) {
            // "Open Book..." replaces the window by another one: the editor runs until the last
            // of its main windows has gone.
            QEventLoop loop;
            const auto watch = [&loop](BookViewer *v) {
                const auto check = [&loop] {
                    if (!any_viewer_open()) loop.quit();
                };
                QObject::connect(v, &QObject::destroyed, &loop, check);
                QObject::connect(v, &toolkit::TopWindow::closed, &loop, check);
            };
            for (const QPointer<BookViewer> &v : opened_viewers())
                if (v) watch(v);
            viewer_opened() = watch;
            // exec starts after a check, since windows that closed before watch was connected
            // might send no further signal and the loop would not end.
            if (any_viewer_open()) loop.exec();
            // The hook captures loop by reference and must be cleared before loop goes out of
            // scope.
            viewer_opened() = {};
            return nullptr;
        }
        return viewer;
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[BOOK_EDITOR] Failed to launch book editor: ") + core::error_text(e));
        toolkit::dialogs().show_error(master, QStringLiteral("Book Editor"),
                                      QStringLiteral("Failed to launch book editor:\n") + core::error_text(e));
        return nullptr;
    }
}

} // namespace eklo::book
