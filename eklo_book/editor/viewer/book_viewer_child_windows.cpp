// The viewer's companion windows (contents, diagram profile, page-crop viewer, text window): opening
// or raising them, reopening them at start, and the layout and closing order of the viewer.
#include "eklo_book/editor/contents/book_contents_window.h"
#include "eklo_book/editor/profiles/diagram_profile_dialog.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QScreen>

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.book_viewer"));
    return logger;
}

constexpr int SCREEN_TOP_GAP = 50;
constexpr int GEOMETRY_SAVE_DELAY_MS = 500;
constexpr int PROGRAMMATIC_CLEAR_MS = 120;

QString what(const std::exception &e) { return QString::fromUtf8(e.what()); }

// A minimized window is restored first, because raising and activating it would leave it
// minimized.
void raise_window(QWidget *window) {
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

// A null pointer counts as gone, and so does a TopWindow that reports itself destroyed although
// its object still exists. Any other widget counts as alive while the pointer is set.
bool gone(QWidget *window) {
    auto *top = qobject_cast<toolkit::TopWindow *>(window);
    return !window || (top && top->is_destroyed());
}

} // namespace

// Empty until a factory is assigned through the reference; _show_diagram_viewer then reports that
// the viewer is not available.
BookViewer::ChildWindowFactory &BookViewer::page_crop_viewer_factory() {
    static ChildWindowFactory factory;
    return factory;
}

BookViewer::ContentsWindowFactory &BookViewer::contents_window_factory() {
    static ContentsWindowFactory factory;
    return factory;
}

std::function<void(QWidget *)> &BookViewer::move_review_opener() {
    static std::function<void(QWidget *)> opener;
    return opener;
}

void BookViewer::_review_current_text_move_symbols() {
    open_book_text_window();
    // The window is looked up again after opening, so if opening gave no live window nothing is
    // reviewed. An empty opener is passed over as well.
    QWidget *text = _get_live_text_window();
    if (text && move_review_opener()) move_review_opener()(text);
}

void BookViewer::_show_contents() {
    if (!book_id) {
        toolkit::dialogs().show_warning(this, QStringLiteral("No Book"),
                                        QStringLiteral("Table of contents is only available for books opened from the "
                                                       "database.\nPlease open a book through File -> Open Book... or "
                                                       "from the main application."));
        activateWindow();
        return;
    }
    try {
        // An installed factory takes the place of the built-in contents window. It may return
        // null, in which case nothing is shown and no error is raised.
        QWidget *window = contents_window_factory() ? contents_window_factory()(*this, *book_id)
                                                    : new editor::BookContentsWindow(this, _contents_hooks(), *book_id);
        if (window) window->show();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Failed to open table of contents: ") + what(e));
        activateWindow();
    }
}

editor::ContentsViewerHooks BookViewer::_contents_hooks() {
    editor::ContentsViewerHooks hooks;
    // The hooks hold a guarded pointer, which Qt clears when the viewer is deleted. A contents
    // window that outlives the viewer then calls hooks that do nothing, where a plain pointer
    // would dangle.
    QPointer<BookViewer> self(this);
    hooks.goto_page = [self](int page) {
        if (self) self->_goto_page(page);
    };
    hooks.show_diagram = [self](qint64 diagram_id, int variant) {
        if (self) self->_show_diagram_from_db(diagram_id, variant);
    };
    hooks.show_diagram_viewer = [self] {
        if (self) self->_show_diagram_viewer();
    };
    hooks.sync_text_window = [self](int) {
        if (self) self->sync_text_window();
    };
    hooks.set_focus = [self] {
        if (self) self->_set_focus();
    };
    return hooks;
}

void BookViewer::_open_diagram_profile() {
    if (!gone(_diagram_profile_window)) {
        raise_window(_diagram_profile_window);
        return;
    }
    try {
        // Thrown inside the try on purpose: the handler below shows this text in the same error
        // box as a real failure. The test must stay ahead of the host, which dereferences book_id.
        if (!book_id) throw core::ValueError(QStringLiteral("Open a book from the database first."));
        // The host borrows the settings pointer and does not own it. Without a document the page
        // count is 0, and the page number is passed counting from 1.
        const editor::diagram_profile_dialog::ProfileHost host{
            *book_id, settings_manager.get(), doc ? doc->page_count() : 0, current_page_index + 1, {}};
        QWidget *dialog = new editor::diagram_profile_dialog::DiagramProfileDialog(this, host);
        _diagram_profile_window = dialog;
        dialog->show();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Diagram profile"), what(e));
    }
}

