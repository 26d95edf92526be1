// The visible part of the board (fitted to the diagram, or the whole board forced by the book
// editor and restored again), the lock on the board pane's width while the whole board is forced,
// the duplicate check label, and the prefill handed over by the corner problem window.
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/split_pane.h"
#include "eklo_problems/corner_db/corner_problem_db.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_shared/render/go_board_renderer.h"

#include <QApplication>
#include <QDir>
#include <QLabel>

#include <algorithm>

namespace eklo::problems::input {

namespace {
const core::Logger &logger() {
    static const core::Logger l = core::get_logger("eklo.problems.input");
    return l;
}
// Milliseconds between two looks at the divider while the whole board is forced.
constexpr int SASH_MONITOR_MS = 100;
} // namespace

BoardViewSnapshot VedavAdaredidWindow::_capture_board_view_state() const {
    return capture_board_view(editor_->settings, editor_->board_width(), editor_->board_height());
}

// The fit is made from the root's stones and not from the position on show, so walking through the
// moves does not change the visible part. Without a root there is nothing to fit.
std::optional<BoardViewSnapshot> VedavAdaredidWindow::_compute_diagram_view_settings() const {
    const ProblemNode *root = editor_->root_node.get();
    if (!root) return std::nullopt;
    return fitted_diagram_view(root->board_state, editor_->board_width(), editor_->board_height());
}

// Brings the board object, its size and the render settings to one view, then redraws once all
// three agree. A view without a board type is shown as the full board.
void VedavAdaredidWindow::_apply_view_settings(const BoardViewSnapshot &view) {
    editor_->go_board.board_type = view.board_type.isEmpty() ? QStringLiteral("Full Board") : view.board_type;
    const auto [w, h] = view.go_board_size;
    if (w != editor_->board_width() || h != editor_->board_height()) editor_->go_board.resize(w, h);
    apply_view_to_render_settings(view, *editor_->render_settings);
    redraw_board();
}

// Uses the remembered fit unless a new one is asked for or none exists yet. False means there is
// no root and the view was left alone, which restore_original_board_view takes as the sign to use
// its snapshot.
bool VedavAdaredidWindow::apply_diagram_view(bool recompute) {
    if (recompute || !_diagram_view_settings) _diagram_view_settings = _compute_diagram_view_settings();
    if (!_diagram_view_settings) return false;
    _apply_view_settings(*_diagram_view_settings);
    editor_->full_board_forced = false;
    // The window was trimmed for the former view; dropping the mark and the width cap lets the
    // scheduled trim fit it to the new one.
    _geometry_trimmed = false;
    _width_cap.reset();
    _schedule_geometry_trim(VIEW_CHANGE_TRIM_DELAY_MS);
    return true;
}

// Shows the whole board, of the given or the present size, and widens the board pane and the
// window to hold it. The render settings and board object change, while the user's own view values
// in the editor's settings stay for the way back.
void VedavAdaredidWindow::force_full_board_view(std::optional<std::pair<int, int>> board_size) {
    // Only the first call takes the snapshot. A repeated call while the board is forced would
    // otherwise store the forced view as the original.
    if (!editor_->full_board_forced) {
        _original_view_settings = _capture_board_view_state();
        if (_left_pane && _left_pane->width() > 1) _saved_left_pane_width = _left_pane->width();
    }
    // Computed before the resize below, so the fit still rests on the diagram's own board size.
    if (!_diagram_view_settings) _diagram_view_settings = _compute_diagram_view_settings();
    const auto [w, h] = board_size.value_or(std::pair{editor_->board_width(), editor_->board_height()});
    try {
        if (w != editor_->board_width() || h != editor_->board_height()) editor_->go_board.resize(w, h);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("[FORCE_FULL_BOARD] board resize failed: %1").arg(QString::fromUtf8(e.what())));
    }
    QVariantMap &r = *editor_->render_settings;
    r["board_type"] = QStringLiteral("Full Board");
    r["board_size"] = QVariantList{w, h};
    r["board_part"] = QStringLiteral("Top Left");
    // The user's settings come first, then what the renderer has now, then a fixed default; for
    // the corner size the renderer's value is not consulted.
    r["corner_size"] = editor_->settings.value("corner_size", QVariantList{12, 12});
    r["side_width"] = editor_->settings.value("side_width", r.value("side_width", 11));
    r["center_size"] = editor_->settings.value("center_size", r.value("center_size", 9));
    editor_->go_board.board_type = QStringLiteral("Full Board");
    editor_->full_board_forced = true;
    const double margin = renderer_ ? renderer_->margin : 40;
    const double cell = renderer_ ? renderer_->cell_size : 30;
    // Lines have one gap fewer than their number: 19 columns with margin 40 and cell 30 give 2 *
    // 40 + 18 * 30 = 620 pixels. The max keeps one cell of width for a board of a single column.
    const int board_px = static_cast<int>(2 * margin + std::max(1, w - 1) * cell);
    const int desired_left = board_px + 8;
    // The pane is only ever widened here: a board of 620 pixels wants 628, and a pane already
    // saved at 700 keeps its width.
    if (!_saved_left_pane_width || desired_left > *_saved_left_pane_width) {
        _saved_left_pane_width = desired_left;
        if (_left_pane) _left_pane->setMinimumWidth(desired_left);
    }
    _geometry_trimmed = false;
    _width_cap.reset();
    redraw_board();
    // Held for half a second, so the window resize below is not answered by an adjustment of the
    // panes.
    _suppress_paned_adjust = true;
    const int wanted = board_px + 4 + 140 + 20;
    // Differences up to 50 pixels are left alone. For a wanted width of 784, a window of 740 stays
    // and one of 720 is resized.
    if (std::abs(width() - wanted) > 50) resize(wanted, height());
    toolkit::scheduler().after(this, 500, [this] { _suppress_paned_adjust = false; });
    _schedule_geometry_trim(VIEW_CHANGE_TRIM_DELAY_MS);
}

