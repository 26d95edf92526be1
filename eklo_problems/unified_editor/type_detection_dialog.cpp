/*
 * Runs type and goal detection on a worker thread while the window stays usable. start() counts
 * the candidates, asks for consent, resets the state of the last run and launches the worker
 * through _run. The worker touches no widget: it posts events to a queue, which _poll empties
 * every 100 milliseconds on the window's thread. cancel_ carries the wish to stop to the worker,
 * and worker_done_ carries its end back. Closing during a run only cancels it, and the destructor
 * waits for the thread.
 */
#include "eklo_problems/unified_editor/type_detection_dialog.h"

#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_problems/ingest/problem_id_lists.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace eklo::problems {

namespace {

const QString DETECTION_TITLE = QStringLiteral("Automatic Type and Goal Detection");

QLabel *wrapped(const QString &text, QWidget *parent, bool grey = false) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    if (grey) label->setStyleSheet(QStringLiteral("color: gray"));
    return label;
}

} // namespace

// The ids are put through distinct_ascending before they are counted, so that a repeated id does
// not raise the number in the label: 7, 3, 7 becomes 3, 7 and reads "Selected problems (2)".
AutoTypeDetectionDialog::AutoTypeDetectionDialog(QWidget *parent, book::PostgresParams conn_params,
                                                 UnifiedProblemsSchemas schemas, const QList<qint64> &selected_ids,
                                                 std::function<void()> after_change)
    : toolkit::TopWindow(parent), conn_params_(std::move(conn_params)), schemas_(std::move(schemas)),
      selected_ids_(distinct_ascending(selected_ids)), after_change_(std::move(after_change)) {
    setWindowTitle(QStringLiteral("Automatic Problem Type and Goal Detection"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(wrapped(QStringLiteral("Optionally refine Tesuji to Semeai, then detect surrounded targets "
                                             "using the Solver position model."),
                              central));
    layout->addWidget(wrapped(QStringLiteral("Mutually vulnerable eyeless groups → Type: Semeai, Goal: Win Capturing "
                                             "Race; white target → Type: Life & Death, Goal: Kill; black target → "
                                             "Goal: Live."),
                              central));
    layout->addWidget(
        wrapped(QStringLiteral("Classifier version: %1").arg(solver::CATALOG_CLASSIFIER_VERSION), central, true));
    auto *scope = new QGroupBox(QStringLiteral("Scope"), central);
    auto *scope_layout = new QVBoxLayout(scope);
    scope_all = new QRadioButton(
        QStringLiteral("All eligible problems (assigned records require the overwrite option)"), scope);
    scope_selected = new QRadioButton(QStringLiteral("Selected problems (%1)").arg(selected_ids_.size()), scope);
    scope_all->setChecked(true);
    // An empty id list means all eligible problems in start(), so choosing this option with
    // nothing selected would widen the scope to everything.
    scope_selected->setEnabled(!selected_ids_.isEmpty());
    scope_layout->addWidget(scope_all);
    scope_layout->addWidget(scope_selected);
    layout->addWidget(scope);
    layout->addWidget(wrapped(
        QStringLiteral("Semeai detection is always enabled and compares the principal mutually vulnerable groups."),
        central, true));
    overwrite = new QCheckBox(QStringLiteral("Allow overwriting already assigned Type and Goal"), central);
    layout->addWidget(overwrite);
    layout->addWidget(
        wrapped(QStringLiteral("When disabled, specific existing classifications are preserved."), central, true));
    tesuji_fallback = new QCheckBox(
        QStringLiteral("Low-confidence fallback: classify remaining unclassified local positions as Tesuji"), central);
    layout->addWidget(tesuji_fallback);
    layout->addWidget(wrapped(
        QStringLiteral("The fallback never replaces an existing type and is disabled by default."), central, true));
    progress = new QProgressBar(central);
    // A range of 0 to 0 would make QProgressBar show its moving busy indicator; 0 to 1 at value 0
    // gives an empty bar.
    progress->setRange(0, 1);
    progress->setValue(0);
    layout->addWidget(progress);
    // The status on a line of its own: the final counts are longer than the space beside the buttons.
    status = new QLabel(QStringLiteral("Ready"), central);
    status->setWordWrap(true);
    layout->addWidget(status);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    start_button = new QPushButton(QStringLiteral("Start"), central);
    close_button = new QPushButton(QStringLiteral("Close"), central);
    bottom->addWidget(start_button);
    bottom->addWidget(close_button);
    layout->addLayout(bottom);
    connect(start_button, &QPushButton::clicked, this, [this] { start(); });
    // The same button reads Cancel during a run, and close() tells the two cases apart by
    // running_.
    connect(close_button, &QPushButton::clicked, this, [this] { close(); });
    // The window frame's close request takes the same way as the button, so it too only cancels
    // while a run is going on.
    on_close_request([this] { close(); });
    setCentralWidget(central);
    resize(620, 445);
    set_resizable(false, false);
    center_on_owner();
}

// The worker reads conn_params_, schemas_ and cancel_ through this object, so it has to end before
// they are destroyed. Cancelling first keeps the wait short; joining without it would last for the
// rest of the run.
AutoTypeDetectionDialog::~AutoTypeDetectionDialog() {
    cancel_.store(true);
    wait_worker();
}

void AutoTypeDetectionDialog::wait_worker() {
    // Joining a thread that was never started, or was joined before, throws, hence the test.
    if (worker_.joinable()) worker_.join();
}

void AutoTypeDetectionDialog::start() {
    if (running_) return;
    // An empty list stands for all eligible problems.
    const QList<qint64> ids = scope_selected->isChecked() ? selected_ids_ : QList<qint64>();
    const bool overwrite_assigned = overwrite->isChecked();
    int total = 0;
    try {
        // The count uses a repository of its own, closed on success and on failure alike, so no
        // connection is held open while the user reads the question.
        UnifiedProblemsRepository counting(conn_params_, schemas_);
        try {
            total = counting.count_auto_type_candidates(ids, overwrite_assigned);
        } catch (...) {
            // Closes before passing the error on to the outer handler, which shows it and leaves
            // the window idle.
            counting.close();
            throw;
        }
        counting.close();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Automatic Type Detection"), QString::fromUtf8(e.what()));
        return;
    }
    if (total == 0) {
        toolkit::dialogs().show_info(this, DETECTION_TITLE, QStringLiteral("No eligible problems found."));
        return;
    }
    // Nothing has been changed up to here, so declining leaves the window ready for another start.
    if (!toolkit::dialogs().ask_yes_no(this, DETECTION_TITLE, detection_confirmation_text(total, overwrite_assigned)))
        return;
    // The bar counts problems: with a total of 250 and 100 processed it stands at 40 percent.
    progress->setRange(0, total);
    progress->setValue(0);
    start_button->setEnabled(false);
    close_button->setText(QStringLiteral("Cancel"));
    // A cancelled run leaves this flag set, and the next worker would take it as an order to stop.
    cancel_.store(false);
    // The last thread may have ended without being joined, and assigning over a joinable
    // std::thread terminates the program.
    wait_worker();
    running_ = true;
    // Has to be cleared before the worker starts. Left from the last run, it would make _poll end
    // this run early; cleared later, it could wipe out the new worker's own mark.
    worker_done_.store(false);
    // The fields are given by position and the last two are both bool, so swapping them would
    // compile and silently exchange the fallback and the overwrite option.
    _run({ids, total, tesuji_fallback->isChecked(), overwrite_assigned});
    toolkit::scheduler().after(this, 100, [this] { _poll(); });
}

void AutoTypeDetectionDialog::_run(DetectionRunOptions options) {
    // The options are copied into the thread because the caller's temporary is gone while it runs.
    // Setting worker_done_ is the last act, after the final event is posted, and _poll depends on
    // that order.
    worker_ = std::thread([this, options, events = events_, classify = classify_] {
        run_type_detection(conn_params_, schemas_, options, cancel_, *events, classify);
        worker_done_.store(true);
    });
}

// Returns the window to idle but does not join the thread; the next start() or the destructor does
// that.
void AutoTypeDetectionDialog::finish_run() {
    running_ = false;
    start_button->setEnabled(true);
    close_button->setText(QStringLiteral("Close"));
}

void AutoTypeDetectionDialog::_poll() {
    const bool ended = worker_done_.load(); // read first: an event posted before the end is then in the queue
    // Taking the events empties the queue, so none is handled twice. Several progress events from
    // one interval are shown in turn and the last one remains visible.
    for (const DetectionEvent &e : events_->take_all()) {
        switch (e.kind) {
        case DetectionEvent::Kind::Progress:
            progress->setValue(e.counts.processed);
            status->setText(detection_progress_text(e.counts));
            break;
        // Also reached when a run was cancelled, with the wording chosen by e.cancelled. Returning
        // without a new timer is what ends the polling.
        case DetectionEvent::Kind::Done:
            progress->setValue(e.counts.processed);
            status->setText(detection_done_text(e.counts, e.cancelled));
            // The window is idle again before the callback runs, so code called from there finds
            // no run in progress. The callback runs after a cancelled run too, but not after an
            // error.
            finish_run();
            if (after_change_) after_change_();
            return;
        case DetectionEvent::Kind::Error:
            // The state is reset before the box opens, so the buttons already read Start and Close
            // while the message is shown.
            finish_run();
            toolkit::dialogs().show_error(this, QStringLiteral("Automatic Type Detection"), e.message);
            return;
        }
    }
    // The worker posts its last event before it ends, and `ended` was read before the queue: a
    // worker that had ended left nothing behind.
    if (!ended) toolkit::scheduler().after(this, 100, [this] { _poll(); });
    else finish_run();
}

void AutoTypeDetectionDialog::close() {
    if (running_) {
        // The window stays open: the worker notices the flag, _poll handles its last event, and a
        // second close then destroys the window.
        cancel_.store(true);
        status->setText(QStringLiteral("Cancelling after the current batch…"));
        return;
    }
    destroy_window();
}

} // namespace eklo::problems
