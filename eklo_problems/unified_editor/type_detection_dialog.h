#pragma once
// "Detect Problem Type and Goal…": classifies problems in the background and writes the detected
// type, goal, tags and an account of the detection, conservatively unless overwriting is allowed.
// The worker has its own repository and solver; it reports through a queue that the window drains
// every 100 ms. Closing during a run only cancels (after the current candidate, the batch kept).
#include "eklo_core/toolkit/top_window.h"
#include "eklo_problems/unified_editor/type_detection_run.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace eklo::problems {

class AutoTypeDetectionDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    AutoTypeDetectionDialog(QWidget *parent, book::PostgresParams conn_params, UnifiedProblemsSchemas schemas,
                            const QList<qint64> &selected_ids, std::function<void()> after_change = {});
    ~AutoTypeDetectionDialog() override;

    void start();
    void close();

    // Another classifier for every run (tests); the catalogue classifier otherwise.
    void set_classifier(CandidateClassifier classify) { classify_ = std::move(classify); }
    bool running() const { return running_; }
    // Waits until the worker has ended (its last event is then in the queue).
    void wait_worker();

    QRadioButton *scope_all = nullptr, *scope_selected = nullptr;
    QCheckBox *overwrite = nullptr, *tesuji_fallback = nullptr;
    QProgressBar *progress = nullptr;
    QLabel *status = nullptr;
    QPushButton *start_button = nullptr, *close_button = nullptr;

private:
    // Takes every waiting event; polls again in 100 ms while the run goes on.
    void _poll();
    void _run(DetectionRunOptions options);
    void finish_run();

    book::PostgresParams conn_params_;
    UnifiedProblemsSchemas schemas_;
    QList<qint64> selected_ids_;
    std::function<void()> after_change_;
    CandidateClassifier classify_;
    std::shared_ptr<DetectionEvents> events_ = std::make_shared<DetectionEvents>();
    std::atomic<bool> cancel_{false};
    std::atomic<bool> worker_done_{true};
    std::thread worker_;
    bool running_ = false;
};

} // namespace eklo::problems
