#pragma once
// "Engine settings": every engine setting of the editor in one place. Save converts and stores
// all fields at once (engine settings, settings map, settings file) and also sets the toolbar's
// "Control:" choice; Cancel and the close box change nothing.
#include "eklo_core/toolkit/free_spin.h"
#include "eklo_core/toolkit/top_window.h"

#include <functional>
#include <map>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace eklo::problems::input {

using toolkit::FreeSpin;

class EngineSettingsDialog : public toolkit::TopWindow {
public:
    // `board_width` x `board_height`: the ranges of the board coordinates.
    EngineSettingsDialog(QWidget *owner, const QVariantMap &engine_settings, int board_width, int board_height);

    // The fields' values by engine key (check boxes as true/false, the others as their text).
    QVariantMap values() const;
    void update_manual_frame_state();
    // Called by Save with the values; returning false (a number field holds no number) keeps the
    // dialog open.
    std::function<bool(const QVariantMap &)> on_save;

    std::map<int, QWidget *> field_widgets; // by field number
    QPushButton *save_button = nullptr;
    QPushButton *cancel_button = nullptr;

private:
    void _apply_and_close();
};

} // namespace eklo::problems::input