void BookViewer::_show_diagram_viewer() {
    if (!page_crop_viewer_factory()) {
        toolkit::dialogs().show_error(
            this, QStringLiteral("Error"),
            QStringLiteral("Diagram viewer is not available.\nRequired modules may not be installed."));
        return;
    }
    // diagram_viewer is shared with the reader-style window that _show_diagram_from_db opens, so
    // if that one is open it is raised here and no page-crop viewer is created.
    if (!gone(diagram_viewer)) {
        raise_window(diagram_viewer);
        return;
    }
    try {
        QWidget *window = page_crop_viewer_factory()(*this);
        if (!window) return;
        // Must be set before the sync below, which finds the window through this member.
        diagram_viewer = window;
        settings_manager->set(QStringLiteral("diagram_viewer_visible"), true);
        _sync_diagram_viewer();
        window->show();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Failed to open diagram viewer: ") + what(e));
    }
}

void BookViewer::_sync_diagram_viewer() {
    auto *viewer = dynamic_cast<PageCropViewer *>(diagram_viewer.data());
    if (!viewer) return; // none, or the reader-style window, which does not follow the page
    try {
        // The viewer crops the rendered picture, so stored boxes go over in its pixels.
        QList<QRectF> boxes;
        // Stored boxes take precedence; the detected ones go over unscaled when there are none. At
        // scale 1.5 a stored box at 100, 200 of 80 by 60 becomes one at 150, 300 of 120 by 90.
        if (diagrams.isEmpty()) {
            boxes = detected_diagrams;
        } else {
            for (const QRectF &box : diagrams)
                boxes << QRectF(box.topLeft() * effective_scale, box.size() * effective_scale);
        }
        viewer->sync_with_page(current_page_index + 1, boxes);
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("[BookViewer] Diagram viewer did not follow the page: ") + what(e));
        // Forgets a viewer that failed, so later page changes do not call it again. The window
        // itself is not closed here.
        diagram_viewer = nullptr;
    }
}

void BookViewer::detach_diagram_viewer(QWidget *window) {
    // A window that has already been replaced must not clear its successor or change the stored
    // visibility.
    if (!window || window != diagram_viewer.data()) return;
    diagram_viewer = nullptr;
    // When the whole viewer closes, the setting keeps its value, so _restore_child_windows can
    // bring the diagram viewer back at the next start. It is set to false when the window is
    // closed on its own.
    if (_closing_book_viewer) return;
    try {
        settings_manager->set(QStringLiteral("diagram_viewer_visible"), false);
    } catch (const std::exception &) {
    }
}

void BookViewer::_restore_child_windows() {
    if (is_destroyed()) return;
    // Each window has its own try, so a text window that fails to open does not keep the diagram
    // viewer from returning.
    if (settings_manager->get(QStringLiteral("text_window_visible")).toBool()) {
        try {
            open_book_text_window();
        } catch (const std::exception &e) {
            log().warning(QStringLiteral("[BookViewer] Could not reopen the text window: ") + what(e));
        }
    }
    if (settings_manager->get(QStringLiteral("diagram_viewer_visible")).toBool()) {
        try {
            _show_diagram_viewer();
        } catch (const std::exception &e) {
            log().warning(QStringLiteral("[BookViewer] Could not reopen the diagram viewer: ") + what(e));
        }
    }
}

// Returns the remembered window while it lives. Otherwise it drops the pointer, walks through all
// descendants of the viewer with a stack, and remembers the first living BookTextWindow it meets.
// Null means there is none.
QWidget *BookViewer::_get_live_text_window() {
    if (book_text_window) {
        if (!gone(book_text_window)) return book_text_window;
        book_text_window = nullptr;
    }
    QList<QObject *> stack = children();
    while (!stack.isEmpty()) {
        QObject *object = stack.takeLast();
        if (auto *window = qobject_cast<BookTextWindow *>(object); window && !window->is_destroyed()) {
            book_text_window = window;
            return window;
        }
        stack << object->children();
    }
    return nullptr;
}

void BookViewer::_position_text_window() {
    QWidget *window = _get_live_text_window();
    if (!window) return;
    // The style must be applied before the size hint is read, as it can change the hint.
    window->ensurePolished();
    const int width = std::max(window->width(), window->sizeHint().width());
    const int height = std::max(window->height(), window->sizeHint().height());
    // The screen that holds this window, so that the text window stands beside it.
    const QScreen *screen = this->screen();
    if (!screen) {
        log().warning(QStringLiteral("[BookViewer] No screen to place the text window on"));
        return;
    }
    const QRect area = screen->geometry();
    window->resize(width, height);
    // Puts the window against the right edge of the screen: on a screen 1920 wide starting at 0, a
    // window 600 wide stands at x 1320, y 50. The max keeps a window wider than the screen at the
    // left edge.
    window->move(area.left() + std::max(area.width() - width, 0), area.top() + SCREEN_TOP_GAP);
}

