/*
 * Drives the window that walks PDF frames and links diagram files to them, in two modes: a repair
 * that begins by itself, and auto-linking that waits for Start and a chosen file range. Control
 * runs from load_sequence() through resume() to one timer that calls next_frame(), while the
 * sequence object in run_ holds the cursor, links, gaps and history. Button and checkbox handlers
 * run inside guard(), which turns an exception into a pause and an error message. pause() is the
 * common brake: it raises the generation number and drops the timer. apply() hands the finished
 * working copy to the workflow owner, or puts the owner's previous state back when a step fails.
 */
#include "eklo_book/editor/dgr/mapping/dgr_auto_sequence_dialog.h"

#include "eklo_book/editor/dgr/mapping/dgr_batch_compare.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace eklo::book::editor {

namespace {

const QString CONTEXT_CHANGED = QStringLiteral(
    "Active book or workflow changed. Return to the original book and workflow before continuing.");
const QString RANGE_REQUEST = QStringLiteral("Choose a file range, selected files, or All to start the search.");
const QString PAUSED_COLOUR = QStringLiteral("#b03020");

// A missing key and a value of another JSON type both give the fallback, so a stored 1 or "true"
// does not count as true.
bool saved_flag(const QJsonObject &record, const char *key, bool fallback) {
    const QJsonValue v = record.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : fallback;
}

// Pairs or single values saved in PDF points, in crop pixels (times 3), at most 3.
dgr::GridSteps saved_steps(const QJsonObject &record) {
    dgr::GridSteps out;
    for (const QJsonValue &v : record.value(QLatin1String("manual_grid_steps_pdf")).toArray()) {
        const QJsonArray pair = v.toArray();
        // An entry that is not an array of exactly two numbers is passed over without ending the
        // loop. For example [[7, 8], [0, 4], [6]] yields the single step (21, 24): the second
        // entry has a zero and the third has one number.
        if (pair.size() != 2 || !pair[0].isDouble() || !pair[1].isDouble()) continue;
        const double a = pair[0].toDouble(), b = pair[1].toDouble();
        if (!(std::isfinite(a) && std::isfinite(b) && a > 0 && b > 0)) continue;
        out.emplace_back(a * 3.0, b * 3.0);
        if (out.size() == 3) break;
    }
    return out;
}

} // namespace

// The order matters here: flags are read first because build() copies them into the checkboxes,
// and the sequence is loaded last because load_sequence() writes to widgets that build() creates.
// Without a sequence the window stays idle with an empty run_, and start() has to obtain one.
AutoSequenceDialog::AutoSequenceDialog(dgr_workflows::DgrWorkflowHost &owner, AutoSequenceViewer viewer,
                                       std::optional<dgr::WorkingSequence> sequence, bool auto_link_mode,
                                       AutoLinkRun auto_link_run)
    : toolkit::TopWindow(owner.window()), auto_link(auto_link_mode), owner_(owner), viewer_(std::move(viewer)),
      auto_link_run_(std::move(auto_link_run)) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The book and workflow are fixed at opening. require_context() compares against these two
    // values later, so an action cannot carry this run's links over to a different workflow.
    context_book_ = viewer_.match.book_id;
    context_workflow_ = owner_.active();
    // Repair mode counts as started from the beginning, so resume() works at once. Auto-link mode
    // starts paused, and resume() ignores calls until start() has set started_.
    started_ = !auto_link;
    paused = auto_link;
    const QJsonObject record = settings_record();
    include_done_option = saved_flag(record, "include_done", false);
    neighbor_search = saved_flag(record, "neighbor_search", true);
    fast_prefilter = saved_flag(record, "fast_prefilter", true);
    // The stored gap choice counts only in records that also hold fast_prefilter; start() writes
    // the two together. For a record without that key the default follows the mode: on for
    // auto-link, off for repair.
    manual_on_gap = record.contains(QLatin1String("fast_prefilter")) ? saved_flag(record, "manual_on_gap", true)
                                                                     : auto_link;
    confirm_below_85 = saved_flag(record, "confirm_below_85", false);
    expand_hint = saved_flag(record, "expand_hint", true);
    keep_hint = saved_flag(record, "keep_hint", true);
    notify_expansion = saved_flag(record, "notify_expansion", false);
    // A restarted run walks frames whose files may already be linked, so Done files are included
    // whatever the settings say. This changes the field alone, before the checkbox exists; the
    // saved record is not touched here.
    if (sequence && sequence->context.restart) include_done_option = true;
    steps = saved_steps(record);

    if (auto_link) {
        setWindowTitle(QStringLiteral("Auto-link DGR diagrams"));
        resize(1100, 850);
    } else {
        setWindowTitle(QStringLiteral("Automatic DGR sequence repair"));
        resize(1050, 650);
    }
    build(!sequence.has_value());
    on_close_request([this] { close_window(); });
    if (!sequence) {
        set_status(QStringLiteral("Choose settings and click Start to begin."));
        return;
    }
    load_sequence(std::move(*sequence));
    // Repair begins as soon as the event loop runs. Auto-link does not schedule anything here,
    // because the user still has to press Start and choose a range.
    if (!auto_link) schedule_next_frame(1);
}

