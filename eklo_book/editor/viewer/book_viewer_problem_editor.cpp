// The problem editor beside the page: opening a book diagram (or an empty box) in it with the slot a
// later save writes, its mode and variation, and its place and size next to the page.
#include "eklo_book/editor/core/problem_editor_diagram.h"
#include "eklo_book/editor/core/problem_editor_sizing.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/split_pane.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QApplication>
#include <QScreen>

namespace eklo::book {

namespace {
// Opens a book diagram, or an empty board for a new one, in a problem editor window bound to the
// book slot that a later save writes. Opening a stored diagram reads it first, then reuses the
// live editor or creates one; in both cases the slot fields are handed over before the content is
// loaded. current_input_problems_window is the shared link by which the next opening finds the
// editor. View, mode, place and size are applied by separate steps that log their own failures, so
// a problem in one of them leaves the editor open.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.book_viewer"));
    return logger;
}
// Milliseconds before the single second attempt at sizing the editor.
constexpr int RETRY_DELAY_MS = 180;
constexpr int PANE_CONSTRAINT_DELAY_MS = 60;
constexpr int FOCUS_REASSERT_MS = 120;
// Pixels between the top of the screen coordinates and the editor when it is placed.
constexpr int TOP_OFFSET = 50;
using problems::input::VedavAdaredidWindow;

// Falls back from the widget's screen to the primary one, and to 1920 when there is no screen at
// all, so callers get a usable width even for a null widget.
int screen_width_of(const QWidget *w) {
    const QScreen *s = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 1920;
}

// The save fields of the table of the hosting: the editor saves back into this book slot.
void hand_slot_over(VedavAdaredidWindow &w, std::optional<qint64> book_id, qint64 dia_id, int save_n_var, int page,
                    std::optional<int> position, const std::optional<DatabaseConfig> &config,
                    std::function<void()> after_save, bool update_pdf) {
    // Every save field is written on each call, including the empty ones: without a book or
    // position the old value is cleared, so a reused editor does not keep part of its previous
    // slot.
    w.editor().book_id = book_id ? std::optional<int>(static_cast<int>(*book_id)) : std::nullopt;
    w.dia_id = static_cast<int>(dia_id);
    w.n_var = save_n_var;
    w.editor().page_num = page;
    w.editor().dia_position = position;
    w.db_config = config;
    w._close_after_book_db_save = true;
    // Has to be read before the move on the next line, after which after_save no longer holds a
    // dependable value. The flag is true exactly when a callback was given.
    w._defer_book_pdf_rebuild = static_cast<bool>(after_save);
    w._after_book_db_save = std::move(after_save);
    w._update_book_pdf_immediately = update_pdf;
    // A reused editor forgets where its previous SGF came from.
    w._book_db_loaded_dia_id = dia_id;
    w._book_db_source_reference.reset();
    w._recognition_book_save_target.reset();
}
} // namespace

// Null covers three cases: no window, a window of another type, and one already marked as
// destroyed though its object still exists. The opening code takes null as the sign to create a
// new editor.
VedavAdaredidWindow *BookViewer::_live_input_problems_window() const {
    auto *w = dynamic_cast<VedavAdaredidWindow *>(current_input_problems_window.data());
    return w && !w->is_destroyed() ? w : nullptr;
}

// Rebuilds the rectangles from the rows just read, in the same order, so an index means the same
// diagram in both lists. Rows hold corners while QRectF wants a size: 10, 20, 110, 140 becomes a
// box at 10, 20 that is 100 wide and 120 high.
bool BookViewer::reload_page_diagram_boxes() {
    diagram_db_info = _get_page_diagrams_from_db();
    diagrams.clear();
    for (const PageBoxRow &row : diagram_db_info)
        diagrams.append(QRectF(row.x0, row.y0, row.x1 - row.x0, row.y1 - row.y0));
    _draw_existing_diagrams();
    return true;
}

// An empty map means no override, and the diagram opening then passes no settings at all.
// force_size_19 is for boards without content, which have no SGF to give them a size.
QVariantMap BookViewer::_make_input_problems_settings(bool force_size_19) const {
    if (!show_full_board_var.get() && !force_size_19) return {};
    return {{"board_type", "Full Board"}, {"board_size", QVariantList{19, 19}}};
}

