/*
 * Runs a visual search over the free frames and applies its confirmed matches to the mapping
 * window in one go. start() freezes the inputs, next() renders one frame and hands it to a worker,
 * and poll() collects the worker's events on a timer until the frame's row arrives, then calls
 * next() again. The number of rows is the position in the run, so each frame must add exactly one
 * row. Widgets and the mapping model are touched outside the worker only; the two sides share the
 * queue, the cancel flag and the cell cache.
 */
#include "eklo_book/editor/dgr/mapping/dgr_visual_batch_dialog.h"

#include "eklo_book/editor/dgr/mapping/dgr_mapping_window.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/var_binders.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <set>

namespace eklo::book::editor {

using dgr_workflows::Slot;

// Closing goes through close_window(), so that a run in progress is stopped before the window goes
// away.
VisualBatchDialog::VisualBatchDialog(DgrMappingDialog &window)
    : toolkit::TopWindow(&window), window_(window),
      status_(QStringLiteral("Choose all unassigned diagrams or a page range.")) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Find DGR matches — unassigned book diagrams"));
    resize(940, 550);
    set_min_size(800, 450);
    build();
    on_close_request([this] { close_window(); });
}

VisualBatchDialog::~VisualBatchDialog() {
    // The worker holds its own copies; it is told to stop and may finish its candidate first.
    if (cancel_) cancel_->store(true);
    worker_.waitForFinished();
}

void VisualBatchDialog::build() {
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *bar = new QHBoxLayout;
    all_pages_ = new QRadioButton(QStringLiteral("All unassigned diagrams"), central);
    page_range_ = new QRadioButton(QStringLiteral("Page range"), central);
    auto *choice = new QButtonGroup(central);
    choice->addButton(all_pages_);
    choice->addButton(page_range_);
    all_pages_->setChecked(true);
    // A page count of 0 still gives the valid range 1 to 1. QSpinBox clamps the window's page
    // bounds to this range when they are set below.
    const int pages = std::max(1, window_.viewer.page_count);
    first_ = new QSpinBox(central);
    last_ = new QSpinBox(central);
    for (QSpinBox *box : {first_, last_}) box->setRange(1, pages);
    first_->setValue(window_.page_bounds.first);
    last_->setValue(window_.page_bounds.second);
    start_button_ = new QPushButton(QStringLiteral("Find matches"), central);
    stop_button_ = new QPushButton(QStringLiteral("Stop"), central);
    connect(start_button_, &QPushButton::clicked, this, [this] { start(); });
    connect(stop_button_, &QPushButton::clicked, this, [this] { stop(); });
    for (QWidget *w :
         std::initializer_list<QWidget *>{all_pages_, page_range_, first_, last_, start_button_, stop_button_})
        bar->addWidget(w);
    bar->addStretch(1);
    layout->addLayout(bar);
    layout->addWidget(new QLabel(QStringLiteral("Candidates: all unassigned DGR files, across all chapters. Existing "
                                                "assignments and exclusions are protected.\nUnique matches of 90% or "
                                                "more are applied to Mapping when the run finishes. Ambiguous matches "
                                                "remain for review."),
                                 central));
    auto *status_label = new QLabel(central);
    status_label->setWordWrap(true);
    toolkit::bind(status_, status_label);
    layout->addWidget(status_label);
    table_ = new toolkit::TreeTable({{"slot", "Page / diagram", 105},
                                     {"file", "Best DGR", 240},
                                     {"score", "Similarity %", 95},
                                     {"status", "Result / reason", 400}},
                                    false, central);
    table_->set_select_mode(toolkit::SelectMode::Browse);
    table_->on_select(this, [this] { select(); });
    layout->addWidget(table_, 1);
    layout->addWidget(new QLabel(QStringLiteral("Select a result to show its page in PDF. Save mapping after "
                                                "completion; Undo sequence change restores the previous mapping."),
                                 central));
    setCentralWidget(central);
}