// The generation is raised before the wait, and the wait blocks until the background work has
// finished. Members are destroyed after this body, so they still exist while that work comes to
// its end.
AutoSequenceDialog::~AutoSequenceDialog() {
    closed = true;
    generation_counter_->store(++generation_);
    worker.waitForFinished();
}

// Creates the widgets for both modes; the scope argument has an effect in auto-link mode alone.
// Widgets that belong to one mode stay absent in the other, so code shared by both has to test for
// null before it uses them.
void AutoSequenceDialog::build(bool scope) {
    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(12, 12, 12, 12);
    const auto wrapped = [&](QLabel *&label) {
        label = new QLabel(central);
        label->setWordWrap(true);
        label->setMaximumWidth(1000);
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        layout->addWidget(label);
    };
    if (auto_link) {
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        QPushButton *esc = add_button(central, QString::fromUtf8("PAUSE \u2014 Esc"), [this] { quick_pause(); });
        esc->setMinimumWidth(esc->fontMetrics().averageCharWidth() * 24);
        row->addWidget(esc);
        layout->addLayout(row);
        if (scope) scope_panel_ = dgr_workflows::add_scope_controls(central, owner_);
        wrapped(summary_label_);
    }
    wrapped(work_note_);
    work_note_->setText(QStringLiteral("Choose the search scope and settings before Start."));
    wrapped(status_label_);
    // Status text goes through status_ rather than straight to the label, and this trace copies
    // each change to it. Code that sets the label directly would leave status_ with the old text.
    status_.trace(status_label_, [this](const QString &text) { status_label_->setText(text); });
    table_ = new toolkit::TreeTable({{"frame", "PDF frame", 120},
                                     {"file", "Original DGR", 400},
                                     {"score", "Match %", 90},
                                     {"action", "Action", 300}},
                                    false, central);
    layout->addWidget(table_, 1);

    auto *buttons = new QHBoxLayout;
    if (auto_link) buttons->addWidget(add_button(central, QStringLiteral("Start"), [this] { start(); }));
    buttons->addWidget(add_button(central, QStringLiteral("Pause"), [this] { quick_pause(); }));
    buttons->addWidget(add_button(
        central, QStringLiteral("Continue"), [this] { resume(); }, true));
    buttons->addWidget(add_button(
        central, QString::fromUtf8("Visual Match / confirm\u2026"), [this] { visual_match(); }, true));
    buttons->addWidget(add_button(
        central, QStringLiteral("Skip frame and continue"), [this] { skip_frame(); }, true));
    buttons->addWidget(add_button(
        central, QStringLiteral("Apply working copy"), [this] { apply(); }, true));
    buttons->addWidget(add_button(central, QStringLiteral("Close"), [this] { close_window(); }));
    buttons->addStretch(1);
    layout->addLayout(buttons);

    const auto option = [&](QBoxLayout *row, const QString &key, const QString &label, bool value,
                            std::function<void(bool)> changed) {
        auto *box = new QCheckBox(label, central);
        // The initial state is set before the signal is connected. In the other order, restoring a
        // saved tick would call the change handler, which for most options pauses the search and
        // rewrites the settings.
        box->setChecked(value);
        connect(box, &QCheckBox::toggled, this, [this, changed](bool on) { guard([&] { changed(on); }); });
        options_.insert(key, box);
        row->addWidget(box);
    };
    auto *review = new QHBoxLayout;
    option(review, QStringLiteral("include_done"),
           QStringLiteral("Include Done and already linked DGR (TOC repetitions)"), include_done_option,
           [this](bool on) {
               include_done_option = on;
               change_done_option();
           });
    option(review, QStringLiteral("neighbor_search"), QStringLiteral("Prefer nearby filenames"), neighbor_search,
           [this](bool on) {
               neighbor_search = on;
               change_done_option();
           });
    review->addStretch(1);
    review->addWidget(add_button(
        central, QStringLiteral("Retry unlinked frames"), [this] { retry_unlinked(); }, true));
    layout->addLayout(review);

    if (auto_link) {
        auto *settings = new QHBoxLayout;
        option(settings, QStringLiteral("fast_prefilter"), QStringLiteral("Fast cell prefilter"), fast_prefilter,
               [this](bool on) {
                   fast_prefilter = on;
                   change_done_option();
               });
        option(settings, QStringLiteral("manual_on_gap"), QStringLiteral("Open manual search immediately for gaps"),
               manual_on_gap, [this](bool on) {
                   manual_on_gap = on;
                   save_gap_option();
               });
        settings->addWidget(new QLabel(QStringLiteral("Minimum match, %:"), central));
        // The threshold may be stored as a number or as text, and both are shown as they are;
        // anything else shows 85. Text is not checked here but when minimum_match() parses the
        // entry.
        QJsonValue saved = settings_record().value(QLatin1String("match_threshold"));
        threshold_entry_ = new QLineEdit(saved.isDouble()   ? QString::number(saved.toDouble())
                                         : saved.isString() ? saved.toString()
                                                            : QStringLiteral("85"),
                                         central);
        threshold_entry_->setMaximumWidth(threshold_entry_->fontMetrics().averageCharWidth() * 6 + 12);
        // textEdited fires for the user's typing and not for setText(), so filling the entry from
        // code does not pause the search or write settings.
        connect(threshold_entry_, &QLineEdit::textEdited, this, [this] { guard([this] { save_match_threshold(); }); });
        settings->addWidget(threshold_entry_);
        settings->addStretch(1);
        layout->addLayout(settings);
        auto *low = new QHBoxLayout;
        option(low, QStringLiteral("confirm_below_85"), QStringLiteral("Always confirm matches below 85%"),
               confirm_below_85, [this](bool on) {
                   confirm_below_85 = on;
                   save_low_match_option();
               });
        low->addStretch(1);
        layout->addLayout(low);
        auto *geometry = new QHBoxLayout;
        geometry->addWidget(
            add_button(central, QString::fromUtf8("Board Geometry\u2026"), [this] { open_geometry(); }));
        QPushButton *cells = add_button(central, QString::fromUtf8("Fast Cell Map\u2026"),
                                        [this] { show_fast_cells(); });
        // The button is registered a second time under a key without the ellipsis. Lookups use
        // this key, so they go on working when the caption is changed.
        buttons_.insert(QStringLiteral("Fast Cell Map"), cells);
        cells->setEnabled(false);
        geometry->addWidget(cells);
        geometry->addStretch(1);
        layout->addLayout(geometry);
        // Searching stays locked until start() has a sequence. Pause, Close, Start and the
        // geometry button are not in the search group and remain usable.
        button(QStringLiteral("Continue"))->setEnabled(false);
        set_search_enabled(false);
    }
}