void BookViewer::_apply_input_problems_preferences(VedavAdaredidWindow *window) {
    if (!window) return;
    try {
        // Three outcomes: the full board when the viewer asks for it, otherwise the diagram view,
        // and the original board when apply_diagram_view reports that it did not apply.
        if (show_full_board_var.get()) window->force_full_board_view(std::pair{19, 19});
        else if (!window->apply_diagram_view()) window->restore_original_board_view();
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("[BookViewer] Problem editor view not applied: %1").arg(core::error_text(e)));
    }
}

void BookViewer::_apply_input_problems_book_open_mode(VedavAdaredidWindow *window) {
    if (!window) return;
    try {
        QString mode = window->editor().settings.value("book_diagram_open_mode", "setup").toString();
        // The setting is free text, so anything but the three known modes is replaced by setup
        // before it reaches set_mode.
        if (mode != "view" && mode != "setup" && mode != "variations") mode = QStringLiteral("setup");
        window->editor().set_mode(mode);
        window->update_status_widgets();
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("[BookViewer] Problem editor mode not set: %1").arg(core::error_text(e)));
    }
}

// Zero or a negative number goes to variant 0 whatever the position setting says; start or end
// matters only for a numbered variation. Call it after the SGF is imported, since it moves within
// the loaded tree.
void BookViewer::_navigate_input_problems_to_book_variant(VedavAdaredidWindow *window, int n_var) {
    if (!window) return;
    try {
        auto &e = window->editor();
        if (n_var <= 0) e.navigate_to_variant(0);
        else if (e.settings.value("book_diagram_variation_position", "start").toString() == "end")
            e.navigate_to_variant_end(n_var);
        else e.navigate_to_variant(n_var);
        window->redraw_board();
        window->refresh_tree_state();
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("[BookViewer] Problem editor variation not shown: %1").arg(core::error_text(e)));
    }
}

void BookViewer::_activate_input_problems_window(VedavAdaredidWindow *window) {
    if (!window) return;
    // A minimized window is restored first, because raising alone would not bring it back.
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
    // The viewer's own click handling gives the focus back to itself afterwards: take it again.
    QPointer<VedavAdaredidWindow> guarded = window;
    // The editor can be closed within the delay, so the callback holds a guarded pointer and also
    // checks the destroyed mark.
    toolkit::scheduler().after(this, FOCUS_REASSERT_MS, [guarded] {
        if (!guarded || guarded->is_destroyed()) return;
        guarded->raise();
        guarded->activateWindow();
    });
}

std::optional<double> BookViewer::_estimate_board_width_for_bbox(const QRectF &bbox) const {
    // isNull is true only when width and height are both zero, so a box that is flat in one
    // direction still goes on to the estimate.
    if (bbox.isNull()) return std::nullopt;
    return board_width_for_box(bbox.left(), bbox.right(), effective_scale);
}

// Uses the width without a scale, unlike the estimate for stored boxes: the markup run, for one,
// puts its boxes into detected_diagrams already converted to the shown scale. An index outside the
// list or a zero width gives no estimate, and the sizing step then does nothing.
std::optional<double> BookViewer::_estimate_detected_board_width(int detected_index) const {
    if (detected_index < 0 || detected_index >= detected_diagrams.size()) return std::nullopt;
    const double w = detected_diagrams[detected_index].width();
    return w > 0 ? std::optional<double>(w) : std::nullopt;
}

void BookViewer::_position_input_problems_beside_document(VedavAdaredidWindow *window) {
    if (!window) return;
    try {
        // Lets pending layout work finish, so that the width read next is the current one.
        QApplication::processEvents();
        // The wider of actual and wanted width is centred: 1200 on a 1920 screen gives x = 360. An
        // editor wider than the screen starts at 0 instead of a negative x.
        const int w = std::max(window->width(), window->sizeHint().width());
        const int x = std::max((screen_width_of(window) - w) / 2, 0);
        window->move(x, TOP_OFFSET);
        // The viewer goes back to its own place; a text window without a stored place stands at
        // the screen's right edge again.
        _apply_primary_window_layout();
        if (_get_live_text_window() &&
            (!settings_manager || settings_manager->get(QStringLiteral("text_window_geometry")).toString().isEmpty()))
            _position_text_window();
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("[BookViewer] Problem editor not placed: %1").arg(core::error_text(e)));
    }
}

