/*
 * Builds the problem settings form from the controller's current values and writes them back only
 * when Save is pressed. Cancel and Escape just close the window, so edits in the boxes are lost.
 * The reset works apart from Save: after a confirmation it clears the book's stored results at
 * once, and closing with Cancel does not bring them back. The host and the controller are kept as
 * references, so both must outlive the dialog.
 */
#include "eklo_reader/problems/settings_dialog.h"

#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_reader/problems/controller.h"
#include "eklo_reader/problems/problem_rules.h"
#include "eklo_reader/problems/progress.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>

namespace eklo::reader {

namespace {

// A number box whose text field holds `chars` characters (the width of "0"): the field, its frame
// and the arrows, as the style draws them.
void set_width_in_chars(QSpinBox *box, int chars) {
    // The style is asked for the whole box because the arrows and the frame differ between styles;
    // a width computed from the text alone would cut off the digits. The option must name the same
    // parts and button symbols that the box draws.
    QStyleOptionSpinBox option;
    option.initFrom(box);
    option.frame = box->hasFrame();
    option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp |
                         QStyle::SC_SpinBoxDown;
    option.buttonSymbols = box->buttonSymbols();
    const QSize field(toolkit::width_in_chars(box->font(), chars) + 2, box->fontMetrics().height());
    box->setFixedWidth(box->style()->sizeFromContents(QStyle::CT_SpinBox, &option, field, box).width());
}

} // namespace

ProblemSettingsDialog::ProblemSettingsDialog(ProblemHost &parent, ProblemController &controller)
    : toolkit::TopWindow(parent.problem_widget()), parent_(parent), controller_(controller) {
    setWindowTitle(QStringLiteral("Problems"));
    // Closing deletes the dialog, so it must be created with new, and nothing may use its pointer
    // once the event loop has run after close().
    setAttribute(Qt::WA_DeleteOnClose);
    auto *body = new QWidget(this);
    auto *grid = new QGridLayout(body);
    grid->setContentsMargins(14, 14, 14, 14);
    hide_answers = new QCheckBox(QStringLiteral("Hide answers until the problem is solved (PDF and text)"), body);
    hide_answers->setChecked(controller.hide_answers());
    grid->addWidget(hide_answers, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Wrong moves before the answer is shown:"), body), 1, 0);
    attempts = new QSpinBox(body);
    attempts->setRange(1, 20);
    attempts->setValue(controller.attempts());
    set_width_in_chars(attempts, 5);
    grid->addWidget(attempts, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Problems in one training:"), body), 2, 0);
    training_size = new QSpinBox(body);
    training_size->setRange(1, 200);
    training_size->setValue(controller.training_size());
    grid->addWidget(training_size, 2, 1);
    // The shared pointer is dereferenced first: the test asks the catalogue itself whether it has
    // problems. Without any, row 3 of the grid stays empty and takes no height.
    if (*controller.problems(&parent)) {
        auto *summary = new QLabel(controller.summary_text(&parent), body);
        summary->setStyleSheet(QStringLiteral("color: #555"));
        summary->setWordWrap(true);
        summary->setMaximumWidth(380);
        grid->addWidget(summary, 3, 0, 1, 2);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *reset = new QPushButton(QStringLiteral("Reset progress of this book..."), body);
    connect(reset, &QPushButton::clicked, this, [this] { _reset_progress(); });
    auto *save = new QPushButton(QStringLiteral("Save"), body);
    connect(save, &QPushButton::clicked, this, [this] { _save(); });
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), body);
    connect(cancel, &QPushButton::clicked, this, [this] { close(); });
    buttons->addWidget(reset);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 4, 0, 1, 2);
    setCentralWidget(body);
    set_resizable(false, false);
}

void ProblemSettingsDialog::_save() {
    // The limits repeat the ranges of the two boxes in the constructor; change both places
    // together.
    controller_.save_settings(hide_answers->isChecked(), std::clamp(attempts->value(), 1, 20),
                              std::clamp(training_size->value(), 1, 200));
    close();
}

void ProblemSettingsDialog::_reset_progress() {
    // Asked for at the click, not kept from the constructor, so the reset covers the book the host
    // has now.
    const auto book = controller_.problems(&parent_);
    if (!*book) {
        toolkit::dialogs().show_info(this, QStringLiteral("Problems"), QStringLiteral("This book has no problems."));
        return;
    }
    if (!toolkit::dialogs().ask_yes_no(
            this, QStringLiteral("Reset progress"),
            QStringLiteral("Forget the results of the %1 problems of this book?\n\nThey become "
                           "unsolved again, on your other devices too.")
                .arg(book->size())))
        return;
    // Only keys with a result are cleared and counted, so the number can be below the one in the
    // question: 30 tried problems of 120 give "30 results forgotten".
    const int cleared = controller_.progress()->reset(book->book_id, problem_keys(*book));
    controller_.after_result();
    toolkit::dialogs().show_info(this, QStringLiteral("Reset progress"),
                                 QStringLiteral("%1 results forgotten.").arg(cleared));
}

void ProblemSettingsDialog::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) close();
    else toolkit::TopWindow::keyPressEvent(event);
}

} // namespace eklo::reader