// The caption doubles as the lookup key, so renaming a button here also means changing the
// button() calls that name it. A true search flag adds the button to the group that
// set_search_enabled() switches together.
QPushButton *AutoSequenceDialog::add_button(QWidget *parent, const QString &label, const std::function<void()> &fn,
                                            bool search) {
    auto *b = new QPushButton(label, parent);
    connect(b, &QPushButton::clicked, this, [this, fn] { guard(fn); });
    buttons_.insert(label, b);
    if (search) search_buttons_ << b;
    return b;
}

// Gives null for an unknown caption, which is how shared code finds out that a button such as
// Start does not exist in repair mode.
QPushButton *AutoSequenceDialog::button(const QString &label) const { return buttons_.value(label); }
QCheckBox *AutoSequenceDialog::option_box(const QString &key) const { return options_.value(key); }

void AutoSequenceDialog::set_search_enabled(bool enabled) {
    for (QPushButton *b : search_buttons_) b->setEnabled(enabled);
}

void AutoSequenceDialog::set_start_enabled(bool enabled) {
    if (QPushButton *b = button(QStringLiteral("Start"))) b->setEnabled(enabled);
}

void AutoSequenceDialog::set_status(const QString &text) { status_.set(text); }

// Throws before a run is loaded, which guard() shows as a message. The reference points into run_,
// so it must not be kept across load_sequence(), which replaces that object.
dgr::WorkingSequence &AutoSequenceDialog::sequence() {
    if (!run_) throw core::ValueError(QStringLiteral("Choose settings and click Start to begin."));
    return *run_;
}

bool AutoSequenceDialog::include_done() const { return include_done_option; }

QJsonObject AutoSequenceDialog::settings_record() const { return owner_.saved().value(owner_.active()).toObject(); }

// The whole record is read, changed and stored again, so keys that the callback does not touch
// survive. The record is put back before remember() is called, so that call sees the new values.
void AutoSequenceDialog::write_settings(const std::function<void(QJsonObject &)> &change) {
    QJsonObject record = settings_record();
    change(record);
    owner_.saved()[owner_.active()] = record;
    owner_.remember();
}

QString AutoSequenceDialog::resolved_folder() const {
    if (!run_) return {};
    // canonicalFilePath() resolves links and dot segments but is empty for a path that does not
    // exist, hence the fallback to the absolute path. File range settings are looked up by this
    // result, so two spellings of one existing folder share the same entry.
    return QFileInfo(run_->folder).canonicalFilePath().isEmpty() ? QFileInfo(run_->folder).absoluteFilePath()
                                                                 : QFileInfo(run_->folder).canonicalFilePath();
}