// Fills the members that one run reads. A throw may leave some of them already replaced, which
// does no harm because start() then returns and the next attempt fills them again.
void VisualBatchDialog::prepare_run() {
    const int pages = std::max(1, window_.viewer.page_count);
    int first = 1, last = pages;
    if (page_range_->isChecked()) {
        first = first_->value();
        last = last_->value();
    }
    if (!(1 <= first && first <= last && last <= pages))
        throw core::ValueError(QStringLiteral("Enter a valid page range"));
    dgr::CandidateFiles files;
    for (auto it = window_.files().begin(); it != window_.files().end(); ++it) {
        const auto &[chapter_number, number, path] = it.value();
        files.push_back({it.key(), dgr::CandidateFile{chapter_number, number, path}});
    }
    const dgr::MappingState &model = window_.model();
    candidates_ = dgr::unassigned_sources(model, files, window_.zero_is_base);
    const std::vector<Slot> free = dgr::unassigned_targets(model, first, last);
    if (candidates_.empty() || free.empty())
        throw core::ValueError(QStringLiteral("No unassigned diagrams or DGR candidates in this scope"));
    // Placements are fetched once per page, however many free frames the page has, and then looked
    // up by slot.
    std::map<Slot, Placement> placed;
    std::set<int> read_pages;
    for (const Slot &slot : free) {
        if (!read_pages.insert(slot.first).second) continue;
        for (const Placement &p : window_.viewer.placements(slot.first))
            if (p.position) placed.emplace(Slot{p.page, *p.position}, p);
    }
    frames_.clear();
    for (const Slot &slot : free) {
        const auto it = placed.find(slot);
        // The model still lists a frame that the viewer no longer returns. Leaving it out silently
        // would hide that the mapping is out of date, so the whole run is refused.
        if (it == placed.end()) throw core::ValueError(QStringLiteral("Book diagrams changed; reopen Mapping"));
        frames_ << it->second;
    }
    const QString source = window_.viewer.pdf_source_name ? window_.viewer.pdf_source_name() : QString();
    diameters_ = dgr::calibration_diameters(window_.viewer.book_id, source);
}

// Refuses to run after stop(), as stopped_ is never cleared; after a normal finish the same window
// can start again. Everything that can throw is in prepare_run(), before the old rows are cleared.
void VisualBatchDialog::start() {
    if (running_ || stopped_) return;
    try {
        prepare_run();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Find DGR matches"), QString::fromUtf8(e.what()));
        return;
    }
    // finish() compares the model with this copy to notice edits made while the search was
    // running.
    snapshot_ = window_.model().data();
    rows_.clear();
    cells_ = std::make_shared<dgr::CellsCache>();
    // Queue, cache and cancel flag are new for each run and held by shared_ptr, so a worker can go
    // on using its own set whatever the window does.
    queue_ = std::make_shared<core::ResultQueue<Event>>();
    table_->clear_rows();
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    running_ = true;
    start_button_->setEnabled(false);
    next();
}

// Starts the frame whose index equals the number of rows so far, or finishes when every frame has
// its row.
void VisualBatchDialog::next() {
    pending_.reset();
    if (!running_) return;
    if (rows_.size() == std::size_t(frames_.size())) {
        finish();
        return;
    }
    const Placement item = frames_.at(qsizetype(rows_.size()));
    const Slot slot{item.page, item.position.value_or(0)};
    cv::Mat crop;
    try {
        // Consecutive frames of one page reuse the rendered image; another page replaces it.
        if (rendered_page_ != item.page || page_image_.empty()) {
            if (!window_.viewer.render_page_bgr) throw core::RuntimeError(QStringLiteral("No page renderer"));
            page_image_ = window_.viewer.render_page_bgr(item.page);
            rendered_page_ = item.page;
        }
        crop = dgr::frame_crop(page_image_, item.box);
    } catch (const std::exception &e) {
        // A frame that cannot be rendered or cropped still gets a row, otherwise the run would
        // never move past it. The short timer leads to the next frame without recursion and lets
        // the window handle events in between.
        dgr::BatchRow failed;
        failed.slot = slot;
        failed.error = QString::fromUtf8(e.what());
        add(std::move(failed));
        pending_ = after(10, [this] { next(); });
        return;
    }
    const int total = int(frames_.size());
    const int count = int(candidates_.size());
    status_.set(QStringLiteral("Diagram %1 / %2: page %3, diagram %4. Checking %5 candidates…")
                    .arg(rows_.size() + 1)
                    .arg(total)
                    .arg(slot.first)
                    .arg(slot.second)
                    .arg(count));
    // The lambda captures copies and shared pointers but not this, so it never reaches into the
    // window. The copied cv::Mat keeps its pixels alive by reference count after the local crop is
    // gone.
    worker_ = QtConcurrent::run([crop, item, candidates = candidates_, diameters = diameters_, cells = cells_,
                                 cancel = cancel_, queue = queue_] {
        std::optional<dgr::BatchRow> row;
        try {
            row = dgr::compare_frame(
                crop, item, candidates, diameters, *cells, [&cancel] { return cancel->load(); },
                [&queue](int checked) {
                    queue->push(Event{checked, std::nullopt});
                });
        } catch (const std::exception &e) {
            dgr::BatchRow failed;
            failed.slot = {item.page, item.position.value_or(0)};
            failed.error = QString::fromUtf8(e.what());
            row = std::move(failed);
        }
        if (row) queue->push(Event{std::nullopt, std::move(row)});
    });
    pending_ = after(100, [this] { poll(); });
}

