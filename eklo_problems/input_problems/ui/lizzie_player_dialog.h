#pragma once
// "Player to move": who plays next in the position handed to Lizzie. The colour detected from the
// first moves of the variations is taken while the check box is on (the radio buttons then show it
// and are disabled); without a detected colour the check box is off and disabled. Modal, fixed
// size, centred over its owner; Return opens, Escape and the close box cancel.
#include "eklo_problems/input_window/lizzie_mixin.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace eklo::problems::input {

class LizziePlayerDialog : public QDialog {
    Q_OBJECT

public:
    LizziePlayerDialog(QWidget *parent, input_window::LizziePlayerDialogState state);

    // What "Open Lizzie" gives with the dialog as it is.
    input_window::LizziePlayerChoice choice() const;

    QLabel *heading = nullptr;
    QRadioButton *black_to_play = nullptr;
    QRadioButton *white_to_play = nullptr;
    QLabel *detected_line = nullptr;
    QCheckBox *automatic = nullptr;
    QPushButton *open_button = nullptr;
    QPushButton *cancel_button = nullptr;

private:
    void show_automatic_state();
    input_window::LizziePlayerDialogState state_;
    QString manual_color_; // the radio choice kept while the check box shows the detected colour
};

// Runs the dialog: the choice, or none when it was cancelled.
std::optional<input_window::LizziePlayerChoice> ask_lizzie_player(QWidget *parent,
                                                                  const input_window::LizziePlayerDialogState &state);

} // namespace eklo::problems::input