// The path depends on the source folder and not on the run folder, so successive runs over the
// same folder use the same cache file.
QString AutoSequenceDialog::cache_file() {
    return QDir(sequence().folder).filePath(QStringLiteral("_sequence_review/match_cache.sqlite"));
}

std::vector<dgr::Slot> AutoSequenceDialog::run_frames() { return sequence().context.frames; }

QList<Placement> AutoSequenceDialog::load_placements(int first, int last) {
    QList<Placement> out;
    for (int page = first; page <= last; ++page) out << viewer_.match.placements(page);
    return out;
}

void AutoSequenceDialog::save_view(Placement &record, const BoardView &view) {
    if (viewer_.match.save_placement) viewer_.match.save_placement(record, view);
    else book::save_placement(context_book_, record, view);
}

std::optional<dgr::Slot> AutoSequenceDialog::cursor_slot() const {
    // A cursor equal to the number of frames means that the walk is over: with 3 frames, cursors 0
    // to 2 give a slot and 3 gives none. Callers read the empty result as a completed range.
    if (!run_ || run_->cursor < 0 || std::size_t(run_->cursor) >= run_->context.frames.size()) return std::nullopt;
    return run_->context.frames[std::size_t(run_->cursor)];
}

BookTarget AutoSequenceDialog::target_of(dgr::Slot slot) const {
    for (const BookTarget &t : owner_.targets())
        if (t.page == slot.first && t.position == slot.second) return t;
    // A slot that the owner does not list still gets a target, but one with nothing except page
    // and position filled in.
    BookTarget t;
    t.page = slot.first;
    t.position = slot.second;
    return t;
}

const Placement &AutoSequenceDialog::placement_of(dgr::Slot slot) const {
    const auto found = placements.find(slot);
    if (found == placements.end()) throw core::ValueError(QStringLiteral("No database placement"));
    return found->second;
}

// Saved diameters come first and are scaled by 3 from PDF points to crop pixels; calibration
// values follow unscaled. The list is then cut to 3, so saved values win: two saved and two
// calibrated leave both saved and the first calibrated. A saved 5.0 becomes 15.0, while zero,
// negative and non-numeric entries are dropped.
void AutoSequenceDialog::take_stone_diameters() {
    std::vector<double> out;
    for (const QJsonValue &v : settings_record().value(QLatin1String("manual_stone_diameters_pdf")).toArray())
        if (v.isDouble() && std::isfinite(v.toDouble()) && v.toDouble() > 0) out.push_back(v.toDouble() * 3.0);
    const QString source = viewer_.match.pdf_source_name ? viewer_.match.pdf_source_name() : QString();
    for (double d : dgr::calibration_diameters(context_book_, QFileInfo(source).fileName())) out.push_back(d);
    if (out.size() > 3) out.resize(3);
    stone_diameters = out;
}

void AutoSequenceDialog::take_file_range_state(const QString &folder) {
    const dgr::FileRangeState state = dgr::FileRangeState::load(settings_record(), folder);
    file_hint = state.file_hint;
    file_range_text = state.file_range_text;
    file_filter = state.file_filter;
    file_numbers = state.file_numbers;
    hint_explicit = state.hint_explicit;
    awaiting_file_range = false;
}

