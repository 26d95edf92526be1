/*
 * Shows the progress of a recognition batch and carries the user's wish to stop back to it. The
 * batch holds a handle with two callbacks and a cancel flag shared with the window. Each update
 * redraws the labels and then runs the event loop once, which is when a click on Stop is handled.
 * The callbacks watch the window through a QPointer, so they can still be called after it is gone.
 */
#include "eklo_book/editor/recognition/recognition_profiles_progress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace eklo::book {

BatchRecognitionProgress::BatchRecognitionProgress(QWidget *parent, int total_count, const QString &log_path,
                                                   const QString &title, std::shared_ptr<BatchCancelState> cancel)
    : QWidget(parent, Qt::Window), total_(std::max(0, total_count)), cancel_(std::move(cancel)) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(title);
    setFixedSize(540, 185);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(0);
    status_ = new QLabel(QStringLiteral("Preparing diagrams..."), this);
    QFont bold(QStringLiteral("Arial"), 10);
    bold.setBold(true);
    status_->setFont(bold);
    column->addWidget(status_);
    column->addSpacing(10);
    bar_ = new QProgressBar(this);
    // The upper end is at least 1 because QProgressBar shows a busy animation for the range 0 to
    // 0; an empty batch gets a still, empty bar.
    bar_->setRange(0, std::max(1, total_count));
    bar_->setValue(0);
    bar_->setTextVisible(false);
    column->addWidget(bar_);
    column->addSpacing(6);
    counts_ = new QLabel(QStringLiteral("0 / %1").arg(total_count), this);
    column->addWidget(counts_);
    column->addSpacing(6);
    log_ = new QLabel(QStringLiteral("Log: %1").arg(log_path), this);
    log_->setStyleSheet(QStringLiteral("color: #555;"));
    log_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(log_);
    column->addSpacing(10);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    stop_ = new QPushButton(QStringLiteral("Stop"), this);
    connect(stop_, &QPushButton::clicked, this, &BatchRecognitionProgress::request_cancel);
    buttons->addWidget(stop_);
    column->addLayout(buttons);
    column->addStretch(1);
}

// Safe to repeat: the flag is only raised. The next update with a name replaces this status text,
// and the disabled button stays as the sign that the stop was taken.
void BatchRecognitionProgress::request_cancel() {
    cancel_->cancelled = true;
    status_->setText(QStringLiteral("Stopping after current diagram..."));
    stop_->setEnabled(false);
}

void BatchRecognitionProgress::update_progress(int current, const QString &name, int saved, int failed,
                                               const QString &note) {
    const int shown = std::clamp(current, 0, total_);
    bar_->setValue(shown);
    // A name takes precedence over a note; with both empty the line keeps its last text, and only
    // the bar and counts move.
    if (!name.isEmpty()) status_->setText(QStringLiteral("Processing: %1").arg(name));
    else if (!note.isEmpty()) status_->setText(note);
    counts_->setText(QStringLiteral("%1 / %2   OK: %3   Errors: %4").arg(shown).arg(total_).arg(saved).arg(failed));
}

void BatchRecognitionProgress::closeEvent(QCloseEvent *event) {
    // Closing asks the batch to stop; the batch destroys the window when it ends.
    event->ignore();
    request_cancel();
}

BatchProgressHandle _create_batch_recognition_progress(QWidget *parent, int total_count, const QString &log_path,
                                                       const QString &title) {
    BatchProgressHandle handle;
    // The window receives the flag the handle created for itself, so both sides look at one
    // object.
    auto *window = new BatchRecognitionProgress(parent, total_count, log_path, title, handle.cancel);
    window->show();
    handle.window = window;
    // The window pointer and the flag are captured by value, so the callback does not depend on
    // where the handle is copied or moved.
    handle.update = [alive = handle.window, cancel = handle.cancel](int current, const QString &name, int saved,
                                                                    int failed, const QString &note) {
        if (!alive) {
            cancel->cancelled = true;
            return;
        }
        alive->update_progress(current, name, saved, failed, note);
        // Lets repaints and the Stop click through while the batch keeps the thread busy. Handlers
        // run in here may destroy the window, so nothing touches it afterwards; the batch should
        // look at the flag after this call.
        QCoreApplication::processEvents();
    };
    handle.close_later = [alive = handle.window](int delay_ms) {
        if (!alive) return;
        // The window is the timer's context, so the timer is dropped if the window dies first. A
        // negative delay counts as 0.
        QTimer::singleShot(std::max(0, delay_ms), alive.data(), [alive] {
            if (alive) alive->deleteLater();
        });
    };
    return handle;
}

} // namespace eklo::book