// Collects the present measures of the window and its panes, lets size_problem_editor work out the
// result, and applies it. Without a positive board width the window keeps its size. A retry value
// of false marks the second attempt.
void BookViewer::_resize_input_problems_window(VedavAdaredidWindow *window, std::optional<double> board_width_px,
                                               bool retry) {
    if (!board_width_px || *board_width_px <= 0 || !window || window->is_destroyed()) return;
    try {
        QApplication::processEvents();
        ProblemEditorLayout l;
        l.screen_width = screen_width_of(window);
        l.window_width = window->width();
        l.window_height = window->height();
        l.requested_width = window->sizeHint().width();
        l.requested_height = window->sizeHint().height();
        // Fields are filled only for parts that exist, and the has_ flags tell the calculation
        // which widths count; the others keep the defaults of ProblemEditorLayout.
        if (window->minimumHeight() > 0) l.min_height = window->minimumHeight();
        if (window->canvas && window->canvas->isVisible()) l.board_canvas_width = window->canvas->width();
        if (window->_paned) {
            l.has_pane = true;
            l.pane_width = window->_paned->width();
            l.pane_requested = window->_paned->sizeHint().width();
            l.sash_width = window->_paned->handleWidth();
        }
        if (window->canvas) {
            l.has_canvas = true;
            l.canvas_width = window->canvas->width();
            l.canvas_requested = window->canvas->sizeHint().width();
        }
        if (window->_left_pane) {
            l.has_left_pane = true;
            l.left_width = window->_left_pane->width();
            l.left_requested = window->_left_pane->sizeHint().width();
        }
        if (window->_right_pane) {
            l.has_right_pane = true;
            l.right_width = window->_right_pane->width();
            l.right_requested = window->_right_pane->sizeHint().width();
        }
        l.desired_canvas_width = window->_desired_canvas_dimensions().width;
        l.stored_left_width = window->_target_left_width;
        l.recommended_width = window->_recommended_window_width();
        // The cap held by this window goes before the stored one, and a stored value that does not
        // read as a number is ignored.
        if (window->_width_cap) l.width_cap = *window->_width_cap;
        else if (window->editor().settings.contains("input_width_cap")) {
            bool ok = false;
            const double cap = window->editor().settings.value("input_width_cap").toDouble(&ok);
            if (ok) l.width_cap = cap;
        }
        const auto sizing = size_problem_editor(l, *board_width_px, retry);
        if (!sizing) return;
        // Nothing has been changed yet at this point. The later call measures everything afresh
        // with the same board width and passes false for retry; the guarded pointer covers an
        // editor closed in the meantime.
        if (sizing->retry_later) {
            QPointer<VedavAdaredidWindow> guarded = window;
            toolkit::scheduler().after(this, RETRY_DELAY_MS, [this, guarded, board_width_px] {
                if (guarded) _resize_input_problems_window(guarded, board_width_px, false);
            });
            return;
        }
        // A raised cap goes into both the window and its settings, so that the next sizing, which
        // reads the window's value first, starts from the same number.
        if (sizing->raised_width_cap) {
            window->_width_cap = *sizing->raised_width_cap;
            window->editor().settings["input_width_cap"] = *sizing->raised_width_cap;
        }
        if (window->_paned) window->_paned->set_sash_position(0, sizing->left);
        // The remembered left width only grows here: with 600 remembered and 550 computed it stays
        // 600.
        window->_target_left_width = std::max(window->_target_left_width, sizing->left);
        window->setGeometry(window->x(), window->y(), sizing->width, std::max(sizing->height, 1));
        QPointer<VedavAdaredidWindow> guarded = window;
        // Runs after a short delay, so the new geometry and sash position can take effect before
        // the pane limits are applied to them.
        toolkit::scheduler().after(this, PANE_CONSTRAINT_DELAY_MS, [guarded] {
            if (guarded && !guarded->is_destroyed()) guarded->_apply_pane_width_constraints();
        });
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("[BookViewer] Problem editor not sized: %1").arg(core::error_text(e)));
    }
}