// Installs a run, either a new one or the same one reloaded. A different run folder clears the
// table and the review position and reads the file range again; a reload keeps them, so rows
// already shown are not added twice.
void AutoSequenceDialog::load_sequence(dgr::WorkingSequence sequence) {
    // This has to be worked out before emplace() below, which overwrites the run it compares with.
    const bool other = !run_ || run_->run != sequence.run;
    // 1.
    if (other) {
        current_target.reset();
        review_slot.reset();
        table_->clear_rows();
        shown_history = 0;
    }
    // 2.
    run_.emplace(std::move(sequence));
    // resolved_folder() reads run_, so the range state can be fetched only after the new sequence
    // is in place.
    if (other) take_file_range_state(resolved_folder());
    // Clearing this flag makes the next resume() in auto-link mode run the geometry check again,
    // since the new sequence may hold other frames. The cell data of the previous frame is dropped
    // for the same reason.
    geometry_ready = false;
    fast_cell_features.reset();
    fast_cell_ranges.reset();
    fast_cell_target.reset();
    fast_cell_summary.clear();
    if (QPushButton *cells = button(QStringLiteral("Fast Cell Map"))) {
        cells->setText(QString::fromUtf8("Fast Cell Map\u2026"));
        cells->setEnabled(false);
    }
    if (auto_link && run_->context.restart && !include_done_option) {
        include_done_option = true;
        // Signals are blocked while the tick is set, because the toggled handler would pause the
        // search and save the forced choice as if the user had made it.
        QSignalBlocker block(options_.value(QStringLiteral("include_done")));
        options_.value(QStringLiteral("include_done"))->setChecked(true);
    }
    const QString work = QDir::toNativeSeparators(run_->work);
    work_note_->setText(QStringLiteral("Working copy: %1\n%2")
                            .arg(work, auto_link ? QStringLiteral("Apply saves links in the working copy. Original DGR "
                                                                  "files remain in their source folder.")
                                                 : QStringLiteral("Original DGR files remain unchanged. Apply switches "
                                                                  "this workflow to the corrected copy.")));
    add_history();
    // From here on, a failure becomes a review stop instead of an exception. The sequence is
    // already installed, so the window stays open with the message and the run can still be
    // reached.
    try {
        // 3.
        placements.clear();
        const auto &frames = run_->context.frames;
        if (!frames.empty()) {
            // Frames are compared by page alone, since placements are loaded as one page span.
            // Frames on pages 12, 15 and 13 load pages 12 to 15, so the map can also hold slots
            // that are not part of the run.
            const auto [low, high] = std::minmax_element(
                frames.begin(), frames.end(), [](const dgr::Slot &a, const dgr::Slot &b) { return a.first < b.first; });
            const int first = low->first, last = high->first;
            // A placement without a position is filed under position 0. If two placements share a
            // slot, emplace() keeps the first.
            for (const Placement &p : load_placements(first, last))
                placements.emplace(dgr::Slot{p.page, p.position.value_or(0)}, p);
        }
        // 4.
        take_stone_diameters();
        // 5.
        file_numbers_for(remaining_file_paths());
        // 6.
        if (auto_link) {
            int first = 0, last = 0;
            if (!frames.empty()) {
                first = frames.front().first;
                last = frames.front().first;
                for (const dgr::Slot &s : frames) first = std::min(first, s.first), last = std::max(last, s.first);
            }
            summary_label_->setText(QString::fromUtf8("Pages %1\u2013%2: %3 frames, %4 available DGR files.")
                                        .arg(first)
                                        .arg(last)
                                        .arg(frames.size())
                                        .arg(run_->pending.size()));
            // This replaces the note set earlier in the method. When one of the loading steps
            // throws, the earlier text stays, so the path of the working copy is shown in either
            // case.
            work_note_->setText(QStringLiteral("Working copy: %1\nOriginal DGR files stay in their folder. Apply saves "
                                               "links; Import writes diagrams to the book.")
                                    .arg(work));
        }
    } catch (const std::exception &e) {
        // 7.
        stop_for_review(QString::fromUtf8(e.what()));
    }
}

void AutoSequenceDialog::require_context() {
    // The book is compared when an id was recorded at opening and the viewer can report its
    // current one; otherwise that half is passed over. The workflow comparison has no such
    // exception.
    const bool book_changed = context_book_ != 0 && viewer_.current_book && viewer_.current_book() != context_book_;
    if (book_changed || owner_.active() != context_workflow_) throw core::ValueError(CONTEXT_CHANGED);
}

// A form of require_context() for callers that should stop quietly: true means that the context
// changed, the search is paused and the reason stands in the status line instead of an error
// dialog.
bool AutoSequenceDialog::pause_if_context_changed() {
    try {
        require_context();
        return false;
    } catch (const core::Error &e) {
        pause();
        set_status(e.message());
        return true;
    }
}

// Qt does not support exceptions that leave a signal handler, so handlers are wrapped here. The
// pause comes before the message box, because the box runs its own event loop in which a pending
// timer could otherwise advance the search.
void AutoSequenceDialog::guard(const std::function<void()> &action) {
    try {
        action();
    } catch (const core::Error &e) {
        pause();
        toolkit::dialogs().show_error(this, QStringLiteral("Automatic sequence repair"), e.message());
    } catch (const std::exception &e) {
        pause();
        toolkit::dialogs().show_error(this, QStringLiteral("Automatic sequence repair"), QString::fromUtf8(e.what()));
    }
}

// One timer serves the whole dialog, and scheduling replaces whatever was waiting, so two frame
// steps cannot be queued side by side.
void AutoSequenceDialog::schedule(int msec, std::function<void()> fn) {
    cancel_timer();
    timer_ = toolkit::scheduler().after(this, msec, [this, fn = std::move(fn)] {
        // The id is cleared before the callback runs, since the callback may schedule the next
        // step. Clearing it afterwards would wipe the new id, and cancel_timer() could no longer
        // reach that timer.
        timer_ = 0;
        fn();
    });
}

void AutoSequenceDialog::cancel_timer() {
    if (timer_) toolkit::scheduler().cancel(timer_);
    timer_ = 0;
}

bool AutoSequenceDialog::timer_pending() const { return timer_ && toolkit::scheduler().is_pending(timer_); }

void AutoSequenceDialog::schedule_next_frame(int msec) {
    schedule(msec, [this] { next_frame(); });
}

