// Fitting the problem editor window around its board.
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/split_pane.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_shared/render/go_board_renderer.h"

#include <QApplication>
#include <QScreen>

namespace eklo::problems::input {

namespace {
// Keeps the window, the split pane and the canvas sized to the board. The wanted canvas size comes
// from _desired_canvas_dimensions, and the window width, the height and the sash target are
// derived from it. Steps that need a finished layout put themselves off with a timer while a width
// is still unset, and flags keep the code from reacting to its own changes. With full_board_forced
// set, the canvas, pane width and trim steps leave the sizes alone.
const core::Logger &logger() {
    static const core::Logger l = core::get_logger("eklo.problems.input");
    return l;
}
} // namespace

// Works with or without a renderer: its margin, cell size and visible range replace the defaults
// when it exists. The visible range is taken only if both counts are positive, so a half-set range
// is never used.
PixelSize VedavAdaredidWindow::_desired_canvas_dimensions() const {
    CanvasExtent extent;
    extent.preferred_cell = _preferred_cell_size;
    extent.full_board_forced = editor_->full_board_forced;
    extent.board_columns = editor_->board_width();
    extent.board_rows = editor_->board_height();
    if (renderer_) {
        extent.margin = renderer_->margin;
        extent.cell = renderer_->cell_size;
        if (renderer_->num_x > 0 && renderer_->num_y > 0) {
            extent.visible_columns = renderer_->num_x;
            extent.visible_rows = renderer_->num_y;
        }
    }
    return desired_canvas_dimensions(extent);
}

void VedavAdaredidWindow::_configure_canvas_dimensions() {
    if (editor_->full_board_forced || !canvas) return;
    const PixelSize size = _desired_canvas_dimensions();
    // The two extra pixels hold the antialiased outer edge of the board, as the redraw does.
    canvas->setFixedSize(size.width + 2, size.height + 2);
}

int VedavAdaredidWindow::_recommended_window_width() const {
    return recommended_window_width(_desired_canvas_dimensions().width, _right_min_width);
}

void VedavAdaredidWindow::_apply_pane_width_constraints() {
    if (editor_->full_board_forced || !_paned) return;
    // Only remembers the target; the window itself is fitted later by the scheduled trim.
    _target_left_width = target_left_width(_desired_canvas_dimensions().width);
    _schedule_geometry_trim();
}

int VedavAdaredidWindow::screen_height() const {
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    // 768 stands in when Qt reports no screen at all.
    return s ? s->geometry().height() : 768;
}

void VedavAdaredidWindow::_update_width_cap(const QVariant &width) {
    // The cap is dereferenced only after offer_width_cap has accepted the width, and only then
    // does it go into the settings.
    if (offer_width_cap(_width_cap, width)) editor_->settings["input_width_cap"] = *_width_cap;
}

void VedavAdaredidWindow::_force_initial_width() {
    try {
        const int recommended = _recommended_window_width();
        if (recommended <= 0) return;
        // Delivers the pending layout requests now, so the geometry read next reflects the current
        // contents.
        QCoreApplication::sendPostedEvents(this, QEvent::LayoutRequest);
        const auto current = parse_window_geometry(geometry_string());
        if (!current) return;
        // Differences of up to 20 pixels are left alone: with 900 recommended, a width of 915
        // stays and 921 is set to 900. Height and position are kept.
        if (std::abs(current->width - recommended) > 20) {
            set_geometry_string(window_geometry_text({recommended, current->height, current->left, current->top}));
        }
        _update_width_cap(width());
    } catch (const std::exception &e) {
        logger().debug(QStringLiteral("Initial width failed: %1").arg(QString::fromUtf8(e.what())));
    }
}

void VedavAdaredidWindow::_capture_initial_width() {
    QCoreApplication::sendPostedEvents(this, QEvent::LayoutRequest);
    // A width of 1 or less means the window has not been laid out yet, so the capture is tried
    // again after 160 ms.
    if (width() <= 1) {
        after(160, [this] { _capture_initial_width(); });
        return;
    }
    // One pixel of tolerance: with a cap of 900, widths from 899 up change nothing, while 898 is
    // offered as a new cap.
    if (_width_cap && width() >= *_width_cap - 1) return;
    _update_width_cap(width());
}

void VedavAdaredidWindow::_schedule_geometry_trim(int delay_ms) {
    if (_suppress_auto_resize) return;
    // After the first load, each new request makes the window eligible for fitting again. Before
    // that the flag is left as it is.
    if (_initial_load_complete) _geometry_trimmed = false;
    after(delay_ms, [this] { _trim_initial_geometry(); });
}

void VedavAdaredidWindow::_trim_initial_geometry() {
    if (editor_->full_board_forced) return;
    if (!_initial_load_complete) {
        _initial_load_complete = true;
        // The first call may be told to keep the window as it is. It marks the geometry as
        // trimmed, and a later _schedule_geometry_trim clears that mark, so only the initial fit
        // is skipped.
        if (_skip_initial_trim) {
            _geometry_trimmed = true;
            return;
        }
    }
    // Tested when the timer fires, not when it was set: the window may have been closed or
    // maximized since, or an earlier timer may have done the work already.
    if (destroyed_ || _geometry_trimmed || isMaximized()) return;
    if (width() <= 1) {
        after(160, [this] { _trim_initial_geometry(); });
        return;
    }
    try {
        const PixelSize canvas_size = _desired_canvas_dimensions();
        const int desired_width = recommended_window_width(canvas_size.width, _right_min_width);
        const int desired_height = desired_window_height(canvas_size.height, screen_height());
        const auto current = parse_window_geometry(geometry_string());
        if (!current) return;
        // An empty result means there is nothing to change; the geometry still counts as trimmed.
        if (const auto fitted = fitted_geometry(*current, desired_width, desired_height)) {
            set_geometry_string(window_geometry_text(*fitted));
        }
        _geometry_trimmed = true;
    } catch (const std::exception &e) {
        logger().debug(QStringLiteral("Geometry fitting failed: %1").arg(QString::fromUtf8(e.what())));
    }
}

void VedavAdaredidWindow::_set_initial_sash() {
    if (!_paned) return;
    // The sash cannot be placed in a pane without width, so this waits 120 ms and tries again.
    if (_paned->width() <= 0) {
        after(120, [this] { _set_initial_sash(); });
        return;
    }
    const int target = target_left_width(_desired_canvas_dimensions().width);
    // Moving the sash can lead back into _on_paned_configure; the flag makes that call return at
    // once.
    _suppress_paned_adjust = true;
    _paned->set_sash_position(0, target);
    _suppress_paned_adjust = false;
    _target_left_width = target;
}

void VedavAdaredidWindow::_on_paned_configure() {
    if (_suppress_paned_adjust || !_paned || _paned->width() <= 0) return;
    const int target = target_left_width(_desired_canvas_dimensions().width);
    // The sash is moved only when sash_needs_snap asks for it, which avoids needless moves on each
    // configure event.
    if (sash_needs_snap(_paned->sash_position(0), target)) {
        _suppress_paned_adjust = true;
        _paned->set_sash_position(0, target);
        _suppress_paned_adjust = false;
    }
    _target_left_width = target;
}

void VedavAdaredidWindow::_save_geometry_debounced() {
    try {
        const QString geometry = geometry_string();
        // The geometry is stored twice: under a key for the current board type, with the full
        // board assumed when none is set, and under the general "input_geometry" key, which holds
        // the latest one whatever the type.
        editor_->settings[geometry_key_for(editor_->settings.value("board_type", shared::FULL_BOARD).toString())] =
            geometry;
        editor_->settings["input_geometry"] = geometry;
        save_settings_to_file();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Geometry save failed: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace eklo::problems::input
