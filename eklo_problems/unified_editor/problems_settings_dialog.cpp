/*
 * Shows two check boxes preset from the current preview choice and gives back the new choice. OK
 * stores the boxes' states in result_ before the window goes away, while Cancel leaves it empty.
 * ask() wraps the whole round: it creates the dialog, copies the result when the closed signal
 * arrives and returns once the wait ends.
 */
#include "eklo_problems/unified_editor/problems_settings_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::problems {

ProblemsSettingsDialog::ProblemsSettingsDialog(QWidget *owner, PreviewChoice current) : toolkit::TopWindow(owner) {
    setWindowTitle(QStringLiteral("Problems Database Settings"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *group = new QGroupBox(QStringLiteral("Problem Preview"), central);
    auto *group_layout = new QVBoxLayout(group);
    position_ = new QCheckBox(QStringLiteral("Show problem position when a record is selected"), group);
    first_variation_ = new QCheckBox(QStringLiteral("Show first solution variation with move numbers"), group);
    position_->setChecked(current.show_position);
    first_variation_->setChecked(current.show_first_variation);
    group_layout->addWidget(position_);
    group_layout->addWidget(first_variation_);
    layout->addWidget(group);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel_button = new QPushButton(QStringLiteral("Cancel"), central);
    auto *ok_button = new QPushButton(QStringLiteral("OK"), central);
    ok_button->setDefault(true);
    buttons->addWidget(cancel_button);
    buttons->addWidget(ok_button);
    layout->addLayout(buttons);
    setCentralWidget(central);
    connect(ok_button, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { cancel(); });
    adjustSize();
    // The size is fitted to the contents before it is fixed, and centring comes last so that it
    // uses the final size.
    set_resizable(false, false);
    center_on_owner();
}

void ProblemsSettingsDialog::accept() {
    // Must be set before destroy_window(), because ask() reads the result as the window closes.
    result_ = PreviewChoice{position_->isChecked(), first_variation_->isChecked()};
    destroy_window();
}

void ProblemsSettingsDialog::cancel() {
    result_.reset();
    destroy_window();
}

// The close button calls neither accept() nor cancel(), so result_ is still empty then and the
// caller gets none, as after Cancel.
std::optional<PreviewChoice> ProblemsSettingsDialog::ask(QWidget *owner, PreviewChoice current) {
    auto *dialog = new ProblemsSettingsDialog(owner, current);
    // Taken as it closes: the dialog may be deleted before the wait returns.
    std::optional<PreviewChoice> result;
    // Connected before the dialog is shown, so no close can be missed. The lambda writes to a
    // local variable by reference, which is valid because this function stays in wait_closed()
    // until the dialog has closed.
    connect(dialog, &TopWindow::closed, dialog, [&result, dialog] { result = dialog->result(); });
    dialog->show_modal();
    dialog->wait_closed();
    return result;
}

} // namespace eklo::problems