void AutoSequenceDialog::start() {
    // 1.
    require_context();
    // A second press does nothing, so a run in progress is not set up again.
    if (started_) return;
    // 2.
    if (!run_) {
        if (!auto_link_run_) throw core::ValueError(QStringLiteral("Automatic linking is not available here."));
        const dgr_workflows::AutoLinkScope scope = dgr_workflows::scope_options(centralWidget());
        // The callback receives the dialog and is expected to load a sequence into it. If run_ is
        // still empty afterwards, the method returns before started_ is set, so Start can be
        // pressed again.
        auto_link_run_(scope, *this);
        if (!run_) return;
    }
    // 3.
    write_settings([this](QJsonObject &r) {
        r.insert(QStringLiteral("fast_prefilter"), fast_prefilter);
        r.insert(QStringLiteral("manual_on_gap"), manual_on_gap);
    });
    // 4.
    started_ = true;
    set_search_enabled(true);
    button(QStringLiteral("Continue"))->setEnabled(true);
    set_start_enabled(false);
    // 5.
    if (auto_link) {
        // Auto-linking does not search straight after Start. This flag makes resume() repeat the
        // range request until the range is changed or a frame is skipped.
        range_selection_pending = true;
        stop_for_review(RANGE_REQUEST, true);
    } else {
        resume();
    }
}

// Stops progress without touching the sequence or an open prompt, so it may be called repeatedly
// and from error paths. The raised generation number lets work begun earlier be told apart from
// work begun later.
void AutoSequenceDialog::pause() {
    generation_counter_->store(++generation_);
    paused = true;
    running = false;
    // A geometry check that is interrupted must hand Start back, but only when the run has not
    // started yet; after that the button stays disabled.
    if (geometry_preparing) {
        geometry_preparing = false;
        set_start_enabled(!started_);
    }
    cancel_timer();
}

void AutoSequenceDialog::quick_pause() {
    pause();
    set_status(QStringLiteral("Search paused. Click Continue to resume."));
    status_colour_ = PAUSED_COLOUR;
    status_label_->setStyleSheet(QStringLiteral("color: %1").arg(PAUSED_COLOUR));
    // The prompt opens when there is a current frame to decide on and no prompt is showing. Before
    // Start, or after the last frame, a pause changes just the status line.
    if (started_ && run_ && !pause_prompt && cursor_slot()) stop_for_review(QStringLiteral("Search paused by user."));
}

void AutoSequenceDialog::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        guard([this] { quick_pause(); });
        event->accept();
        return;
    }
    toolkit::TopWindow::keyPressEvent(event);
}

void AutoSequenceDialog::resume() {
    // 1.
    require_context();
    // A click is ignored while a search runs, a child window is open or a step is already queued.
    // Without this test a double click on Continue could start a second walk over the same cursor.
    if (!started_ || running || child || timer_pending()) return;
    // 2.
    if (pause_prompt && prompt_panel_) {
        // The text is compared before and after syncing, so a range that was typed but not yet
        // confirmed still counts. Pressing Continue with an unchanged range leaves the request
        // pending.
        const QString before = file_range_text;
        prompt_panel_->sync_edited_range();
        if (file_range_text != before) range_selection_pending = false;
    }
    // 3.
    if (auto_link) {
        if (range_selection_pending) {
            stop_for_review(RANGE_REQUEST, true);
            return;
        }
        // The check runs before the first frame of each loaded sequence. This call returns with
        // the dialog still paused, and continue_after_preflight() is the way back into resume().
        if (!geometry_ready) {
            dismiss_pause_prompt();
            preflight_geometry();
            return;
        }
    }
    // 4.
    dismiss_pause_prompt();
    status_colour_.clear();
    status_label_->setStyleSheet(QString());
    // paused must be false before the step is queued. The delay of 1 ms lets this handler return
    // first, so the window can repaint between frames.
    paused = false;
    schedule_next_frame(1);
}

void AutoSequenceDialog::continue_after_preflight() {
    // The geometry check can also be run before Start; in that case the run has to be set up
    // first, and resume() alone would ignore the call.
    if (!started_) start();
    else resume();
}

// Records the current frame as a gap chosen by hand and moves on. When a prompt passes both page
// and position, they must match the cursor, so a stale prompt for frame (12, 1) cannot skip (12,
// 2). With either one missing, the current frame is taken.
void AutoSequenceDialog::skip_frame(std::optional<int> page, std::optional<int> position) {
    // 1.
    require_context();
    const std::optional<dgr::Slot> at = cursor_slot();
    if (!at) throw core::ValueError(QStringLiteral("The selected PDF range is complete."));
    // 2.
    if (page && position && dgr::Slot{*page, *position} != *at)
        throw core::ValueError(QStringLiteral("Skip the paused PDF frame, not another diagram."));
    // 3.
    pause();
    dismiss_pause_prompt();
    dgr::Decision gap;
    gap.action = QStringLiteral("gap");
    gap.manual = true;
    gap.reason = QStringLiteral("No matching DGR found manually");
    run_->step(gap);
    awaiting_file_range = false;
    range_selection_pending = false;
    add_history();
    paused = false;
    schedule_next_frame(1);
}

