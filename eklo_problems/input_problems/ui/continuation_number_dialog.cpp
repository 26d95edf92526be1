/*
 * Asks in a modal dialog how the first move of a new continuation is numbered and turns the radio
 * choice into a number. Nothing is changed here: the caller gets the number, or an empty result on
 * cancel.
 */
#include "eklo_problems/input_problems/ui/continuation_number_dialog.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace eklo::problems::input {

ContinuationNumberDialog::ContinuationNumberDialog(QWidget *parent, int next_number)
    : QDialog(parent), next_number_(next_number) {
    setWindowTitle(QStringLiteral("End variant / Static position"));
    setModal(true);
    auto *v = new QVBoxLayout(this);
    auto *text = new QLabel(QStringLiteral("Previous moves become static stones in the new continuation.\n"
                                           "How should the next move be numbered?"),
                            this);
    text->setTextFormat(Qt::PlainText);
    v->addWidget(text);
    restart = new QRadioButton(QStringLiteral("Restart at 1"), this);
    continue_numbering = new QRadioButton(QStringLiteral("Continue numbering: next move %1").arg(next_number), this);
    // The group keeps the two choices exclusive, which chosen() relies on because it looks at one
    // button alone.
    auto *group = new QButtonGroup(this);
    group->addButton(restart);
    group->addButton(continue_numbering);
    // Together with the default button below, pressing Return straight away yields 1.
    restart->setChecked(true);
    v->addWidget(restart);
    v->addWidget(continue_numbering);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    create_button = new QPushButton(QStringLiteral("Create position"), this);
    create_button->setDefault(true);
    cancel_button = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(create_button);
    buttons->addWidget(cancel_button);
    v->addLayout(buttons);
    // Ties the window to the layout's size hint, so it follows the text and cannot be resized by
    // hand.
    v->setSizeConstraint(QLayout::SetFixedSize);
    connect(create_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
}

// With a next number of 24, continuing gives 24 and restarting gives 1. The number is passed
// through unchecked.
int ContinuationNumberDialog::chosen() const { return continue_numbering->isChecked() ? next_number_ : 1; }

std::optional<int> choose_continuation_number(QWidget *parent, int next_number) {
    ContinuationNumberDialog dialog(parent, next_number);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.chosen();
}

} // namespace eklo::problems::input
