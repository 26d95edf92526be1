// The window's side of engine assistance: the engine move from the toolbar, the automatic reply
// after a user's move, the thinking indicator on the board, closing the engine.
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_problems/input_problems/engine/engine_settings.h"
#include "eklo_problems/input_problems/engine/move_region.h"
#include "eklo_problems/input_problems/engine/solver_source_title.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_shared/render/go_board_renderer.h"
#include "eklo_solver/ui/solver_app.h"

#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>

namespace eklo::problems::input {

// Builds the assist together with the host through which it reaches back into this window. The old
// engine is closed and the old assist destroyed before the host is replaced, because the assist
// was constructed on that host. The callbacks capture `this`, so they hold only as long as the
// window lives, and they are set before the new EngineAssist is constructed.
void VedavAdaredidWindow::make_engine_assist(EngineAssist::EngineFactory factory) {
    if (engine_assist_) engine_assist_->close_engine();
    engine_assist_.reset();
    engine_host_ = std::make_unique<ProblemEditorEngineHost>(*editor_);
    engine_host_->control = [this] { return control_box ? control_box->currentText() : QString(); };
    engine_host_->move_predicate = [this] { return _get_move_region_predicate_for_current_position(); };
    // The view overlays are drawn after the board, so that they lie over it, and only in "view"
    // mode.
    engine_host_->redraw = [this] {
        redraw_board();
        if (editor_->mode == "view") draw_view_overlays();
    };
    engine_host_->settings_save = [this] { _persist_input_settings(); };
    engine_host_->thinking_started = [this](const QString &color) { _start_thinking_animation(color); };
    engine_host_->thinking_stopped = [this] { _stop_thinking_animation(); };
    engine_assist_ = std::make_unique<EngineAssist>(engine_settings, *engine_host_, std::move(factory));
}

// Reads the stones at the time of the call, so the result belongs to the position shown then. It
// dereferences engine_host_, so make_engine_assist() must have run before.
MovePredicate VedavAdaredidWindow::_get_move_region_predicate_for_current_position() const {
    return move_region_predicate_or_none(engine_host_->board_stones(), engine_settings, _move_region_points_override);
}

void VedavAdaredidWindow::set_engine_factory(EngineAssist::EngineFactory factory) {
    make_engine_assist(std::move(factory));
}

// Run directly or from the delayed call in schedule_engine_reply(). The status widgets are
// refreshed right after the start and again from the callback. An exception from the start becomes
// a status text, which the final refresh then shows.
void VedavAdaredidWindow::editor_engine_move() {
    // The engine thinks on a worker thread; the window keeps answering and takes the move when it
    // comes.
    try {
        engine_assist_->start_engine_move([this] {
            _katago_debug_show_last_payload();
            update_status_widgets();
        });
    } catch (const std::exception &error) {
        // The engine move reports its own failures; nothing may leave a window action.
        editor_->update_status("Engine move err: " + QString::fromUtf8(error.what()));
    }
    update_status_widgets();
}

QString VedavAdaredidWindow::_solver_source_title() const {
    SolverSource source;
    source.title = title_entry ? title_entry->text() : QString();
    source.last_sgf_path = editor_->last_sgf_path;
    // Outside a book, the book, page, diagram and variation fields keep their SolverSource
    // defaults instead of taking the window's current values.
    if (editor_->book_id) {
        source.book_id = editor_->book_id;
        source.page_num = editor_->page_num;
        source.dia_id = dia_id;
        source.n_var = n_var;
    }
    source.settings = editor_->settings;
    return solver_source_title(source);
}

// Returns the new window, or nullptr when the SGF is blank, the load is refused or something
// throws. A blank SGF takes the exception path too, so it ends in the error dialog; a refused load
// only deletes the window.
toolkit::TopWindow *VedavAdaredidWindow::open_in_tsumego_solver() {
    try {
        const QString sgf = editor_->generate_sgf();
        if (sgf.trimmed().isEmpty()) throw core::ValueError("The current diagram could not be converted to SGF");
        const QString title = _solver_source_title();
        auto *window = new solver::SolverApp;
        if (!window->load_from_sgf_content(sgf, title)) {
            delete window;
            return nullptr;
        }
        // QPointers turn null once their window is destroyed. Dropping those entries at each
        // opening keeps the list from growing with closed solvers.
        std::erase_if(_solver_windows, [](const QPointer<toolkit::TopWindow> &w) { return w.isNull(); });
        _solver_windows.emplace_back(window);
        window->show();
        window->raise();
        // Activation is put off until the loop is idle, and the window may be destroyed by then,
        // so the callback checks a QPointer and not the raw pointer.
        QPointer<toolkit::TopWindow> guard(window);
        toolkit::scheduler().after_idle(window, [guard] {
            if (guard) guard->activateWindow();
        });
        editor_->update_status("Opened in Solver: " + title);
        update_status_widgets();
        return window;
    } catch (const std::exception &error) {
        const QString message = core::error_text(error);
        core::get_logger("eklo.problems.input").error("[INPUT_PROBLEMS] Failed to open Tsumego Solver: " + message);
        toolkit::dialogs().show_error(this, QStringLiteral("Tsumego Solver"), "Failed to open solver: " + message);
        return nullptr;
    }
}

// The pending animation step is cancelled before the engine is closed. The EngineAssist object
// itself stays, unlike in make_engine_assist().
void VedavAdaredidWindow::_close_engine() {
    _stop_thinking_animation();
    if (engine_assist_) engine_assist_->close_engine();
}

void VedavAdaredidWindow::schedule_engine_reply() {
    if (!engine_bool(engine_settings, "engine_enabled", false)) return;
    // The combo box, when it exists, takes precedence over the stored "control_mode".
    const QString control = control_box ? control_box->currentText().toLower()
                                        : engine_text(engine_settings, "control_mode", "black").toLower();
    // Turned into the spelling of current_stone_color: "BLACK" becomes "black" and then "Black".
    // Other values, such as "disabled", give an empty string, and then no reply is scheduled.
    const QString controlled = control == "black" ? "Black" : control == "white" ? "White" : QString();
    if (controlled.isEmpty() || editor_->current_stone_color != controlled) return;
    after(30, [this] { editor_engine_move(); });
}

void VedavAdaredidWindow::_draw_engine_region_overlay() {
    if (!canvas || !renderer_ || !engine_assist_) return;
    try {
        // Deleted before the early returns, so that switching the engine off or losing the region
        // also removes the old outline.
        canvas->delete_items("engine_region");
        if (!engine_bool(engine_settings, "engine_enabled", false)) return;
        if (engine_text(engine_settings, "control_mode", "black").toLower() == "disabled") return;
        const EngineRegion &region = engine_assist_->sync_region_from_view();
        if (!region.active) return;
        const double cell = renderer_->cell_size;
        const int half = static_cast<int>(cell) / 2;
        // Half a cell is taken off so that the outline encloses the stones on the border points.
        // With margin 40, cell 30, start_x 1, min_x 3 and rect_w 5, left is 40 + 60 - 15 = 85 and
        // the right edge is 85 + 150 = 235.
        const double left = renderer_->margin + (region.min_x - renderer_->start_x) * cell - half;
        const double top = renderer_->margin + (region.min_y - renderer_->start_y) * cell - half;
        toolkit::ItemStyle style;
        style.outline = QColor("#4080FF");
        style.width = 2;
        style.dash = {2, 2}; // in multiples of the width: 4 pixels drawn, 4 left out
        style.tags = {"engine_region"};
        canvas->create_rectangle(left, top, left + region.rect_w * cell, top + region.rect_h * cell, style);
        toolkit::ItemStyle label;
        label.fill = QColor("#4080FF");
        label.font = QFont(QFont().family(), 8);
        label.anchor = Qt::AlignLeft | Qt::AlignTop;
        label.tags = {"engine_region"};
        canvas->create_text(QPointF(left + 3, top + 3),
                            "KataGo " + QString::number(region.rect_w) + "×" + QString::number(region.rect_h), label);
    } catch (const std::exception &error) {
        // The overlay is optional: a failure is logged at debug level and does not reach the code
        // that draws the board.
        core::get_logger("eklo.problems.engine")
            .debug("[KATAGO_REGION] overlay not drawn: " + QString::fromUtf8(error.what()));
    }
}

// The engine must already count as busy when this is called, because thinking_step() returns at
// once otherwise and neither draws nor schedules anything.
void VedavAdaredidWindow::_start_thinking_animation(const QString &color) {
    thinking_frame_ = 0;
    thinking_step(color);
    // The engine move holds the window thread: this first step is what the user sees.
    if (canvas) canvas->viewport()->repaint();
    // repaint() paints immediately, whereas update() would wait for the event loop.
    if (status_line) status_line->repaint();
}

// One animation frame, which schedules the next one itself. The chain ends when the engine is no
// longer busy; the rectangle is then left for _stop_thinking_animation() to remove.
void VedavAdaredidWindow::thinking_step(const QString &color) {
    if (!engine_assist_ || !engine_assist_->engine_busy()) return;
    ++thinking_frame_;
    editor_->update_status(thinking_status_text(color, thinking_frame_));
    update_status_widgets();
    try {
        if (canvas && renderer_) {
            // The previous frame's rectangle goes first, otherwise the outlines would pile up on
            // the canvas.
            canvas->delete_items("thinking_overlay");
            const EngineRegion &region = engine_assist_->region();
            const double cell = renderer_->cell_size;
            const double margin = renderer_->margin;
            const double left = margin + (region.min_x - 1) * cell - static_cast<int>(cell) / 2;
            const double top = margin + (region.min_y - 1) * cell - static_cast<int>(cell) / 2;
            toolkit::ItemStyle style;
            style.outline = QColor(thinking_outline_color(thinking_frame_));
            style.width = 3;
            style.tags = {"thinking_overlay"};
            canvas->create_rectangle(left, top, left + region.rect_w * cell, top + region.rect_h * cell, style);
        }
    } catch (const std::exception &) {
    }
    // Outside the try block, so a drawing failure does not end the animation. The id is kept so
    // that _stop_thinking_animation() can cancel the step.
    _thinking_animation_id = after(250, [this, color] { thinking_step(color); });
}

// An id of 0 means that no step is pending, so a repeated call cancels nothing.
void VedavAdaredidWindow::_stop_thinking_animation() {
    if (_thinking_animation_id) toolkit::scheduler().cancel(_thinking_animation_id);
    _thinking_animation_id = 0;
    if (canvas) canvas->delete_items("thinking_overlay");
}

} // namespace eklo::problems::input