// Shared by the options that change which files are compared or in what order. The search is
// stopped because its candidates were chosen under the old settings, and it does not restart by
// itself.
void AutoSequenceDialog::change_done_option() {
    pause();
    write_settings([this](QJsonObject &r) {
        r.insert(QStringLiteral("include_done"), include_done_option);
        r.insert(QStringLiteral("neighbor_search"), neighbor_search);
        r.insert(QStringLiteral("fast_prefilter"), fast_prefilter);
    });
    set_status(QStringLiteral("Candidate sources changed. Continue the search or Retry unlinked frames."));
}

// Unlike the candidate options, this choice and the one for low matches are saved without pausing,
// as they do not alter the candidate list.
void AutoSequenceDialog::save_gap_option() {
    write_settings([this](QJsonObject &r) { r.insert(QStringLiteral("manual_on_gap"), manual_on_gap); });
}

void AutoSequenceDialog::save_low_match_option() {
    write_settings([this](QJsonObject &r) { r.insert(QStringLiteral("confirm_below_85"), confirm_below_85); });
}

// Runs on each edit. Text that cannot be parsed, such as an emptied entry, leaves the last
// accepted value in place and does not pause the search.
void AutoSequenceDialog::save_match_threshold() {
    double value = 0;
    try {
        value = dgr::match_threshold(threshold_entry_->text());
    } catch (const core::Error &) {
        return; // ignored while typed
    }
    pause();
    write_settings([value](QJsonObject &r) { r.insert(QStringLiteral("match_threshold"), value); });
    // The open run carries its own copy of the settings, so the new threshold is written there
    // too; otherwise run and workflow record would disagree.
    if (run_) run_->profile.insert(QStringLiteral("match_threshold"), value);
    set_status(QStringLiteral("Minimum match: %1%. Click Continue to resume.").arg(QString::number(value)));
}

double AutoSequenceDialog::minimum_match() const {
    // Auto-link reads the entry as it stands, so unfinished text throws here although
    // save_match_threshold() ignored it. Repair mode has no entry and uses the saved value, or 85
    // when there is none.
    if (auto_link && threshold_entry_) return dgr::match_threshold(threshold_entry_->text());
    const QJsonValue saved = settings_record().value(QLatin1String("match_threshold"));
    return saved.isUndefined() || saved.isNull() ? 85.0 : dgr::match_threshold(saved.toVariant());
}

cv::Mat AutoSequenceDialog::crop_for_item(const Placement &item) {
    require_context();
    // One rendered page is kept at a time, which suits a walk that visits the frames of a page one
    // after another and keeps memory low. If rendering throws, no entry is left behind, because
    // the right side is evaluated before the map creates one.
    if (!page_cache.count(item.page)) {
        page_cache.clear();
        page_cache[item.page] = viewer_.match.render_page_bgr(item.page);
    }
    for (const auto &v : item.box)
        if (!v) throw core::ValueError(QStringLiteral("No PDF diagram rectangle"));
    try {
        // clone() gives the caller its own pixels, so drawing on the crop cannot alter the cached
        // page that the next frame on it will use.
        return dgr::frame_crop(page_cache.at(item.page), item.box).clone();
    } catch (const core::Error &e) {
        if (e.message() == QLatin1String("No diagram rectangle"))
            throw core::ValueError(QStringLiteral("No PDF diagram rectangle"));
        throw core::ValueError(QStringLiteral("Empty PDF crop"));
    }
}