void BookViewer::_apply_primary_window_layout() {
    if (is_destroyed()) return;
    ensurePolished();
    const int width = std::max(this->width(), sizeHint().width());
    const int height = std::max(this->height(), sizeHint().height());
    const QRect area = screen() ? screen()->geometry() : QRect();
    // A geometry the user has chosen wins over the computed one. Otherwise the text has the form
    // width x height + left + top: 1200 by 900 on a screen starting at 0, 0 gives 1200x900+0+50.
    // Without a screen the empty rectangle supplies 0 for both offsets.
    const QString target =
        _last_user_geometry
            ? *_last_user_geometry
            : QStringLiteral("%1x%2+%3+%4").arg(width).arg(height).arg(area.left()).arg(area.top() + SCREEN_TOP_GAP);
    if (geometry_string() != target) {
        // Set before the geometry changes, so that the resulting move and resize events are not
        // recorded as the user's choice.
        _geometry_programmatic = true;
        if (!set_geometry_string(target))
            log().warning(QStringLiteral("[BookViewer] Cannot apply the window layout: ") + target);
    }
    _clear_geometry_programmatic();
}

void BookViewer::_clear_geometry_programmatic() {
    // The flag is cleared after a delay because the window system can deliver move and resize
    // events after the call that caused them.
    after(PROGRAMMATIC_CLEAR_MS, [this] { _geometry_programmatic = false; });
}

// Both moveEvent and resizeEvent end here. Changes made by the program, or made while the window
// is hidden or destroyed, are left out, so _last_user_geometry holds what the user set.
void BookViewer::_on_primary_configure() {
    if (_geometry_programmatic || is_destroyed() || !isVisible()) return;
    _last_user_geometry = geometry_string();
    _save_geometry_debounced();
}

void BookViewer::_save_geometry_debounced() {
    // The timer is created at the first change and then reused. Dragging a window sends many
    // events, and the delay spares a settings write for each of them.
    if (!_geometry_save_timer)
        _geometry_save_timer = std::make_unique<toolkit::Debouncer>(this, GEOMETRY_SAVE_DELAY_MS, [this] {
            if (_last_user_geometry) settings_manager->set(QStringLiteral("window_geometry"), *_last_user_geometry);
            else log().warning(QStringLiteral("[BookViewer] No window geometry to save"));
        });
    _geometry_save_timer->trigger();
}

void BookViewer::moveEvent(QMoveEvent *event) {
    toolkit::TopWindow::moveEvent(event);
    _on_primary_configure();
}

void BookViewer::resizeEvent(QResizeEvent *event) {
    toolkit::TopWindow::resizeEvent(event);
    _on_primary_configure();
}

void BookViewer::save_settings() {
    const QString geometry = _last_user_geometry ? *_last_user_geometry : geometry_string();
    // An empty geometry is not written, so the stored one survives.
    if (geometry.isEmpty()) {
        log().warning(QStringLiteral("[BookViewer] No window geometry to save"));
        return;
    }
    settings_manager->set(QStringLiteral("window_geometry"), geometry);
}

void BookViewer::_on_close() {
    if (_llm_batch_running) {
        // The batch still waits inside this window: it is stopped first, and the window stays open
        // until it has finished.
        if (toolkit::dialogs().ask_yes_no(this, QStringLiteral("LLM Recognition"),
                                          QStringLiteral("A language-model recognition batch is running. Stop it?"),
                                          toolkit::DefaultAnswer::No) &&
            _llm_batch_cancel)
            _llm_batch_cancel->cancelled = true;
        return;
    }
    // Fixes the geometry while the window is still open, for save_settings further down.
    if (!_last_user_geometry) _last_user_geometry = geometry_string();
    _save_session_state();
    // Must be set before the companion windows close, because detach_diagram_viewer reads it to
    // leave the visibility setting alone.
    _closing_book_viewer = true;
    if (QWidget *editor = current_input_problems_window; !gone(editor)) {
        try {
            editor->close(); // its own close procedure, which may ask to save
        } catch (const std::exception &e) {
            log().warning(QStringLiteral("[BookViewer] Problem editor close failed: ") + what(e));
        }
        // Checked again after close, since the editor can refuse to close. An error thrown by its
        // close procedure leads here as well, and the viewer stays open if the editor is still
        // alive.
        if (current_input_problems_window && !gone(current_input_problems_window)) {
            // The save question was cancelled: the unsaved diagram stays open, and so does this window.
            _closing_book_viewer = false;
            return;
        }
    }
    if (QWidget *text = _get_live_text_window()) {
        try {
            text->close();
        } catch (const std::exception &e) {
            log().warning(QStringLiteral("[BookViewer] Text window close failed: ") + what(e));
        }
    }
    // The pending delayed save is dropped because the geometry is written directly below, and its
    // callback should not run once the window is being destroyed.
    if (_geometry_save_timer) _geometry_save_timer->cancel();
    try {
        save_settings();
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("[BookViewer] Failed to save the window geometry: ") + what(e));
    }
    if (diagram_viewer) diagram_viewer->close();
    // Comes last, as the steps above still use this object and its settings.
    destroy_window();
}

} // namespace eklo::book
