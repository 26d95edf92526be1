/*
 * Scores a handful of file and frame pairs in the background, works out from the scores which of
 * two shifts explains a broken sequence, and applies that shift on request. The constructor queues
 * the pairs and loads the placements; then next() starts a worker for one pair and poll() waits
 * for its result and schedules the following pair, until finish() fills the table and enables
 * Apply. At most one timer is pending at a time, held in job_, and stopped_ makes a late callback
 * return without work. apply() depends on the proposal left by finish() and rolls files, settings
 * and assignments back together if saving fails.
 */
#include "eklo_book/editor/dgr/workflow/dgr_sequence_repair_dialog.h"

#include "eklo_book/editor/dgr/mapping/dgr_auto_sequence_dialog.h"
#include "eklo_book/editor/dgr/mapping/dgr_visual_match_dialog.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/scheduler.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <mutex>
#include <thread>

namespace eklo::book::editor::dgr_workflows {
namespace {
// A frame without both keys, or no frame at all, is shown as a dash. Page 12 and position 3 give
// "p12 / #3".
QString frame_text(const QVariant &entry) {
    const QVariantMap m = entry.toMap();
    if (!entry.isValid() || !m.contains("page") || !m.contains("position")) return QString::fromUtf8("\u2014");
    return QStringLiteral("p%1 / #%2").arg(m.value("page").toInt()).arg(m.value("position").toInt());
}

// A pair that could not be scored is listed as "error" in its place, so the list keeps one entry
// per pair: 91.26 and an empty score give "91.3%, error".
QString score_list(const std::vector<std::optional<double>> &scores) {
    QStringList out;
    for (const auto &s : scores) out << (s ? QString::number(*s, 'f', 1) + QLatin1Char('%') : QStringLiteral("error"));
    return out.join(QStringLiteral(", "));
}
} // namespace

// The result slot of one job, shared by the window and its worker thread. Shared ownership lets a
// worker finish and write here after the window has gone. The mutex guards done and score; index
// is set before the thread starts and does not change afterwards.
struct SequenceRepairDialog::Pending {
    std::mutex mutex;
    bool done = false;
    std::optional<double> score;
    int index = 0;
};

// Builds the window and the job list but scores nothing yet. The sources, context and run are
// moved into members, so the code below must read context_ and run_ rather than the parameters.
SequenceRepairDialog::SequenceRepairDialog(DgrWorkflowHost &owner, VisualCheckSources sources,
                                           dgr::RepairContext context, const dgr::ConfirmationPairs &pairs, QString run)
    : toolkit::TopWindow(owner.window()), owner_(owner), sources_(std::move(sources)), context_(std::move(context)),
      run_(std::move(run)) {
    setWindowTitle(QString::fromUtf8("Repair DGR sequence \u2014 one shift"));
    resize(1000, 620);
    setWindowModality(Qt::WindowModal);
    // All "extra" pairs come before the "missing" ones, and each group keeps its given order. The
    // score lists are filled in this same order.
    for (const auto &[path, frame] : pairs.extra) jobs_.append({QStringLiteral("extra"), path, frame});
    for (const auto &[path, frame] : pairs.missing) jobs_.append({QStringLiteral("missing"), path, frame});

    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->addWidget(new QLabel(QStringLiteral("First poor match: %1\nBackup: %2\nFiles and assignments change only "
                                                "after Apply. Book import is separate.")
                                     .arg(context_.first, run_)));
    status_ = new QLabel(QString::fromUtf8("Checking two alternatives\u2026"));
    status_->setWordWrap(true);
    layout->addWidget(status_);
    table_ = new toolkit::TreeTable({{"dgr", "DGR", 280},
                                     {"old", "Old PDF frame", 110},
                                     {"new", "New PDF frame", 110},
                                     {"score", "Match %", 100},
                                     {"action", "Action", 230}},
                                    false, body);
    layout->addWidget(table_, 1);
    auto *buttons = new QHBoxLayout;
    apply_ = new QPushButton(QStringLiteral("Apply proposed repair"));
    // Stays disabled until finish() has a proposal to apply.
    apply_->setEnabled(false);
    auto *cancel = new QPushButton(QStringLiteral("Cancel / close"));
    auto *match = new QPushButton(QString::fromUtf8("DGR Visual Match\u2026"));
    for (QPushButton *b : {apply_, cancel, match}) buttons->addWidget(b);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    setCentralWidget(body);
    connect(apply_, &QPushButton::clicked, this, [this] { apply(); });
    connect(cancel, &QPushButton::clicked, this, [this] { close_window(); });
    connect(match, &QPushButton::clicked, this, [this] { visual_match(); });
    // Closing by the window frame takes the same path as the button, so the pending timer is
    // cancelled there too.
    on_close_request([this] { close_window(); });

    try {
        // Finds the page span of all jobs, so that placements are requested once. Zero in first
        // means "no page yet": frames on pages 12, 11 and 14 give first 12, then 11, then 11, and
        // last 14.
        int first = 0, last = 0;
        for (const Job &j : jobs_) {
            first = first == 0 ? j.frame.page : std::min(first, j.frame.page);
            last = std::max(last, j.frame.page);
        }
        if (!sources_.placements) throw core::RuntimeError(QStringLiteral("The book's placements are not available."));
        // Placements without a position cannot be matched to a job's frame and are not kept.
        for (const Placement &p : sources_.placements(first, last))
            if (p.position) items_[{p.page, *p.position}] = p;
        diameters_ = sources_.diameters ? sources_.diameters() : std::vector<double>{};
    } catch (const std::exception &e) {
        // The window stays open with the reason shown. No timer is started, so Apply remains
        // disabled.
        status_->setText(QStringLiteral("Cannot check: ") + QString::fromUtf8(e.what()));
        return;
    }
    // The first pair is started from the scheduler, so the constructor returns before any
    // rendering or scoring.
    job_ = toolkit::scheduler().after(this, 1, [this] { next(0); });
}

// The kind is part of the key because one file can be scored under both explanations. A key looks
// like "extra", "a.dgr" and "12:3", separated by line breaks. finish() must build it from the same
// parts to find a score.
QString SequenceRepairDialog::detail_key(const QString &kind, const QString &name, std::pair<int, int> slot) const {
    return QStringLiteral("%1\n%2\n%3:%4").arg(kind, name).arg(slot.first).arg(slot.second);
}

// Cuts the frame's diagram out of its page image. It throws when the placement, its rectangle or
// the page is not available; next() turns such an exception into an empty score, so one bad pair
// does not stop the check.
cv::Mat SequenceRepairDialog::crop_of(const Job &job) {
    const auto found = items_.find({job.frame.page, job.frame.position});
    if (found == items_.end())
        throw core::ValueError(QStringLiteral("(slot, %1, %2)").arg(job.frame.page).arg(job.frame.position));
    for (const auto &v : found->second.box)
        if (!v) throw core::ValueError(QStringLiteral("No diagram rectangle"));
    // Consecutive jobs on one page reuse the rendered image. The empty test matters after a failed
    // render: page_ may still name the earlier page, but the cleared image forces a new render.
    if (page_ != job.frame.page || page_image_.empty()) {
        page_image_ = cv::Mat(); // one page held at a time
        if (!sources_.render_page) throw core::RuntimeError(QStringLiteral("The book's PDF is not open."));
        page_image_ = sources_.render_page(job.frame.page);
        page_ = job.frame.page;
    }
    try {
        return frame_crop(page_image_, found->second);
    } catch (const core::ValueError &) {
        throw core::ValueError(QStringLiteral("Empty diagram rectangle"));
    }
}

// Entered from the timer, whose id is therefore spent and cleared first. An index past the last
// job, including 0 for an empty list, goes straight to finish().
void SequenceRepairDialog::next(int index) {
    job_ = 0;
    if (stopped_) return;
    if (index >= jobs_.size()) return finish();
    const Job &job = jobs_[index];
    const QString name = QFileInfo(job.path).fileName();
    status_->setText(QString::fromUtf8("Checking %1 / %2 \u2014 %3: %4 \u2192 p%5 / #%6")
                         .arg(index + 1)
                         .arg(jobs_.size())
                         .arg(job.kind, name)
                         .arg(job.frame.page)
                         .arg(job.frame.position));
    // Each job gets its own slot, so a worker can only write the result of its own pair.
    auto pending = std::make_shared<Pending>();
    pending->index = index;
    try {
        // The page is rendered and cropped here, before the thread starts; only the comparison
        // runs on the worker. crop_of() has already found this placement, so the at() below finds
        // it too.
        const cv::Mat crop = crop_of(job);
        // The worker owns copies of what it needs and never reaches back into the window.
        std::thread([pending, compare = sources_.compare, crop, item = items_.at({job.frame.page, job.frame.position}),
                     path = job.path, diameters = diameters_] {
            // An exception that left the thread function would end the whole program, so a failed
            // comparison is reported as an empty score instead.
            std::optional<double> score;
            try {
                score = compare(crop, item, path, diameters).score;
            } catch (const std::exception &) {
            }
            std::lock_guard lock(pending->mutex);
            pending->score = score;
            pending->done = true;
        }).detach();
    } catch (const std::exception &) {
        std::lock_guard lock(pending->mutex);
        pending->done = true; // a failed pair counts as an empty score
    }
    // If the crop failed, done is already set and this call records the empty score at once.
    poll(pending);
}

// Takes the result if it is ready, otherwise looks again later, so the window stays responsive
// during a slow comparison.
void SequenceRepairDialog::poll(const std::shared_ptr<Pending> &pending) {
    job_ = 0;
    if (stopped_) return;
    std::optional<double> score;
    {
        std::lock_guard lock(pending->mutex);
        if (!pending->done) {
            // The callback holds its own reference to the slot, which keeps it alive between
            // polls.
            job_ = toolkit::scheduler().after(this, 40, [this, pending] { poll(pending); });
            return;
        }
        score = pending->score;
    }
    // Jobs run strictly one after another, so scores arrive in job order. An empty score is stored
    // as well, which keeps each list aligned with its pairs.
    const Job &job = jobs_[pending->index];
    (job.kind == QLatin1String("extra") ? scores_.extra : scores_.missing).push_back(score);
    details_.insert(detail_key(job.kind, QFileInfo(job.path).fileName(), {job.frame.page, job.frame.position}), score);
    const int following = pending->index + 1;
    // The next pair is started through the scheduler rather than by a direct call, so calls do not
    // nest from job to job and the window can handle events in between.
    job_ = toolkit::scheduler().after(this, 1, [this, following] { next(following); });
}

// Turns the collected scores into a proposal. When neither shift stands out, change_ stays empty
// and Apply stays disabled, and the user is pointed to the visual match.
void SequenceRepairDialog::finish() {
    const QString summary = QStringLiteral("extra: %1; missing: %2")
                                .arg(score_list(scores_.extra), score_list(scores_.missing));
    const std::optional<QString> kind = dgr::choose_repair(scores_);
    table_->clear_rows();
    if (!kind) {
        status_->setText(QStringLiteral("No unique confirmed shift. Open DGR Visual Match. ") + summary);
        apply_->setEnabled(false);
        return;
    }
    change_ = dgr::proposal(context_, *kind);
    status_->setText((*kind == QLatin1String("extra")
                          ? QStringLiteral("Extra DGR: shift remaining files left. ")
                          : QStringLiteral("Missing DGR: leave the first PDF frame empty and shift files right. ")) +
                     summary +
                     QStringLiteral(" Only the three confirming pairs were rechecked; check the remaining sequence "
                                    "after applying."));
    int row = 0;
    for (const dgr::RepairRow &r : change_->rows) {
        // Only a row whose new frame was scored for the chosen kind gets a number. The other rows,
        // and a pair whose comparison failed, read "Not checked".
        QString score = QStringLiteral("Not checked");
        const QVariantMap after = r.after.toMap();
        if (r.after.isValid() && after.contains("page")) {
            const auto found = details_.constFind(
                detail_key(*kind, r.name, {after.value("page").toInt(), after.value("position").toInt()}));
            if (found != details_.constEnd() && *found) score = QString::number(**found, 'f', 1);
        }
        table_->insert("", -1, QString::number(row++), QString(),
                       {r.name, frame_text(r.before), frame_text(r.after), score, r.action});
    }
    apply_->setEnabled(true);
}

// Applies the proposal: files first, then assignments and settings. Either all of it takes effect
// or the catch block puts the earlier state back and the error is shown.
void SequenceRepairDialog::apply() {
    if (!change_) return;
    try {
        // 1.
        const WorkflowSettings kept_settings = owner_.active_settings();
        // Settings and assignments are copied before any file is touched, because the rollback
        // below needs both as they were.
        const SourceMapping kept_mapping = owner_.mapping();
        const QString folder = owner_.values().value(QStringLiteral("folder"));
        // 2.
        dgr::apply_files(folder, run_, *change_, owner_.mapping());
        // 3.
        try {
            // The files have already been changed at this point, so a failure from here on must
            // undo them as well.
            owner_.mapping() = change_->mapping;
            WorkflowSettings record = owner_.active_settings();
            record.insert("saved_sequence", true);
            record.insert("authoritative_map", true);
            // undo_sequence_repair() reads this run to find the backup; without it the repair
            // could not be undone from the workflow window.
            record.insert("sequence_undo", run_);
            record.insert("saved_sequence_folder", folder);
            owner_.set_active_settings(record);
            // A save that reports failure by its return value is turned into an exception, so that
            // it takes the same rollback path as one that throws.
            if (!owner_.save_settings())
                throw core::RuntimeError(QStringLiteral("The workflow settings were not saved."));
        } catch (...) {
            // Files go back first, then settings and assignments. The rethrow hands the error to
            // the outer handler, which shows it and leaves this window open.
            dgr::undo_files(folder, run_, change_->mapping);
            owner_.set_active_settings(kept_settings);
            owner_.mapping() = kept_mapping;
            throw;
        }
    } catch (const core::Error &e) {
        toolkit::dialogs().show_message(owner_.window(), toolkit::MessageKind::Error, QStringLiteral("Sequence repair"),
                                        e.message());
        return;
    }
    // 4.
    DgrWorkflowHost &owner = owner_;
    // The owner was taken into a local reference beforehand, since closing destroys this window;
    // nothing below uses its members. The repair is already saved, so an error from the analysis
    // is only shown and does not undo it.
    close_window();
    try {
        owner.analyze(true);
        owner.status().set(QStringLiteral("Saved sequence applied. Analyze will preserve gaps. Check assigned "
                                          "diagrams again before importing."));
    } catch (const core::Error &e) {
        toolkit::dialogs().show_message(owner.window(), toolkit::MessageKind::Error, QStringLiteral("Sequence repair"),
                                        e.message());
    }
}

// Replaces this window with the visual match window, starting at the first frame of the repair.
void SequenceRepairDialog::visual_match() {
    QStringList candidates;
    // The first two files of the tail lead the list, followed by the review candidates. A path
    // already present is skipped, so each appears once. A shorter tail simply gives fewer.
    for (const QString &path : context_.tail.mid(0, 2))
        if (!candidates.contains(path)) candidates << path;
    for (const QString &path : review_candidates(owner_.sources(), owner_.mapping(), owner_.visual_result_map()))
        if (!candidates.contains(path)) candidates << path;
    AutoSequenceViewer viewer;
    if (fill_visual_match_viewer) fill_visual_match_viewer(viewer);
    DgrWorkflowHost &owner = owner_;
    VisualMatchArgs args;
    // Without frames the page and position keep their defaults.
    if (!context_.frames.empty()) {
        args.page = context_.frames.front().page;
        args.position = context_.frames.front().position;
    }
    args.candidate_paths = candidates;
    // Everything needed from the members has been copied by now. The window closes even when the
    // check below then finds no open PDF.
    close_window();
    if (!viewer.match.render_page_bgr) {
        toolkit::dialogs().show_message(owner.window(), toolkit::MessageKind::Error, QStringLiteral("Sequence repair"),
                                        QStringLiteral("Open the book's PDF first."));
        return;
    }
    (new DgrVisualMatchDialog(viewer.match, args, owner.window()))->show();
}

// The flag is set first so that next() and poll() do nothing from now on. A running worker is not
// interrupted; it finishes into its own slot and the result is dropped.
void SequenceRepairDialog::close_window() {
    stopped_ = true;
    if (job_) toolkit::scheduler().cancel(job_);
    job_ = 0;
    destroy_window();
}

} // namespace eklo::book::editor::dgr_workflows
