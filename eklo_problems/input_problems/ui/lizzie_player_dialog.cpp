/*
 * Asks which colour moves next before a position is opened in Lizzie. The state passed in holds
 * the starting colour, the detected colour if there is one, and whether detection is switched on.
 * The check box decides whether the radio buttons show the detected colour or the user's own pick,
 * which is remembered meanwhile. ask_lizzie_player runs the dialog and returns choice() when it
 * was accepted.
 */
#include "eklo_problems/input_problems/ui/lizzie_player_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace eklo::problems::input {

// manual_color_ reads from state_, not from the parameter, which has been moved from by then. This
// needs state_ to be declared before manual_color_ in the class, as members are initialised in
// that order.
LizziePlayerDialog::LizziePlayerDialog(QWidget *parent, input_window::LizziePlayerDialogState state)
    : QDialog(parent), state_(std::move(state)), manual_color_(state_.initial_color) {
    setWindowTitle(QStringLiteral("Player to move"));
    setModal(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    heading = new QLabel(QStringLiteral("Who plays next in the position sent to Lizzie?"), this);
    heading->setTextFormat(Qt::PlainText);
    QFont bold(QStringLiteral("Arial"), 10);
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    black_to_play = new QRadioButton(QStringLiteral("Black to play"), this);
    white_to_play = new QRadioButton(QStringLiteral("White to play"), this);
    auto *group = new QButtonGroup(this);
    group->addButton(black_to_play);
    group->addButton(white_to_play);
    column->addWidget(black_to_play);
    column->addWidget(white_to_play);
    // The missing colour is tested first, since reading an empty optional is not allowed. Any
    // detected value other than "W" is shown as Black.
    const QString detected = !state_.detected ? QStringLiteral("No unambiguous first move was found")
                             : *state_.detected == QLatin1String("W") ? QStringLiteral("White")
                                                                      : QStringLiteral("Black");
    detected_line = new QLabel(QStringLiteral("Detected from first variation move: ") + detected, this);
    detected_line->setTextFormat(Qt::PlainText);
    column->addWidget(detected_line);
    automatic = new QCheckBox(QStringLiteral("Determine automatically from the first move of an existing variation"),
                              this);
    automatic->setChecked(state_.automatic);
    automatic->setEnabled(state_.detected.has_value());
    column->addWidget(automatic);
    auto *buttons = new QHBoxLayout;
    open_button = new QPushButton(QStringLiteral("Open Lizzie"), this);
    cancel_button = new QPushButton(QStringLiteral("Cancel"), this);
    open_button->setDefault(true);
    buttons->addWidget(open_button);
    buttons->addStretch(1);
    buttons->addWidget(cancel_button);
    column->addLayout(buttons);
    // Ties the dialog to its layout's size hint, so the user cannot resize it.
    column->setSizeConstraint(QLayout::SetFixedSize);
    (state_.initial_color == QLatin1String("W") ? white_to_play : black_to_play)->setChecked(true);
    // Runs before the signals are connected, so setting up the buttons triggers no handler.
    show_automatic_state();
    connect(automatic, &QCheckBox::toggled, this, [this] { show_automatic_state(); });
    // Remembers a pick just while the check box is off; otherwise showing the detected colour
    // would overwrite it. A switch toggles both buttons, and asking white_to_play gives the right
    // colour from either.
    for (QRadioButton *radio : {black_to_play, white_to_play}) {
        connect(radio, &QRadioButton::toggled, this, [this] {
            if (!automatic->isChecked()) manual_color_ = white_to_play->isChecked() ? "W" : "B";
        });
    }
    connect(open_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    open_button->setFocus();
    // The size has to be final before centring. A parent centred at 500, 400 and a dialog of 300
    // by 200, whose centre is 149, 99, give the position 351, 301.
    if (parent) {
        adjustSize();
        move(parent->frameGeometry().center() - rect().center());
    }
}

// With a manual "B" and a detected "W", ticking the box shows White and locks the buttons;
// unticking brings Black back and unlocks them. The test for a detected colour also guards the
// read on the next line.
void LizziePlayerDialog::show_automatic_state() {
    const bool on = automatic->isChecked() && state_.detected;
    const QString shown = on ? *state_.detected : manual_color_;
    (shown == QLatin1String("W") ? white_to_play : black_to_play)->setChecked(true);
    black_to_play->setEnabled(!on);
    white_to_play->setEnabled(!on);
}

// Passes the raw state of the controls on; lizzie_player_choice turns it into the result.
input_window::LizziePlayerChoice LizziePlayerDialog::choice() const {
    return input_window::lizzie_player_choice(state_, automatic->isChecked(),
                                              white_to_play->isChecked() ? QStringLiteral("W") : QStringLiteral("B"));
}

// Blocks until the dialog ends. The choice is read while the dialog still exists, and an empty
// result means cancelled, not a default colour.
std::optional<input_window::LizziePlayerChoice> ask_lizzie_player(QWidget *parent,
                                                                  const input_window::LizziePlayerDialogState &state) {
    LizziePlayerDialog dialog(parent, state);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.choice();
}

} // namespace eklo::problems::input