// Two variation numbers are in play: n_var is the one shown, save_n_var the one a save writes.
// With n_var 2 and save_n_var 5 the editor shows variation 2 and saves to 5; without save_n_var
// both are 2. The save page falls back in the same way to the page on view.
void BookViewer::_open_input_problems_for_diagram(qint64 dia_id, int n_var, bool allow_navigation,
                                                  std::optional<int> save_n_var, std::function<void()> after_save,
                                                  std::optional<int> save_page_num, std::optional<int> save_position,
                                                  std::optional<QRectF> save_bbox) {
    const int save_variant = save_n_var.value_or(n_var);
    const int page = save_page_num.value_or(current_page_index + 1);
    // On an index page a request leads to the diagram's later page and opens no editor. When no
    // later page is found, the code goes on and opens the diagram from here.
    if (allow_navigation && _is_pdf_index_navigation_page(page)) {
        const std::optional<int> target = _find_later_page_for_diagram(dia_id, page);
        if (target && *target > page) {
            _goto_page(*target);
            _set_focus();
            return;
        }
    }
    try {
        std::optional<DiagramForEditor> diagram;
        // The inner try separates a failed read from a diagram that does not exist, which comes
        // back as an empty optional. The cause goes to the log, the user gets a short message, and
        // an editor already open is left alone.
        try {
            diagram = read_diagram_for_editor(book_id, page, dia_id, save_variant, save_position);
        } catch (const std::exception &e) {
            log().error(QStringLiteral("[BookViewer] Diagram read failed: %1").arg(core::error_text(e)));
            toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                          QStringLiteral("Failed to connect to database"));
            return;
        }
        if (!diagram) {
            toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                          QStringLiteral("Diagram %1 not found in database").arg(dia_id));
            return;
        }
        // A diagram whose SGF is only white space counts as empty: it gets a cleared or 19 by 19
        // board and no import.
        const bool has_content = !diagram->sgf.trimmed().isEmpty();
        std::optional<double> estimate;
        // The caller's box goes before the one read with the diagram. With neither, the estimate
        // stays empty and the sizing step is skipped.
        if (save_bbox) estimate = _estimate_board_width_for_bbox(*save_bbox);
        else if (diagram->box) estimate = _estimate_board_width_for_bbox(*diagram->box);
        const bool update_pdf = update_pdf_after_diagram_save_var.get();

        if (VedavAdaredidWindow *w = _live_input_problems_window()) {
            // Unsaved edits of the previous diagram are saved to its own slot first when asked.
            if (w->editor().has_unsaved_file_changes()) {
                const auto answer = toolkit::dialogs().ask_yes_no_cancel(
                    w, QStringLiteral("Unsaved changes"),
                    QStringLiteral("The diagram in the problem editor has unsaved changes. Save them to its book "
                                   "slot before opening the next diagram?"));
                // Cancel returns before any slot field is changed, so the editor still belongs to
                // its previous diagram. No goes on, and the edits give way to the new content.
                if (!answer) return;
                if (*answer) {
                    const bool close_after = w->_close_after_book_db_save;
                    // The save has to run before hand_slot_over, while the fields still name the
                    // old slot. Closing after a save is switched off for this one call because the
                    // window is needed for the next diagram.
                    w->_close_after_book_db_save = false;
                    w->save_to_book_db();
                    w->_close_after_book_db_save = close_after;
                }
            }
            hand_slot_over(*w, book_id, diagram->diagram_id, save_variant, page, diagram->link_position,
                           diagram->config, std::move(after_save), update_pdf);
            w->clear_external_problem_context();
            w->ensure_book_file_menu();
            if (has_content) {
                try {
                    w->editor().import_sgf_content(diagram->sgf, diagram->symmetry);
                    w->build_tree();
                    _navigate_input_problems_to_book_variant(w, n_var);
                } catch (const std::exception &e) {
                    toolkit::dialogs().show_warning(this, QStringLiteral("Warning"),
                                                    QStringLiteral("SGF reload failed: %1").arg(core::error_text(e)));
                }
            } else {
                // Nothing of the previous diagram stays under the new slot's save fields.
                w->editor().new_problem();
                w->update_status_widgets();
            }
            // A reused editor keeps its place, size and board view; only the mode and the focus
            // are set again.
            _apply_input_problems_book_open_mode(w);
            _activate_input_problems_window(w);
            return;
        }

        // Without content the full 19 by 19 board is forced, whatever the viewer's own setting
        // says.
        const QVariantMap overrides = _make_input_problems_settings(!has_content);
        problems::input::EditorBookSlot slot;
        if (book_id) slot.book_id = *book_id;
        slot.page_num = page;
        if (diagram->link_position) slot.dia_position = *diagram->link_position;
        // The SGF is imported explicitly below with the symmetry that was read, so the window must
        // not load the diagram by itself as well.
        slot.autoload_book_diagram = false;
        std::optional<problems::input::SettingsLocation> where;
        // One folder serves as both parts of the location. When none is set, no location is passed
        // to the editor.
        if (input_problems_settings_folder)
            where = problems::input::SettingsLocation{*input_problems_settings_folder, *input_problems_settings_folder};
        auto *w = new VedavAdaredidWindow(this, overrides.isEmpty() ? std::nullopt : std::optional(overrides), where,
                                          slot);
        hand_slot_over(*w, book_id, diagram->diagram_id, save_variant, page, diagram->link_position, diagram->config,
                       std::move(after_save), update_pdf);
        w->clear_external_problem_context();
        w->_sync_book_context_flag();
        w->ensure_book_file_menu();
        // Stored before the SGF is loaded, so an editor whose import fails is still found and
        // reused by the next opening.
        current_input_problems_window = w;
        w->show();
        if (has_content) {
            try {
                w->editor().import_sgf_content(diagram->sgf, diagram->symmetry);
                w->build_tree();
                _navigate_input_problems_to_book_variant(w, n_var);
            } catch (const std::exception &e) {
                toolkit::dialogs().show_warning(
                    this, QStringLiteral("Warning"),
                    QStringLiteral("Opened but SGF loading failed: %1").arg(core::error_text(e)));
            }
        }
        _apply_input_problems_preferences(w);
        // The geometry key depends on the board type, with spaces made into underscores: Full
        // Board gives input_geometry_Full_Board. The editor is placed here only if both this key
        // and the general input_geometry are empty; otherwise a position the user left is kept.
        const QString type = w->editor().settings.value("board_type", "Full Board").toString();
        const QString key = QStringLiteral("input_geometry_") + QString(type).replace(u' ', u'_');
        if (w->editor().settings.value(key).toString().isEmpty() &&
            w->editor().settings.value("input_geometry").toString().isEmpty())
            _position_input_problems_beside_document(w);
        _apply_input_problems_book_open_mode(w);
        _resize_input_problems_window(w, estimate);
        _activate_input_problems_window(w);
        // The sash beside the board canvas, and the window wide enough for it.
        QApplication::processEvents();
        if (w->_paned && w->canvas && w->canvas->width() > 0) {
            // Differences up to 10 pixels are left alone to avoid needless movement. With a canvas
            // 600 wide the sash belongs at 608: one at 615 stays, while one at 640 is moved and
            // the window becomes 608 + 140 + 30 = 778 wide.
            const int wanted = w->canvas->width() + 8;
            if (std::abs(w->_paned->sash_position(0) - wanted) > 10) {
                w->_paned->set_sash_position(0, wanted);
                w->resize(wanted + 140 + 30, w->height());
            }
        }
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Failed to open diagram: %1").arg(core::error_text(e)));
    }
}