// Prefers a fresh fit to the diagram, since the root's stones may have changed while the board was
// forced. The snapshot from force_full_board_view serves only when no fit can be made.
void VedavAdaredidWindow::restore_original_board_view() {
    if (apply_diagram_view(true)) return;
    if (!editor_->full_board_forced) return;
    if (_original_view_settings) {
        _apply_view_settings(*_original_view_settings);
        editor_->full_board_forced = false;
        _geometry_trimmed = false;
        _width_cap.reset();
        redraw_board();
        _schedule_geometry_trim(VIEW_CHANGE_TRIM_DELAY_MS);
        return;
    }
    editor_->full_board_forced = false;
}

// Sets the divider once to the saved pane width. Pending events are handled first, so that the
// layout has settled before the divider is moved.
void VedavAdaredidWindow::_lock_full_board_sash() {
    try {
        QApplication::processEvents();
        // A missing width or one below 100 pixels is replaced by one worked out from the board: 19
        // columns, margin 40 and cell 30 give 624.
        if (!_saved_left_pane_width || *_saved_left_pane_width < 100) {
            const double margin = renderer_ ? renderer_->margin : 40;
            const double cell = renderer_ ? renderer_->cell_size : 30;
            const int columns = renderer_ && renderer_->num_x > 0 ? renderer_->num_x : 19;
            _saved_left_pane_width = static_cast<int>(2 * margin + std::max(1, columns - 1) * cell + 4);
        }
        if (_paned && *_saved_left_pane_width > 10) _paned->set_sash_position(0, *_saved_left_pane_width);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Full-board sash lock failed: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Looks at the divider, pushes it back if the board pane has become too narrow, and schedules its
// own next run. It stops when the board is no longer forced, and clears the active flag so that
// _hold_full_board_width can start it again.
void VedavAdaredidWindow::_monitor_sash_position() {
    if (!editor_->full_board_forced || destroyed_) {
        _sash_monitor_active = false;
        return;
    }
    try {
        // Five pixels of slack: with a saved width of 628, a divider at 622 is put back and one at
        // 623 is left. A wider pane is not touched.
        if (_paned && _saved_left_pane_width && *_saved_left_pane_width > 10 &&
            _paned->sash_position(0) < *_saved_left_pane_width - 5) {
            _paned->set_sash_position(0, *_saved_left_pane_width);
        }
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Sash monitor stopped: %1").arg(QString::fromUtf8(e.what())));
        _sash_monitor_active = false;
        return;
    }
    toolkit::scheduler().after(this, SASH_MONITOR_MS, [this] { _monitor_sash_position(); });
}

// Takes the present divider position as the new width if it exceeds the saved one, so a pane the
// user has widened is not pulled back.
void VedavAdaredidWindow::_hold_full_board_width() {
    if (!_paned) return;
    const int sash = _paned->sash_position(0);
    if (sash > 10) {
        _saved_left_pane_width = std::max(sash, _saved_left_pane_width.value_or(0));
        _paned->set_sash_position(0, *_saved_left_pane_width);
    }
    // The flag keeps a single chain of timers running, however often this is called.
    if (!_sash_monitor_active) {
        _sash_monitor_active = true;
        toolkit::scheduler().after(this, SASH_MONITOR_MS, [this] { _monitor_sash_position(); });
    }
}

void VedavAdaredidWindow::auto_check_duplicates() {
    if (!setting_bool(editor_->settings, "auto_check_duplicates", false)) return;
    try {
        // The database the corner saves write: the per-user one.
        corner::CornerProblemDB db(_corner_save_location().database);
        // The root's stones are looked up, so the verdict is about the starting position and not
        // the move on show.
        const auto [black, white] = _root_stones();
        const bool duplicate = !db.find_duplicate(black, white).isEmpty();
        db.close();
        update_dup_label(duplicate ? QStringLiteral("Duplicate") : QStringLiteral("Unique"));
    } catch (const std::exception &error) {
        logger().error(QStringLiteral("Duplicate check failed: %1").arg(QString::fromUtf8(error.what())));
        // Shown in place of the former verdict, which would otherwise look as if it belonged to
        // this position.
        update_dup_label(QStringLiteral("DB error"));
    }
}

// No text empties the label. The text is kept in the field as well, which holds it even before the
// label has been built.
void VedavAdaredidWindow::update_dup_label(const std::optional<QString> &text) {
    dup_status_text = text.value_or(QString());
    if (dup_status_label) dup_status_label->setText(dup_status_text);
}

void VedavAdaredidWindow::apply_prefill_meta() {
    if (!prefill_meta) return;
    try {
        const QString source = prefill_meta->value("source_name").toString();
        if (!source.isEmpty()) {
            source_var = QStringLiteral("Source: ") + source;
            if (auto *label = findChild<QLabel *>(QStringLiteral("source_label"))) label->setText(source_var);
        }
        const QString question = prefill_meta->value("question").toString();
        ProblemNode *root = editor_->root_node.get();
        // The question fills only an empty root comment, so a comment already in the tree is not
        // overwritten.
        if (!question.isEmpty() && root && root->comment.isEmpty()) {
            root->comment = question;
            // The comment box shows the current node's text and changes only if that node is the
            // root.
            if (editor_->current_node == root) show_comment(question);
        }
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Prefill not applied: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace eklo::problems::input
