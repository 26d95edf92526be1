/*
 * Compares the free frames with the candidate files in a chain of timer steps on the window's
 * thread, with one detached worker per frame. The step for a frame renders and crops its page and
 * starts the worker; a poll every 50 ms collects the finished row and then schedules the next
 * frame, until none is left and the rows become proposals. Worker and window share only a Pending
 * record and the closed flag, both held by shared pointers, so a worker may outlive the window.
 * Applying writes the proposals through the owner and then closes the window.
 */
#include "eklo_book/editor/dgr/workflow/dgr_structure_visual_window.h"

#include "eklo_core/errors.h"
#include "eklo_core/toolkit/scheduler.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <mutex>
#include <thread>

namespace eklo::book::editor::dgr_workflows {

// Hand-over of one frame's result: row is complete once done is set, and both are written under
// the mutex. The worker and the poll timer each hold a shared pointer to it, so it lasts until the
// later of the two lets go.
struct SectionVisualSearchWindow::Pending {
    std::mutex mutex;
    bool done = false;
    SectionRow row;
};

SectionVisualSearchWindow::SectionVisualSearchWindow(DgrWorkflowHost &owner, VisualCheckSources sources,
                                                     SectionSearch search)
    : toolkit::TopWindow(owner.window()), owner_(owner), sources_(std::move(sources)), search_(std::move(search)) {
    setWindowTitle(QStringLiteral("Visual proposals for section rules"));
    resize(880, 560);
    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    table_ = new toolkit::TreeTable(
        {{"frame", "PDF frame", 120}, {"dgr", "DGR", 260}, {"score", "Match %", 90}, {"result", "Result", 360}}, false,
        body);
    layout->addWidget(table_, 1);
    status_ = new QLabel(QString::fromUtf8("Comparing diagrams\u2026"));
    status_->setWordWrap(true);
    layout->addWidget(status_);
    auto *buttons = new QHBoxLayout;
    apply_ = new QPushButton(QStringLiteral("Apply confirmed proposals"));
    apply_->setEnabled(false);
    auto *cancel = new QPushButton(QStringLiteral("Cancel / close"));
    buttons->addWidget(apply_);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    setCentralWidget(body);
    connect(apply_, &QPushButton::clicked, this, [this] { owner_.guard([this] { apply(); }); });
    connect(cancel, &QPushButton::clicked, this, [this] { close_window(); });
    // Captures the shared flag instead of this. However the window is closed, the worker sees the
    // flag before its next candidate.
    connect(this, &toolkit::TopWindow::closed, this, [closed = closed_] { *closed = true; });

    // One page range covering all the frames, with 0 for no page seen yet: frames on pages 12, 7
    // and 30 give first 7 and last 30.
    int first = 0, last = 0;
    for (const BookTarget &t : search_.frames) {
        first = first == 0 ? t.page : std::min(first, t.page);
        last = std::max(last, t.page);
    }
    if (!sources_.placements) throw core::RuntimeError(QStringLiteral("The book's placements are not available."));
    // A placement without a position cannot match a frame and is left out; a frame not found here
    // becomes an error row in next.
    for (const Placement &p : sources_.placements(first, last))
        if (p.position) items_[{p.page, *p.position}] = p;
    diameters_ = sources_.diameters ? sources_.diameters() : std::vector<double>{};
    // The first step waits for the timer, so the constructor returns and the window can be shown
    // before a page is rendered.
    job_ = toolkit::scheduler().after(this, 1, [this] { next(0); });
}

SectionVisualSearchWindow::~SectionVisualSearchWindow() { *closed_ = true; }

// Rendering and cropping stay on the window's thread; just the comparisons go to the worker. A
// failure before the worker starts is put into the row with done already set, so poll takes it
// like a normal result and the search continues with the next frame.
void SectionVisualSearchWindow::next(int index) {
    job_ = 0;
    if (*closed_) return;
    if (index >= search_.frames.size()) return finish();
    const BookTarget &t = search_.frames[index];
    const Frame slot{t.page, t.position};
    status_->setText(QStringLiteral("Comparing frame %1/%2: p%3 #%4")
                         .arg(index + 1)
                         .arg(search_.frames.size())
                         .arg(t.page)
                         .arg(t.position));
    auto pending = std::make_shared<Pending>();
    pending->row.slot = slot;
    try {
        const auto found = items_.find(slot);
        if (found == items_.end()) throw core::ValueError(QStringLiteral("(slot, %1, %2)").arg(t.page).arg(t.position));
        for (const auto &v : found->second.box)
            if (!v) throw core::ValueError(QStringLiteral("No diagram rectangle"));
        if (!sources_.render_page) throw core::RuntimeError(QStringLiteral("The book's PDF is not open."));
        const cv::Mat crop = frame_crop(sources_.render_page(t.page), found->second); // the page anew each frame
        // The worker owns copies and watches the closed flag between candidates.
        std::thread([pending, closed = closed_, compare = sources_.compare, crop, item = found->second,
                     candidates = search_.candidates, diameters = diameters_] {
            // Scores are gathered in a local row, so the mutex is held for the hand-over alone and
            // poll never waits for a comparison.
            SectionRow row = pending->row;
            QStringList failures;
            for (const auto &[name, path] : candidates) {
                // Leaving without setting done is enough here, because poll tests the closed flag
                // first and stops asking.
                if (*closed) return;
                try {
                    row.scores.push_back({name, compare(crop, item, path, diameters).score});
                } catch (const std::exception &e) {
                    // A candidate that fails is noted and skipped while the others are still
                    // scored, so a row can carry both scores and an error.
                    failures << name + QStringLiteral(": ") + QString::fromUtf8(e.what());
                }
            }
            row.error = failures.join(QStringLiteral("; "));
            std::lock_guard lock(pending->mutex);
            pending->row = row;
            pending->done = true;
        }).detach();
    } catch (const std::exception &e) {
        std::lock_guard lock(pending->mutex);
        pending->row.error = QString::fromUtf8(e.what());
        pending->done = true;
    }
    poll(pending);
}

void SectionVisualSearchWindow::poll(const std::shared_ptr<Pending> &pending) {
    job_ = 0;
    if (*closed_) return;
    {
        std::lock_guard lock(pending->mutex);
        if (!pending->done) {
            job_ = toolkit::scheduler().after(this, 50, [this, pending] { poll(pending); });
            return;
        }
        rows_.push_back(pending->row);
    }
    // Each finished frame adds exactly one row, so the row count is the index of the next frame:
    // after frame 0 it is 1.
    const int following = int(rows_.size());
    job_ = toolkit::scheduler().after(this, 1, [this, following] { next(following); });
}

void SectionVisualSearchWindow::finish() {
    // Writes the status into the rows as well, so it has to run before the table is filled from
    // them.
    proposals_ = resolve_section_rows(rows_);
    table_->clear_rows();
    int i = 0;
    for (const SectionRow &row : rows_) {
        // A row without scores shows a dash and 0; otherwise the score is rounded to one decimal,
        // 93.46 to 93.5.
        const auto best = best_score(row);
        table_->insert("", -1, QString::number(i++), QString(),
                       {QStringLiteral("(%1, %2)").arg(row.slot.first).arg(row.slot.second),
                        best ? best->name : QString::fromUtf8("\u2014"),
                        QString::number(best ? std::round(best->score * 10) / 10 : 0.0), row.status});
    }
    status_->setText(QStringLiteral("%1 unique matches at 90%+. Ambiguous matches remain for manual review.")
                         .arg(proposals_.size()));
    apply_->setEnabled(!proposals_.empty());
}

void SectionVisualSearchWindow::apply() {
    // Throws when the mapping or a source file has changed since the search. All writes to the
    // owner come after it, so a refusal leaves the owner as it was and the window open.
    const AppliedSearch applied = apply_section_proposals(search_, proposals_, rows_, owner_.mapping(),
                                                          owner_.sources(), owner_.active_settings());
    owner_.mapping() = applied.mapping;
    owner_.sources() = applied.sources;
    for (auto it = applied.results.begin(); it != applied.results.end(); ++it)
        owner_.visual_result_map().insert(it.key(), it.value());
    owner_.set_active_settings(applied.settings);
    owner_.plan().reset();
    owner_.save_settings();
    owner_.refresh();
    const int n = int(proposals_.size());
    // close_window gives up this window, so the count and the owner are taken into locals for the
    // message that follows.
    DgrWorkflowHost &owner = owner_;
    close_window();
    owner.status().set(QStringLiteral("Applied %1 visual assignments. Review/import to update the book.").arg(n));
}

void SectionVisualSearchWindow::close_window() {
    *closed_ = true;
    // job_ is 0 when no step is waiting; next and poll reset it on entry, so an expired timer is
    // not cancelled.
    if (job_) toolkit::scheduler().cancel(job_);
    job_ = 0;
    destroy_window();
}

SectionVisualSearchWindow *open_visual_search(DgrWorkflowHost &owner, const VisualCheckSources &sources,
                                              const std::optional<QList<BookTarget>> &targets,
                                              const QString &search_folder, bool restart) {
    SectionSearchInput input;
    input.frames = targets ? *targets : owner.targets();
    input.search_folder = search_folder;
    input.restart = restart;
    input.mapping = owner.mapping();
    input.sources = owner.sources();
    input.settings = owner.active_settings();
    // The search works on copies of the owner's state, and apply compares them with the state at
    // that time. A refusal of the preparation is thrown before a window exists.
    auto *window = new SectionVisualSearchWindow(owner, sources, prepare_section_search(input));
    window->show();
    return window;
}

} // namespace eklo::book::editor::dgr_workflows
