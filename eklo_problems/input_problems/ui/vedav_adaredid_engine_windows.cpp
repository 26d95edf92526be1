// The engine's two windows: the engine settings dialog (Save also sets the toolbar's "Control:"
// choice, which the engine move reads) and the debug window, made on first use and fed with the
// engine's last candidates.
#include "eklo_problems/input_problems/engine/engine_settings_fields.h"
#include "eklo_problems/input_problems/ui/engine_settings_dialog.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_problems/katago_debug_window/katago_debug_window.h"

#include <QComboBox>

namespace eklo::problems::input {

// Connects two engine windows to the editor's state. Saving the settings dialog writes its values
// into engine_settings, brings the toolbar choice into line and then stores everything to disk.
// The debug window is fed from the last payload the engine assist holds, both when it is opened
// and whenever a run asks for a refresh.
EngineSettingsDialog *VedavAdaredidWindow::_menu_engine_settings() {
    const int w = editor_->board_width() > 0 ? editor_->board_width() : 19;
    const int h = editor_->board_height() > 0 ? editor_->board_height() : 19;
    auto *dialog = new EngineSettingsDialog(this, engine_settings, w, h);
    dialog->on_save = [this](const QVariantMap &values) {
        // A result that tests true means the values were refused: false goes back to the dialog,
        // and neither the toolbar nor the settings file is touched.
        if (apply_engine_settings_fields(values, engine_settings, editor_->settings)) return false;
        if (control_box) {
            // Signals are held back while the list and the choice change, so handlers connected to
            // the box do not take this for a choice by the user.
            const QSignalBlocker quiet(control_box);
            const QString control = engine_settings.value("control_mode").toString();
            // On a box that is not editable, setCurrentText selects only an entry that exists, so
            // an unknown mode is added first.
            if (control_box->findText(control) < 0) control_box->addItem(control);
            control_box->setCurrentText(control);
        }
        save_settings_to_file();
        return true;
    };
    dialog->show_modal();
    return dialog;
}

katago_debug::KataGoDebugWindow *VedavAdaredidWindow::open_katago_debug() {
    // The pointer can still refer to a window that was closed for good, so a destroyed one is
    // replaced like a missing one.
    if (!_katago_debug_window || _katago_debug_window->is_destroyed())
        _katago_debug_window = new katago_debug::KataGoDebugWindow(this);
    _katago_debug_window->show();
    _katago_debug_window->raise();
    _katago_debug_show_last_payload();
    return _katago_debug_window;
}

void VedavAdaredidWindow::_katago_debug_show_last_payload() {
    // Callers need not know whether the debug window is open: without a window, an engine assist
    // or a payload nothing happens, and an empty payload leaves the last view in place.
    if (!_katago_debug_window || _katago_debug_window->is_destroyed() || !engine_assist_) return;
    const QJsonObject &payload = engine_assist_->last_debug_payload();
    if (payload.isEmpty()) return;
    _katago_debug_window->update_payload(payload);
}

} // namespace eklo::problems::input
