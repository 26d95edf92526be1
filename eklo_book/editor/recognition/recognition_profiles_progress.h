#pragma once
// The small progress window of the recognition batches: a status line, a bar, the counts, the
// log file's path and a Stop button. Stop (or closing the window) only raises the cancel flag;
// the batch decides when it stops, and destroys the window itself.
#include "eklo_book/editor/recognition/recognition_profiles.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace eklo::book {

class BatchRecognitionProgress : public QWidget {
    Q_OBJECT
public:
    BatchRecognitionProgress(QWidget *parent, int total_count, const QString &log_path, const QString &title,
                             std::shared_ptr<BatchCancelState> cancel);

    void request_cancel();
    // `current` clamped to 0..total; a name shows as "Processing: {name}", else a note replaces the
    // first line; the counts line follows.
    void update_progress(int current, const QString &name = {}, int saved = 0, int failed = 0,
                         const QString &note = {});

    QLabel *status_label() const { return status_; }
    QProgressBar *bar() const { return bar_; }
    QLabel *counts_label() const { return counts_; }
    QLabel *log_label() const { return log_; }
    QPushButton *stop_button() const { return stop_; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    int total_ = 0;
    std::shared_ptr<BatchCancelState> cancel_;
    QLabel *status_ = nullptr;
    QProgressBar *bar_ = nullptr;
    QLabel *counts_ = nullptr;
    QLabel *log_ = nullptr;
    QPushButton *stop_ = nullptr;
};

struct BatchProgressHandle : BatchProgress {
    QPointer<BatchRecognitionProgress> window;
};

// Opens the window over `parent` (shown, no input grab).
BatchProgressHandle _create_batch_recognition_progress(QWidget *parent, int total_count, const QString &log_path,
                                                       const QString &title = QStringLiteral("Batch Recognition"));

} // namespace eklo::book