// Hands the result to the workflow in three phases: checks that change nothing in the owner, a
// block that replaces form values, mapping, settings and results, and a rollback if that block
// throws. The order matters, because a failed check must leave the owner as it was.
void AutoSequenceDialog::apply() {
    // 1.
    require_context();
    dismiss_pause_prompt();
    pause();
    // 2.
    if (child) throw core::ValueError(QStringLiteral("Close Visual Match first."));
    dgr::WorkingSequence &run = sequence();
    // 3.
    if (QJsonObject::fromVariantMap(owner_.mapping()) != run.context.before)
        throw core::ValueError(QStringLiteral("Workflow mapping changed during repair."));
    // 4.
    run.verify();
    // 5.
    const QJsonObject record = settings_record();
    // These copies are what the rollback restores, so they have to be taken before the first form
    // value is set.
    const QMap<QString, QString> values = owner_.values();
    const QVariantMap mapping = owner_.mapping();
    const QHash<QString, dgr::VisualResult> results = owner_.visual_result_map();
    // 6.
    try {
        owner_.set_form_value(QStringLiteral("folder"), run.work);
        owner_.set_form_value(QStringLiteral("template"),
                              run.preserve_names ? QStringLiteral("{*}.DGR") : QStringLiteral("Seq-{*}.DGR"));
        owner_.mapping() = run.mapping().toVariantMap();
        QJsonObject changed = record;
        changed.insert(QStringLiteral("saved_sequence"), true);
        changed.insert(QStringLiteral("authoritative_map"), true);
        changed.insert(QStringLiteral("auto_sequence_run"), run.run);
        changed.insert(QStringLiteral("saved_sequence_folder"), run.work);
        QJsonArray gaps;
        // Each gap is stored as a pair of page and position, so slot (12, 3) becomes [12, 3].
        for (const dgr::Slot &s : run.gaps) gaps.append(QJsonArray{s.first, s.second});
        changed.insert(QStringLiteral("sequence_gaps"), gaps);
        changed.insert(QStringLiteral("mapping_path"), QString());
        changed.insert(QStringLiteral("manual_sources"), QJsonArray());
        changed.insert(QStringLiteral("seen_sources"), QJsonArray());
        if (auto_link) changed.insert(QStringLiteral("auto_link_source_folder"), run.folder);
        changed.remove(QStringLiteral("refill_after_clear"));
        owner_.saved()[owner_.active()] = changed;
        // The manifest is marked before remember() is called, so a failed write of the manifest
        // reaches the rollback before the new settings are passed to that call.
        run.persist(QStringLiteral("applied"));
        owner_.remember();
        owner_.analyze(false);
        QHash<QString, dgr::VisualResult> linked;
        for (const auto &[key, slot] : run.confirmed) {
            // Scores are rebuilt from confirmed links, and a link without a score or a file name
            // is left out of the results. It remains in the mapping, which was set separately.
            if (!run.scores.contains(key) || !run.names.contains(key)) continue;
            const QString name = run.names.value(key);
            // The key ties the score to this file in the working folder and to this frame. When no
            // key can be made, the score is skipped rather than stored under an incomplete one.
            const auto assignment = dgr::assignment_key(dgr::child(run.work, name),
                                                        dgr::FrameEntry{slot.first, slot.second});
            if (!assignment) continue;
            dgr::VisualResult r;
            r.key = *assignment;
            r.score = run.scores.value(key);
            linked.insert(name, r);
        }
        owner_.visual_result_map() = linked;
        owner_.refresh();
    } catch (...) {
        // 7. Everything step 6 replaced goes back, the visual results included.
        owner_.saved()[owner_.active()] = record;
        owner_.mapping() = mapping;
        owner_.visual_result_map() = results;
        for (auto it = values.begin(); it != values.end(); ++it) owner_.set_form_value(it.key(), it.value());
        owner_.remember();
        try {
            // The manifest may already say "applied", so it is set back. An error here is
            // swallowed to let the original failure reach the user.
            run.persist(QStringLiteral("ready"));
        } catch (const std::exception &) {
        }
        throw;
    }
    // 8.
    const QString work = run.work;
    close_window();
    owner_.status().set(auto_link ? QStringLiteral("Links applied. Original DGR files are retained in their source "
                                                   "folder. Import this range; then select the next range and run "
                                                   "Auto-link diagrams.")
                                  : QStringLiteral("Working copy applied: %1. Saved gaps will survive Analyze.")
                                        .arg(QDir::toNativeSeparators(work)));
}

// Can be entered more than once, from the Close button, the window's close request and apply();
// the first line returns when the window is already gone.
void AutoSequenceDialog::close_window() {
    if (closed && is_destroyed()) return;
    closed = true;
    dismiss_pause_prompt();
    if (child) {
        QWidget *open = child;
        // The pointer is cleared before the window is closed, so code that runs during the closing
        // no longer finds a child. Visual Match windows get an ordinary close(), while other top
        // windows are destroyed directly.
        child = nullptr;
        if (auto *top = qobject_cast<toolkit::TopWindow *>(open); top && !dynamic_cast<DgrVisualMatchDialog *>(open))
            top->destroy_window();
        else open->close();
    }
    // The timer is cancelled before the window goes, so no queued step runs against a destroyed
    // dialog.
    pause();
    destroy_window();
}

AutoSequenceDialog *open_auto_sequence(dgr_workflows::DgrWorkflowHost &owner, const AutoSequenceViewer &viewer,
                                       std::optional<dgr::WorkingSequence> sequence, bool auto_link,
                                       AutoLinkRun auto_link_run) {
    auto *dialog = new AutoSequenceDialog(owner, viewer, std::move(sequence), auto_link, std::move(auto_link_run));
    dialog->show();
    // Repair is shown as a modal window, while auto-link leaves the owner window usable, since
    // book and workflow can change underneath it and require_context() checks for that.
    if (!auto_link) dialog->show_modal();
    dialog->raise();
    return dialog;
}

} // namespace eklo::book::editor
