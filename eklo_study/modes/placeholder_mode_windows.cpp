/*
 * Opens each placeholder mode in a window of its own: the central widget is an empty frame, and
 * the mode's constructor gives it a layout and places itself inside.
 */
#include "eklo_study/modes/placeholder_mode_windows.h"

#include "eklo_study/modes/placeholder_modes.h"

namespace eklo::study {

FusekiModeTestWindow::FusekiModeTestWindow(QWidget *owner) : toolkit::TopWindow(owner) {
    setWindowTitle(QStringLiteral("Fuseki Study Mode - Test"));
    resize(1000, 700);
    auto *frame = new QWidget(this);
    setCentralWidget(frame);
    // The frame owns the mode as its Qt parent.
    mode = new FusekiMode(frame, QVariantMap());
}

ProblemsModeTestWindow::ProblemsModeTestWindow(QWidget *owner) : toolkit::TopWindow(owner) {
    setWindowTitle(QStringLiteral("Problems Solving Mode - Test"));
    resize(1100, 700);
    auto *frame = new QWidget(this);
    setCentralWidget(frame);
    mode = new ProblemsMode(frame, QVariantMap());
}

} // namespace eklo::study
