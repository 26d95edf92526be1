// Secondary text windows, the reading position kept in the session, and closing in its order.
#include "eklo_reader/ui/main_window.h"

#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/tagged_text.h"
#include "eklo_reader/auth/connection_manager.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/core/reader_app.h"
#include "eklo_reader/core/session_manager.h"
#include "eklo_reader/data/database_manager.h"
#include "eklo_reader/data/flask_database_manager.h"
#include "eklo_reader/diagrams/lightweight_viewer.h"
#include "eklo_reader/pdf/pdf_viewer.h"
#include "eklo_reader/ui/window_context.h"

#include <QApplication>
#include <QFile>
#include <QScrollBar>

namespace eklo::reader {
namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.reader.ui.windows"));
    return logger;
}

// Gives null for a null widget, for a widget of another class and for a viewer already marked as
// destroyed, so callers need one check.
PDFViewerWindow *live_viewer(QWidget *w) {
    auto *viewer = qobject_cast<PDFViewerWindow *>(w);
    return viewer && !viewer->is_destroyed() ? viewer : nullptr;
}

} // namespace

// The new window belongs to the main window even when it is opened from another text window. It
// gets its own database manager and opens at the same book, page and scroll position. Without an
// open book the result is null; a failure while building throws, and _open_text_window_from_menu()
// turns that into an error box.
ReaderWindowUI *ReaderWindowUI::_new_text_window() {
    if (!db_manager || !book_id) {
        _info_box(QStringLiteral("New Text Window"), QStringLiteral("Open a book first."));
        return nullptr;
    }
    ReaderWindowUI &owner = reader_owner ? *reader_owner : *this;
    auto context = std::make_unique<WindowApp>(app);
    // Set before the context is moved into the window on the next line, since it is no longer at
    // hand here afterwards.
    context->config->set(QStringLiteral("reader.show_full_board"), owner.show_full_board_var.get());
    auto *window = new TextReaderWindow(app, owner, std::move(context));
    try {
        // Each text window closes its manager in _on_close(), so it needs a clone; sharing this
        // one would close the database under the other windows.
        window->db_manager = clone_manager(*db_manager, content_language);
        window->content_language = content_language;
        window->content_lang_var.set(content_language);
        window->sync_pdf_text.set(false);
        if (!window->_load_book_by_id(*book_id, current_page.value_or(1), true))
            throw core::RuntimeError(QStringLiteral("Could not open the current book"));
        // The position is carried over as a fraction because the two text areas can differ in
        // length. Value 300 with maximum 900 and page step 300 is 0.25; a new bar with maximum 500
        // and page step 100 is then set to 150. A maximum of 0 means there is nothing to scroll.
        if (_text_scrollbar && window->_text_scrollbar && _text_scrollbar->maximum() > 0) {
            const double fraction = double(_text_scrollbar->value()) /
                                    (_text_scrollbar->maximum() + _text_scrollbar->pageStep());
            QScrollBar *bar = window->_text_scrollbar;
            bar->setValue(int(fraction * (bar->maximum() + bar->pageStep())));
        }
        window->resize(size());
        window->move(pos() + QPoint(35, 35));
        window->show();
    } catch (...) {
        // The window is not yet in owner.text_windows, so it can be deleted directly before the
        // error goes on to the caller.
        delete window;
        throw;
    }
    owner.text_windows.append(window);
    return window;
}

void ReaderWindowUI::_open_text_window_from_menu() {
    try {
        _new_text_window();
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Could not open a text window: ") + core::error_text(e));
        _error_box(QStringLiteral("New Text Window"), core::error_text(e));
    }
}

void ReaderWindowUI::_close_secondary_windows() {
    ReaderWindowUI &owner = reader_owner ? *reader_owner : *this;
    // Iterates over a copy because _on_close() of each text window removes it from
    // owner.text_windows.
    const auto windows = owner.text_windows;
    for (const auto &w : windows)
        if (w) w->_on_close();
    if (auto *viewer = live_viewer(owner._shared_pdf_viewer)) viewer->close();
}

// Stores the book in the form _restore_session() reads: the word "postgresql" for a server book,
// the file path for a SQLite one. For any other source neither book nor page is stored, so the old
// pair stays together.
void ReaderWindowUI::_remember_current_reading_position() {
    if (!db_manager || !book_id) return;
    if (dynamic_cast<FlaskDatabaseManager *>(db_manager.get())) {
        session().set_current_book(QStringLiteral("postgresql"), *book_id);
    } else if (auto *db = dynamic_cast<DatabaseManager *>(db_manager.get());
               db && db->db_type == DatabaseType::SQLITE && db->db_path) {
        session().set_current_book(*db->db_path, *book_id);
    } else {
        return;
    }
    if (current_page) session().set_current_page(*current_page);
}

void ReaderWindowUI::_on_close() {
    // Quitting closes the main window through the window manager's road, which lands here again.
    if (_closing) return;
    // Set before any other step, because the steps below can lead back into this method.
    _closing = true;
    // A text window cleans up what is its own and returns here; saving the session and quitting
    // belong to the main window.
    if (reader_owner) {
        // The shared viewer outlives this window. If it is linked to it, the link is cut first so
        // that the viewer does not keep a pointer to a deleted window.
        if (auto *viewer = live_viewer(reader_owner->_shared_pdf_viewer); viewer && viewer->linked_text == this)
            viewer->bind_text(nullptr);
        if (db_manager) db_manager->close();
        for (const QString &path : std::as_const(_pdf_temp_files)) QFile::remove(path);
        _pdf_temp_files.clear();
        reader_owner->text_windows.removeAll(QPointer<ReaderWindowUI>(this));
        hide();
        // Deletion is put off because a method of this very object is still running.
        deleteLater();
        return;
    }

    auto *viewer = live_viewer(_shared_pdf_viewer);
    // Noted before the viewer is closed below, since the session is told about it only later.
    const bool pdf_was_open = viewer != nullptr;
    const auto windows = text_windows;
    for (const auto &w : windows)
        if (w) w->_on_close();
    if (viewer) viewer->close();
    // Both viewers store under the same key, so if both are visible the lightweight one, coming
    // last, decides the geometry.
    for (QWidget *w : {diagram_viewer.data(), _lightweight_diagram_viewer.data()}) {
        auto *open = qobject_cast<toolkit::TopWindow *>(w);
        if (!open || !open->isVisible()) continue;
        try {
            config().set(QStringLiteral("diagram_viewer.lightweight_geometry"), open->geometry_string());
        } catch (const std::exception &e) {
            log().warning(QStringLiteral("Could not store the diagram viewer geometry: ") + core::error_text(e));
        }
    }
    // Needs db_manager and book_id, so it comes before the database is closed at the end.
    _remember_current_reading_position();
    session().set_pdf_open(pdf_was_open);
    // Comes after the loop above so that the viewer geometry set there is written too.
    if (!config().save()) log().warning(QStringLiteral("Could not save the configuration"));
    if (connection_manager) {
        connection_manager->disconnect();
        connection_manager.reset();
    }
    session().save_window_geometry(geometry_string());
    for (const QString &path : std::as_const(_pdf_temp_files)) {
        // A file that is already gone is passed over in silence; one that exists but cannot be
        // removed is logged, and closing goes on.
        if (QFile::exists(path) && !QFile::remove(path))
            log().warning(
                QStringLiteral("Could not remove temporary PDF %1: the file is in use or read-only").arg(path));
    }
    _pdf_temp_files.clear();
    if (db_manager) db_manager->close();
    hide();
    app.quit();
}

} // namespace eklo::reader
