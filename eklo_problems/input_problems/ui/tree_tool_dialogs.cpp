/*
 * Asks the two questions that come before a tree operation and keeps the answers for the caller;
 * the problem itself is not changed here. Both dialogs follow one pattern: a button stores result_
 * and then destroys the window, while cancelling destroys it with result_ still unset. The caller
 * therefore has to treat an empty result as "do nothing".
 */
#include "eklo_problems/input_problems/ui/tree_tool_dialogs.h"

#include "eklo_problems/input_problems/ui/engine_settings_dialog.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::problems::input {

// Both shifts start at 0, so pressing Apply at once asks for no move at all.
ShiftPositionDialog::ShiftPositionDialog(QWidget *owner) : TopWindow(owner) {
    setWindowTitle(QStringLiteral("Shift Position"));
    resize(300, 170);
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Horizontal (+ = right):"), central), 0, 0);
    dx_spin = new FreeSpin(central, -18, 18, 1, 0);
    dx_spin->set_value_text(QStringLiteral("0"));
    grid->addWidget(dx_spin, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Vertical (+ = down):"), central), 1, 0);
    dy_spin = new FreeSpin(central, -18, 18, 1, 0);
    dy_spin->set_value_text(QStringLiteral("0"));
    grid->addWidget(dy_spin, 1, 1);
    column->addLayout(grid);
    auto *note = new QLabel(QStringLiteral("Off-board stones and marks are lost; moves become passes."), central);
    // The wrap and the width limit keep the long note from widening this small window.
    note->setWordWrap(true);
    note->setMaximumWidth(280);
    note->setStyleSheet(QStringLiteral("color: grey"));
    column->addWidget(note);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    apply_button = new QPushButton(QStringLiteral("Apply"), central);
    cancel_button = new QPushButton(QStringLiteral("Cancel"), central);
    buttons->addWidget(apply_button);
    buttons->addWidget(cancel_button);
    column->addLayout(buttons);
    setCentralWidget(central);
    connect(apply_button, &QPushButton::clicked, this, [this] { apply(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { destroy_window(); });
}

// Reads both fields as text and accepts them only together. Surrounding blanks are dropped, so " 4
// " counts as 4, while "1.5" or an empty field fails.
void ShiftPositionDialog::apply() {
    bool ok_x = false, ok_y = false;
    const int dx = dx_spin->value_text().trimmed().toInt(&ok_x);
    const int dy = dy_spin->value_text().trimmed().toInt(&ok_y);
    // One unreadable field is enough to stop: the window stays open with the typed text, and
    // result_ is untouched.
    if (!ok_x || !ok_y) return;
    // A shift of (0, 0) closes the window with no result, just as Cancel does, while (3, 0) is
    // passed on. The caller never gets a pair that moves nothing.
    if (dx != 0 || dy != 0) result_ = std::make_pair(dx, dy);
    destroy_window();
}

// Offers the first variant or the current position as the source. Without a first variant its
// button is disabled and the focus goes to the other one, so the keyboard starts on a usable
// button.
ConvertToStaticDialog::ConvertToStaticDialog(QWidget *owner, bool has_first_variant) : TopWindow(owner) {
    setWindowTitle(QStringLiteral("Convert to Static"));
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(16, 16, 16, 16);
    auto *heading = new QLabel(QStringLiteral("Что преобразовать в статическую позицию?"), central);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    column->addWidget(new QLabel(QStringLiteral("После преобразования все варианты, ходы и метки будут удалены.\n"
                                                "В SGF останется только выбранная позиция."),
                                 central));
    auto *buttons = new QHBoxLayout;
    variant_button = new QPushButton(QStringLiteral("Весь вариант 1"), central);
    variant_button->setEnabled(has_first_variant);
    current_button = new QPushButton(QStringLiteral("Текущая позиция"), central);
    cancel_button = new QPushButton(QStringLiteral("Отмена"), central);
    buttons->addWidget(variant_button);
    buttons->addWidget(current_button);
    buttons->addStretch(1);
    buttons->addWidget(cancel_button);
    column->addLayout(buttons);
    setCentralWidget(central);
    set_resizable(false, false);
    // Stores the word before destroying the window. The connections below copy this lambda,
    // because the local one ends with the constructor.
    const auto answer = [this](const QString &choice) {
        result_ = choice;
        destroy_window();
    };
    connect(variant_button, &QPushButton::clicked, this, [answer] { answer(QStringLiteral("variant1")); });
    connect(current_button, &QPushButton::clicked, this, [answer] { answer(QStringLiteral("current")); });
    // Bypasses answer, so result_ stays empty.
    connect(cancel_button, &QPushButton::clicked, this, [this] { destroy_window(); });
    (has_first_variant ? variant_button : current_button)->setFocus();
}

// Escape closes the window with result_ still empty, as the cancel button does, and goes no
// further; other keys get the base class's handling.
void ConvertToStaticDialog::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        destroy_window();
        return;
    }
    TopWindow::keyPressEvent(event);
}

} // namespace eklo::problems::input