void VisualBatchDialog::poll() {
    pending_.reset();
    if (!running_) return;
    for (Event &event : queue_->drain()) {
        if (event.checked) {
            status_.set(QStringLiteral("Diagram %1 / %2. Candidates checked: %3 / %4.")
                            .arg(rows_.size() + 1)
                            .arg(frames_.size())
                            .arg(*event.checked)
                            .arg(candidates_.size()));
        } else if (event.row) {
            // The row is the last event of its frame. next() sets up its own timer, so returning
            // here keeps a second polling chain from starting.
            add(std::move(*event.row));
            next();
            return;
        }
    }
    pending_ = after(100, [this] { poll(); });
}

// The table id is the index in rows_. show_row() and select() depend on that, so rows_ must not be
// reordered or shortened while the table shows it.
void VisualBatchDialog::add(dgr::BatchRow row) {
    rows_.push_back(std::move(row));
    const int index = int(rows_.size()) - 1;
    table_->insert("", -1, QString::number(index), QString(), dgr::batch_row_texts(rows_.back()));
    table_->see(QString::number(index));
}

void VisualBatchDialog::show_row(int index) {
    const QString id = QString::number(index);
    const QStringList texts = dgr::batch_row_texts(rows_.at(std::size_t(index)));
    const QStringList columns{"slot", "file", "score", "status"};
    for (int c = 0; c < columns.size(); ++c) table_->set_value(id, columns[c], texts[c]);
}

// Applies all confirmed matches or none. They are first assigned to a separate state built from
// the snapshot, and the window's model is replaced only after every assign() has succeeded.
void VisualBatchDialog::finish() {
    running_ = false;
    start_button_->setEnabled(true);
    const std::map<QString, Slot> confirmed = dgr::resolve_matches(rows_);
    // A model edited during the search may have filled some of these slots or used some of these
    // files, so the results no longer fit it.
    if (window_.model().data() != snapshot_) {
        status_.set(QStringLiteral("Mapping changed during the search; no assignments applied. Run again."));
        return;
    }
    if (!confirmed.empty()) {
        dgr::MappingState updated(window_.model().targets(), snapshot_);
        try {
            for (const auto &[name, slot] : confirmed) updated.assign(name, slot);
        } catch (const std::exception &e) {
            status_.set(QString::fromUtf8(e.what()));
            return;
        }
        // The undo entry must be stored before the model is replaced and the suggestions are
        // removed, because it holds both as they were.
        window_.sequence_undo.push_back({snapshot_, window_.suggestions});
        window_.set_model(updated);
        window_.dirty = true;
        for (const auto &entry : confirmed) window_.suggestions.remove(entry.first);
        window_.clear_pdf_selection();
        window_.refresh_lists();
    }
    // resolve_matches() has changed the statuses since the rows were first inserted, so their
    // texts are written again.
    for (int i = 0; i < int(rows_.size()); ++i) show_row(i);
    // Whatever was not confirmed counts as review, including failed frames and those below 90%: 12
    // rows with 7 confirmed report 5.
    status_.set(QStringLiteral("Finished: %1 confirmed, %2 require review. Save mapping to keep confirmed assignments.")
                    .arg(confirmed.size())
                    .arg(rows_.size() - confirmed.size()));
}

// Also works during a run, for the rows added so far. The table gives ids as text, so the index is
// parsed and checked before use.
void VisualBatchDialog::select() {
    const QStringList chosen = table_->selection();
    if (chosen.isEmpty()) return;
    bool ok = false;
    const int index = chosen.first().toInt(&ok);
    if (!ok || index < 0 || index >= int(rows_.size())) return;
    const Slot slot = rows_[std::size_t(index)].slot;
    if (window_.viewer.goto_page) window_.viewer.goto_page(slot.first);
    window_.widen_to_page(slot.first);
    window_.set_page(slot.first);
    window_.set_selected_slot(slot);
    window_.show_page();
    window_.sync_book_selection();
}

// Does not wait for the worker: it sets the flag and cancels the timer, so a late row stays unread
// in the queue. finish() is not reached, which is why nothing is applied. The window stays stopped
// for good.
void VisualBatchDialog::stop() {
    if (!running_) return;
    cancel_->store(true);
    running_ = false;
    stopped_ = true;
    if (pending_) {
        toolkit::scheduler().cancel(*pending_);
        pending_.reset();
    }
    start_button_->setEnabled(false);
    status_.set(QStringLiteral("Stopped. No assignments from this run were applied. Close and reopen to start again."));
}

// stop() does nothing when no run is active, so closing after a finished run leaves its
// assignments in the mapping window.
void VisualBatchDialog::close_window() {
    stop();
    setWindowModality(Qt::NonModal);
    destroy_window();
}

} // namespace eklo::book::editor
