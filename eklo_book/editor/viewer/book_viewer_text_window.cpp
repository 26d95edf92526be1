// The book text window beside the viewer: opening it, following the page, forgetting it.
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QPlainTextEdit>

namespace eklo::book {

namespace {

// Connects the viewer to its separate text window in both directions. The window reaches the
// viewer through the callbacks in BookTextHost, and the viewer pushes page changes to the window
// with sync_text_window. The pointer book_text_window is the shared state: open_book_text_window
// sets it, and detach_text_window or a failed page update clears it. The text_window_visible
// setting follows opening and detaching, except while the viewer itself is closing.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.book_viewer"));
    return logger;
}

} // namespace

// Builds the window's whole view of the viewer. The callbacks hold a guarded pointer and give a
// neutral result once the viewer is gone, such as false, an empty string or no value, so the
// window need not track the viewer's lifetime.
BookTextHost BookViewer::_text_window_host() {
    BookTextHost host;
    QPointer<BookViewer> self(this);
    host.settings_manager = settings_manager.get();
    host.book_id = [self] { return self ? self->book_id : std::nullopt; };
    host.closing_book_viewer = [self] { return self && self->_closing_book_viewer; };
    host.show_full_board_var = show_full_board_var;
    host.detach_text_window = [self](BookTextWindow *window) {
        if (self) self->detach_text_window(window);
    };
    host._on_toggle_show_full_board = [self] {
        if (self) self->_on_toggle_show_full_board();
    };
    host._get_book_primary_language = [self] { return self ? self->_get_book_primary_language() : QString(); };
    host._is_pdf_index_navigation_page = [self](int page) { return self && self->_is_pdf_index_navigation_page(page); };
    host._find_later_page_for_diagram = [self](qint64 dia_id, int source_page) -> std::optional<int> {
        if (!self) return std::nullopt;
        return self->_find_later_page_for_diagram(dia_id, source_page);
    };
    host._goto_page = [self](int page) {
        if (self) self->_goto_page(page);
    };
    // Passes the index on as it is, counted from 0, whereas update_for_page takes a page number
    // counted from 1.
    host.current_page_index = [self]() -> std::optional<int> {
        if (!self) return std::nullopt;
        return self->current_page_index;
    };
    // Reports no value, not 0, when no document is loaded, so the window can tell an unknown page
    // count from an empty document.
    host.total_pages = [self]() -> std::optional<int> {
        if (!self || !self->doc) return std::nullopt;
        return self->_doc_page_count();
    };
    host._open_input_problems_for_diagram = [self](qint64 dia_id, int n_var, bool allow_navigation) {
        if (self) self->_open_input_problems_for_diagram(dia_id, n_var, allow_navigation);
    };
    host._open_answer_board_area = [self](qint64 dia_id, int n_var) {
        if (self) self->_open_answer_board_area(dia_id, n_var);
    };
    host._insert_answer_diagram_after_current = [self](qint64 dia_id, int n_var) {
        if (self) self->_insert_answer_diagram_after_current(dia_id, n_var);
    };
    // Reuses the context of the main window's replacement command and adds the editor to work on.
    // The new dialog is parented to the edit dialog instead of the viewer, so it is destroyed
    // along with the editor it refers to.
    host.open_replace_in_editor = [self](QWidget *dialog, QPlainTextEdit *editor, const QString &language, int page) {
        if (!self || !self->book_id) return;
        ReplaceTextContext context = self->_replace_text_context();
        context.book_id = *self->book_id;
        context.editor = ReplaceEditorContext{dialog, editor, language, page};
        auto *window = new ReplaceTextInBookDialog(dialog, std::move(context));
        window->show();
        window->raise();
    };
    host._edit_problem_book_layout = [self] {
        if (self) self->_edit_problem_book_layout();
    };
    host._add_diagram_to_current_page = [self] {
        if (self) self->_add_diagram_to_current_page();
    };
    host._open_diagram_profile = [self] {
        if (self) self->_open_diagram_profile();
    };
    host.pdf_path = [self] { return self ? self->pdf_path : QString(); };
    host.pdf_password = [self] { return self ? self->password : std::nullopt; };
    host.redraw_problem_book_page_from_database = [self](int page_number) {
        return self && self->redraw_problem_book_page_from_database(std::optional<int>(page_number));
    };
    return host;
}

// Brings an open window forward instead of creating a second one. The is_destroyed test matters
// because a window can be marked destroyed while its object still exists, and such a window must
// be replaced.
void BookViewer::open_book_text_window() {
    if (auto *open = qobject_cast<BookTextWindow *>(book_text_window.data()); open && !open->is_destroyed()) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    try {
        BookTextWindow *window = launch_book_text(
            _text_window_host(), this, [this] { _open_settings(); }, /*enable_diagram_hover=*/false);
        book_text_window = window;
        // Places the window automatically just when no geometry has been saved, so a position the
        // user chose earlier is not overridden.
        if (settings_manager->get(QStringLiteral("text_window_geometry")).toString().isEmpty()) _position_text_window();
        window->show();
        // Written last, so a launch that throws does not record the window as visible.
        settings_manager->set(QStringLiteral("text_window_visible"), true);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Failed to open text window: ") + QString::fromUtf8(e.what()));
    }
}

void BookViewer::detach_text_window(QWidget *window) {
    // A late report from an earlier window must not clear the pointer to its successor, so
    // anything but the current window is ignored.
    if (!window || window != book_text_window.data()) return;
    book_text_window = nullptr;
    // When the whole viewer closes, the setting keeps its value, which preserves the fact that the
    // text window was open. Closing the text window alone records false.
    if (!_closing_book_viewer) settings_manager->set(QStringLiteral("text_window_visible"), false);
}

void BookViewer::sync_text_window() {
    // Done before the early return, so the generator's page index follows the viewer even when no
    // text window is open.
    generator_viewer_.current_page_index = current_page_index;
    auto *window = qobject_cast<BookTextWindow *>(_get_live_text_window());
    if (!window || !book_id) return;
    try {
        window->update_for_page(book_id, current_page_index + 1);
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("[BookViewer] Text window did not follow the page: ") +
                      QString::fromUtf8(e.what()));
        // A window that failed to update is forgotten, and the next open_book_text_window call
        // then builds a new one. The failure is logged without a box, since one would interrupt
        // page turning.
        book_text_window = nullptr;
    }
}

} // namespace eklo::book
