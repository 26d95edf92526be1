/*
 * Provides three small windows that take input or show progress and leave the real work to their
 * owner. The auto-play dialog raises a shared flag and calls on_generate a moment later;
 * cancelling or closing lowers the flag, which tells the run to stop. The tree progress window
 * shows a status line and refuses to close while it is marked busy. The Auto Points window records
 * whether it ended with OK before it goes away.
 */
#include "eklo_problems/input_problems/ui/engine_tree_dialogs.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace eklo::problems::input {

// The owner reads the spin boxes and the colour box directly when on_generate is called. Their
// ranges are the input check: a spin box holds typed numbers within its limits, so the variant
// count stays within 1 to 10 and the depth within 1 to 50.
AutoPlayDialog::AutoPlayDialog(QWidget *owner, const QString &first_color) : TopWindow(owner) {
    setWindowTitle(QStringLiteral("Auto-play Variants"));
    auto *frame = new QWidget(this);
    auto *grid = new QGridLayout(frame);
    grid->setContentsMargins(10, 10, 10, 10);
    // The texts are Cyrillic, so the byte literals have to be read as UTF-8.
    const auto label = [&](const char *text, int row) {
        grid->addWidget(new QLabel(QString::fromUtf8(text), frame), row, 0);
    };
    label("Количество вариантов:", 0);
    number_spin = new QSpinBox(frame);
    number_spin->setRange(1, 10);
    number_spin->setValue(3);
    grid->addWidget(number_spin, 0, 1);
    label("Глубина (ходов):", 1);
    depth_spin = new QSpinBox(frame);
    depth_spin->setRange(1, 50);
    depth_spin->setValue(10);
    grid->addWidget(depth_spin, 1, 1);
    label("Первый ход:", 2);
    first_color_box = new QComboBox(frame);
    first_color_box->addItems({QStringLiteral("Black"), QStringLiteral("White")});
    // Any text other than "White", an empty one included, selects Black.
    first_color_box->setCurrentText(first_color == "White" ? QStringLiteral("White") : QStringLiteral("Black"));
    grid->addWidget(first_color_box, 2, 1);
    label("Температура (разнообразие):", 3);
    temperature_spin = new QDoubleSpinBox(frame);
    temperature_spin->setRange(0.1, 2.0);
    temperature_spin->setSingleStep(0.1);
    // One decimal matches the step of 0.1, so the arrows move through 0.5, 0.6, 0.7 with no hidden
    // digits.
    temperature_spin->setDecimals(1);
    temperature_spin->setValue(0.5);
    grid->addWidget(temperature_spin, 3, 1);
    auto *note = new QLabel(QStringLiteral("(выше = разнообразнее)"), frame);
    QFont small = note->font();
    small.setPointSize(8);
    note->setFont(small);
    grid->addWidget(note, 3, 2);
    // Starts empty across the full width below the inputs and is filled by set_progress.
    progress_label = new QLabel(frame);
    grid->addWidget(progress_label, 4, 0, 1, 3);
    auto *buttons = new QHBoxLayout;
    generate_button = new QPushButton(QStringLiteral("Генерировать"), frame);
    cancel_button = new QPushButton(QStringLiteral("Отмена"), frame);
    buttons->addWidget(generate_button);
    buttons->addWidget(cancel_button);
    grid->addLayout(buttons, 5, 0, 1, 3);
    setCentralWidget(frame);
    connect(generate_button, &QPushButton::clicked, this, [this] { generate(); });
    // The flag is lowered before the window goes. It is held by a shared pointer, so a run that
    // keeps its own copy can still read it after the dialog is destroyed.
    connect(cancel_button, &QPushButton::clicked, this, [this] {
        *running = false;
        destroy_window();
    });
    // The close box must take the same steps as Cancel, or a run would go on without its window.
    on_close_request([this] {
        *running = false;
        destroy_window();
    });
}

void AutoPlayDialog::set_progress(const QString &text) {
    if (progress_label) progress_label->setText(text);
}

// The flag goes up before the delay, so a second click within the 50 ms returns at once and no
// second run starts. This class lowers it just on cancel and close; after a finished run the owner
// has to set it to false before the button works again.
void AutoPlayDialog::generate() {
    if (*running) return;
    *running = true;
    // The delay lets the click finish and the window redraw before on_generate starts. The handler
    // is tested when the time is up, so without one nothing is called, though the flag stays
    // raised.
    after(50, [this] {
        if (on_generate) on_generate();
    });
}

// The window opens with busy false and can then be closed. The owner sets busy while the tree
// grows and has to clear it before the close box works again.
TreeProgressWindow::TreeProgressWindow(QWidget *owner) : TopWindow(owner) {
    setWindowTitle(QStringLiteral("KataGo: Generate Tree"));
    auto *frame = new QWidget(this);
    auto *column = new QVBoxLayout(frame);
    column->addWidget(new QLabel(QStringLiteral("Generating KataGo variants tree..."), frame));
    status_label = new QLabel(QStringLiteral("Starting..."), frame);
    column->addWidget(status_label);
    bar = new QProgressBar(frame);
    bar->setRange(0, 0); // indeterminate: the bar moves by itself
    bar->setFixedWidth(320);
    bar->setTextVisible(false);
    column->addWidget(bar);
    setCentralWidget(frame);
    set_resizable(false, false);
    // While a tree grows the window stays: it keeps the editor's input blocked until the tree is in.
    on_close_request([this] {
        if (!busy) destroy_window();
    });
}

// repaint draws at once instead of waiting for the event loop, so the new text appears even when
// the caller carries on with long work. Like other widget calls it belongs on the GUI thread.
void TreeProgressWindow::set_status(const QString &text) {
    status_label->setText(text);
    status_label->repaint();
}

AutoPointsDialog::AutoPointsDialog(QWidget *owner) : TopWindow(owner) {
    setWindowTitle(QStringLiteral("Auto Points"));
    auto *frame = new QWidget(this);
    auto *column = new QVBoxLayout(frame);
    text_label = new QLabel(
        QStringLiteral("Выберите точки-кандидаты: кликайте по доске, чтобы включать/выключать серые "
                       "кружки.\nЛиния показывает границу. Затем нажмите OK."),
        frame);
    text_label->setAlignment(Qt::AlignLeft);
    column->addWidget(text_label);
    auto *buttons = new QHBoxLayout;
    reset_button = new QPushButton(QStringLiteral("Reset"), frame);
    ok_button = new QPushButton(QStringLiteral("OK"), frame);
    cancel_button = new QPushButton(QStringLiteral("Cancel"), frame);
    buttons->addWidget(reset_button);
    buttons->addStretch(1);
    buttons->addWidget(ok_button);
    buttons->addSpacing(8);
    buttons->addWidget(cancel_button);
    column->addLayout(buttons);
    setCentralWidget(frame);
    // Reset leaves the window open and leaves the points themselves to the owner's handler.
    connect(reset_button, &QPushButton::clicked, this, [this] {
        if (on_reset) on_reset();
    });
    connect(ok_button, &QPushButton::clicked, this, [this] { finish(true); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { finish(false); });
    on_close_request([this] { finish(false); });
}

// The three ways out meet here. The result is stored before the window is destroyed, because code
// waiting for the close may read result() straight away.
void AutoPointsDialog::finish(bool ok) {
    result_ = ok;
    destroy_window();
}

} // namespace eklo::problems::input
