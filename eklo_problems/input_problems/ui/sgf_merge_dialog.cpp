/*
 * Offers the ways of merging SGF files as buttons and records which one was pressed, without
 * merging anything. Each button passes a fixed word to choose, which stores it and closes the
 * window. The owner reads the word through result and acts on it, so the words are a contract
 * between the two sides.
 */
#include "eklo_problems/input_problems/ui/sgf_merge_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::problems::input {

MergeSgfDialog::MergeSgfDialog(QWidget *owner, const QString &current_name) : TopWindow(owner) {
    setWindowTitle(QStringLiteral("Merge SGF Files"));
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(12, 12, 12, 12);
    auto *text = new QLabel(QStringLiteral("Merge the SGF currently open in the editor with another SGF when their "
                                           "static stones (AB/AW) match."),
                            central);
    // Wrapping with a fixed width makes the text grow downwards instead of stretching the window.
    text->setWordWrap(true);
    text->setFixedWidth(420);
    column->addWidget(text);
    auto *current = new QHBoxLayout;
    current->addWidget(new QLabel(QStringLiteral("Current SGF:"), central));
    // The stretch gives the file name the rest of the row, next to its caption.
    current->addWidget(new QLabel(current_name, central), 1);
    column->addLayout(current);
    auto *buttons = new QHBoxLayout;
    select_button = new QPushButton(QStringLiteral("Select SGF to Merge..."), central);
    auto_button = new QPushButton(QStringLiteral("Auto Scan Folder"), central);
    cancel_button = new QPushButton(QStringLiteral("Cancel"), central);
    buttons->addWidget(select_button);
    buttons->addWidget(auto_button);
    buttons->addStretch(1);
    buttons->addWidget(cancel_button);
    column->addLayout(buttons);
    auto *old = new QGroupBox(QStringLiteral("Old workflow"), central);
    auto *old_column = new QVBoxLayout(old);
    old_column->addWidget(
        new QLabel(QStringLiteral("Use only if you need to merge files that are not open in the editor."), old));
    auto *old_buttons = new QHBoxLayout;
    manual_button = new QPushButton(QStringLiteral("Select 2+ Files..."), old);
    base_folder_button = new QPushButton(QStringLiteral("Choose Base + Folder..."), old);
    old_buttons->addWidget(manual_button);
    old_buttons->addWidget(base_folder_button);
    old_buttons->addStretch(1);
    old_column->addLayout(old_buttons);
    column->addWidget(old);
    setCentralWidget(central);
    // The size is locked in both directions once the central widget is in place.
    set_resizable(false, false);
    connect(select_button, &QPushButton::clicked, this, [this] { choose(QStringLiteral("select")); });
    connect(auto_button, &QPushButton::clicked, this, [this] { choose(QStringLiteral("auto")); });
    connect(manual_button, &QPushButton::clicked, this, [this] { choose(QStringLiteral("manual")); });
    connect(base_folder_button, &QPushButton::clicked, this, [this] { choose(QStringLiteral("base_folder")); });
    // An empty choice equals the initial value of result_, so Cancel and closing the window
    // without a choice look the same to the owner.
    connect(cancel_button, &QPushButton::clicked, this, [this] { choose(QString()); });
}

// The answer is stored before the window is destroyed, so that it is already there for code that
// reacts to the closing.
void MergeSgfDialog::choose(const QString &choice) {
    result_ = choice;
    destroy_window();
}

} // namespace eklo::problems::input
