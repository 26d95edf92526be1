/*
 * Builds the progress window from a layout and carries a run's reports over to the window's
 * thread. A run on a worker thread holds the view from poster(); each report becomes a queued call
 * on the application object, which then changes the window through append_log, set_progress and
 * the other setters. In the other direction the window has one signal, the shared interrupt flag,
 * raised by the button or by closing. Once finish() has marked the end, the same button closes the
 * window instead.
 */
#include "eklo_study/modes/fuseki_run_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace eklo::study {

namespace {

QFont font_of(const QString &family, int size, bool bold = false) {
    QFont font(family);
    font.setPointSize(size);
    font.setBold(bold);
    return font;
}

class Poster : public FusekiRunView {
public:
    explicit Poster(FusekiRunWindow *window) : window_(window) {}
    void log(const QString &line) override {
        post([line](FusekiRunWindow &w) { w.append_log(line); });
    }
    void progress(double percent) override {
        post([percent](FusekiRunWindow &w) { w.set_progress(percent); });
    }
    void status(const QString &text) override {
        post([text](FusekiRunWindow &w) { w.set_status(text); });
    }
    void timer(const QString &text) override {
        post([text](FusekiRunWindow &w) { w.set_timer(text); });
    }
    void result(const QString &text, const QString &color) override {
        post([text, color](FusekiRunWindow &w) { w.set_result(text, color); });
    }

private:
    // The change is queued on qApp and not on the window, because the run's thread cannot tell
    // whether the window still exists. The pointer is tested when the call runs, on the thread
    // that also destroys the window, so it cannot vanish between test and use. Reports have to
    // capture their values by copy, since the caller's strings may be gone by then.
    template <typename F>
    void post(F change) {
        // Run on the window thread, and only while the window is there.
        QMetaObject::invokeMethod(
            qApp,
            [w = window_, change] {
                if (w) change(*w);
            },
            Qt::QueuedConnection);
    }
    QPointer<FusekiRunWindow> window_;
};

} // namespace

// Parts that the layout leaves out keep their null pointers, and the setters and finish() test for
// that.
FusekiRunWindow::FusekiRunWindow(QWidget *parent, const FusekiRunLayout &layout) : QDialog(parent) {
    setWindowTitle(layout.title);
    resize(layout.size);
    auto *column = new QVBoxLayout(this);
    if (!layout.heading.isEmpty()) {
        auto *heading = new QLabel(layout.heading, this);
        heading->setFont(font_of(QStringLiteral("Arial"), 12, true));
        column->addWidget(heading);
    }
    status_label = new QLabel(layout.status, this);
    status_label->setFont(font_of(QStringLiteral("Arial"), 10));
    if (layout.bar_length > 0) {
        progress_bar = new QProgressBar(this);
        progress_bar->setRange(0, 1000);
        progress_bar->setFixedWidth(layout.bar_length);
        progress_bar->setTextVisible(false);
    }
    // The update run shows its bar above the status; the imports the status above the bar.
    if (layout.timer && progress_bar) column->addWidget(progress_bar);
    column->addWidget(status_label);
    if (!layout.timer && progress_bar) column->addWidget(progress_bar);
    log_area = new QPlainTextEdit(this);
    log_area->setReadOnly(true);
    log_area->setFont(font_of(QStringLiteral("Consolas"), 9));
    // The wanted line count is capped at 8 for the minimum height, so the default of 12 still asks
    // for 8 lines; the stretch factor below lets the log grow.
    log_area->setMinimumHeight(log_area->fontMetrics().lineSpacing() * std::min(layout.log_lines, 8));
    column->addWidget(log_area, 1);
    if (layout.timer) {
        timer_label = new QLabel(QStringLiteral("⏱ Elapsed: 0s | Remaining: calculating..."), this);
        timer_label->setFont(font_of(QStringLiteral("Arial"), 10, true));
        column->addWidget(timer_label);
    }
    result_label = new QLabel(this);
    result_label->setFont(font_of(QStringLiteral("Arial"), 9));
    result_label->setWordWrap(true);
    column->addWidget(result_label);
    if (!layout.button.isEmpty()) {
        button = new QPushButton(layout.button, this);
        connect(button, &QPushButton::clicked, this, [this] {
            // One handler serves both phases, so finish() has to change only the flag and the text
            // of an existing button.
            if (ended_) {
                close();
                return;
            }
            interrupt->store(true);
            if (!timer_label) set_status(QStringLiteral("Interrupting..."));
        });
        column->addWidget(button);
    }
}

std::shared_ptr<FusekiRunView> FusekiRunWindow::poster() { return std::make_shared<Poster>(this); }

void FusekiRunWindow::append_log(const QString &line) {
    // A line beginning with a break first adds an empty line, as appending the text does.
    log_area->appendPlainText(line);
    // Setting the bar to its maximum brings the newest line into view even after the user scrolled
    // up.
    log_area->verticalScrollBar()->setValue(log_area->verticalScrollBar()->maximum());
}

void FusekiRunWindow::set_progress(double percent) {
    // The bar counts tenths of a percent up to 1000: 45.67 percent becomes 456.
    if (progress_bar) progress_bar->setValue(static_cast<int>(percent * 10));
}

void FusekiRunWindow::set_status(const QString &text) { status_label->setText(text); }

void FusekiRunWindow::set_timer(const QString &text) {
    if (timer_label) timer_label->setText(text);
}

void FusekiRunWindow::set_result(const QString &text, const QString &color) {
    result_label->setText(text);
    result_label->setStyleSheet(QStringLiteral("color: %1").arg(color));
}

void FusekiRunWindow::finish() {
    ended_ = true;
    // A layout without a button gets one here; a second call finds it and adds nothing.
    if (!button) {
        button = new QPushButton(this);
        layout()->addWidget(button);
        connect(button, &QPushButton::clicked, this, &QDialog::close);
    }
    button->setText(QStringLiteral("Close"));
}

void FusekiRunWindow::closeEvent(QCloseEvent *event) {
    // The flag is raised however the window is closed, so a working run learns of it without the
    // button.
    interrupt->store(true);
    QDialog::closeEvent(event);
}

} // namespace eklo::study