// There is no stored diagram yet, so nothing is read and hand_slot_over is not used; the book,
// page and variation travel in the slot given to the constructor. A new window is created each
// time, even if an editor is open, and later openings find this one.
void BookViewer::_open_input_problems_for_new_diagram(int detected_index, int n_var) {
    const std::optional<double> estimate = _estimate_detected_board_width(detected_index);
    VedavAdaredidWindow *w = nullptr;
    try {
        problems::input::EditorBookSlot slot;
        if (book_id) slot.book_id = *book_id;
        slot.n_var = n_var;
        slot.page_num = current_page_index + 1;
        slot.autoload_book_diagram = false;
        std::optional<problems::input::SettingsLocation> where;
        if (input_problems_settings_folder)
            where = problems::input::SettingsLocation{*input_problems_settings_folder, *input_problems_settings_folder};
        // Passing true makes the settings a full 19 by 19 board, so the map is never empty here.
        w = new VedavAdaredidWindow(this, _make_input_problems_settings(true), where, slot);
        w->clear_external_problem_context();
        current_input_problems_window = w;
        w->show();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Failed to open new diagram: %1").arg(core::error_text(e)));
        return;
    }
    // Reached only when the window was created and shown. Unlike the opening of a stored diagram,
    // the placing does not ask for a stored geometry first.
    _apply_input_problems_preferences(w);
    _position_input_problems_beside_document(w);
    _resize_input_problems_window(w, estimate);
    _activate_input_problems_window(w);
}

} // namespace eklo::book
