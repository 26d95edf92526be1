#pragma once
// The progress window of a fuseki maintenance run and the view that posts a run's changes to it:
// every change reaches the window on its thread, and nothing reaches a window already closed.
// Closing the window while the run works interrupts the run at the next game.
#include "eklo_study/modes/fuseki_maintenance.h"

#include <QDialog>
#include <QPointer>

#include <atomic>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace eklo::study {

struct FusekiRunLayout {
    QString title;
    QSize size;
    QString heading;    // empty: none
    QString status;     // the first status text
    int bar_length = 0; // 0: no progress bar
    int log_lines = 12;
    bool timer = false; // the update run's timer line
    QString button;     // the interrupt button's text; empty: none until the end
};

class FusekiRunWindow : public QDialog {
    Q_OBJECT

public:
    FusekiRunWindow(QWidget *parent, const FusekiRunLayout &layout);

    const std::shared_ptr<std::atomic<bool>> interrupt = std::make_shared<std::atomic<bool>>(false);
    // A view for the run's thread; it outlives the window safely.
    std::shared_ptr<FusekiRunView> poster();

    void append_log(const QString &line);
    void set_progress(double percent);
    void set_status(const QString &text);
    void set_timer(const QString &text);
    void set_result(const QString &text, const QString &color);
    // The run has ended: the button (or a new one) reads "Close" and closes the window.
    void finish();

    QLabel *status_label = nullptr;
    QLabel *timer_label = nullptr;
    QLabel *result_label = nullptr;
    QPlainTextEdit *log_area = nullptr;
    QProgressBar *progress_bar = nullptr;
    QPushButton *button = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool ended_ = false;
};

} // namespace eklo::study
