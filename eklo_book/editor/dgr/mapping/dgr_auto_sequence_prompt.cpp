// The automatic sequence window's pauses: the pause prompt with cards and remaining files, the file
// range state, the hint check, the low-match confirmation, the manual search in Visual Match with
// the memory of hand-aligned grids; the board geometry and the fast cell map.
#include "eklo_book/editor/dgr/mapping/dgr_auto_sequence_dialog.h"
#include "eklo_book/editor/dgr/mapping/dgr_fast_cell_map.h"
#include "eklo_book/editor/dgr/mapping/dgr_match_cache.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_recognition/dgr_arbitrary.h"
#include "eklo_recognition/fast_diagram_features.h"
#include "eklo_shared/sgf/sgf_dimensions.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace eklo::book::editor {

namespace {

const QString PAUSED_COLOUR = QStringLiteral("#b03020");

// The slot's first number is the page and its second the position on that page, so {12, 3} reads
// "p12 / #3".
QString frame_text(dgr::Slot s) { return QStringLiteral("p%1 / #%2").arg(s.first).arg(s.second); }

// Gives one spelling per file, so that paths from different sources can be compared as strings. Qt
// returns an empty canonical path for a file that doesn't exist; the absolute path then stands in,
// and the result is not empty merely because the file is gone.
QString resolved(const QString &path) {
    const QFileInfo info(path);
    return info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
}

// Keeps the order of the candidates but drops their keys. confirm_visual_match therefore has to
// find the key again by comparing resolved paths.
QStringList paths_of(const dgr::CandidatePaths &paths) {
    QStringList out;
    for (const auto &[key, path] : paths) out << resolved(path);
    return out;
}

// The prompt: a top-level window whose Escape closes it without any action.
class PausePrompt : public toolkit::TopWindow {
public:
    using toolkit::TopWindow::TopWindow;
    // Left empty, Escape takes the normal route through TopWindow.
    std::function<void()> on_escape;

protected:
    // The event is accepted before the callback runs because the callback may destroy this window;
    // nothing may touch the event or the window's members after it.
    void keyPressEvent(QKeyEvent *event) override {
        if (event->key() == Qt::Key_Escape && on_escape) {
            event->accept();
            on_escape();
            return;
        }
        toolkit::TopWindow::keyPressEvent(event);
    }
};

} // namespace

// Halts the search at the cursor's frame and asks the user what to do. Without a sequence, or with
// one that has no frames, there is nothing to show and the reason goes to the status line alone.
// The old prompt is dismissed before that test, so a stale one doesn't stay open in either case.
// next_range picks the title and decides in show_prompt what closing the window means.
void AutoSequenceDialog::stop_for_review(const QString &reason, bool next_range) {
    // 1.
    pause();
    if (closed) return;
    // 2.
    dismiss_pause_prompt();
    if (!run_) {
        set_status(reason);
        return;
    }
    // 3.
    const auto &frames = run_->context.frames;
    if (frames.empty()) {
        set_status(reason);
        return;
    }
    // The cursor can stand before the first frame or past the last, so it is clamped to a valid
    // index: with 10 frames, -1 gives 0 and 10 gives 9. The empty list was ruled out above,
    // otherwise size() - 1 would wrap round.
    const std::size_t index = std::min<std::size_t>(std::size_t(std::max(run_->cursor, 0)), frames.size() - 1);
    const dgr::Slot at = frames[index];
    // A second pause on the same frame keeps its scores and crop. For another frame the scores are
    // cleared first, or the cards would show percentages that belong to the previous diagram.
    if (!review_slot || *review_slot != at || !current_target) {
        current_target = target_of(at);
        review_slot = at;
        review_scores.clear();
        current_crop = cv::Mat();
        // A crop that can't be made must not prevent the pause: current_crop stays empty and the
        // prompt still opens.
        try {
            current_crop = crop_for_item(placement_of(at));
        } catch (const std::exception &) {
        }
    }
    // 4.
    prompt_text_ = QStringLiteral("REPAIR PAUSED — PDF frame %1: %2\n%3")
                       .arg(std::min<std::size_t>(std::size_t(run_->cursor) + 1, frames.size()))
                       .arg(frame_text(at), reason);
    // The text counts frames from one and stops at the total: with 10 frames, cursor 3 reads 4 and
    // cursor 10 still reads 10. show_prompt puts the same text into its label.
    set_status(prompt_text_);
    status_colour_ = PAUSED_COLOUR;
    status_label_->setStyleSheet(QStringLiteral("color: %1").arg(PAUSED_COLOUR));
    // 5.-9.
    show_prompt(next_range ? QStringLiteral("Repair paused — choose next file range")
                           : QStringLiteral("Repair paused — choose next action"),
                next_range);
}

// Builds the window with text, cards and buttons on the left and the file range panel on the
// right. It overwrites pause_prompt and the pointers to the widgets inside, so an earlier prompt
// has to be dismissed first, as stop_for_review does.
void AutoSequenceDialog::show_prompt(const QString &title, bool next_range) {
    auto *prompt = new PausePrompt(this);
    pause_prompt = prompt;
    prompt->setWindowTitle(title);
    const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                       : QRect(0, 0, 1920, 1080);
    // Leaves a margin on small screens: an available area of 1280 by 720 gives a prompt of 1210 by
    // 620, a large one gives 1240 by 750.
    prompt->resize(std::min(1240, screen.width() - 70), std::min(750, screen.height() - 100));
    auto *split = new QSplitter(Qt::Horizontal, prompt);
    prompt->setCentralWidget(split);
    auto *left = new QWidget(split);
    auto *column = new QVBoxLayout(left);
    column->setContentsMargins(12, 12, 12, 12);
    auto *text = new QLabel(prompt_text_, left);
    text->setObjectName(QStringLiteral("prompt_text"));
    text->setStyleSheet(QStringLiteral("color: %1").arg(PAUSED_COLOUR));
    text->setWordWrap(true);
    text->setMaximumWidth(620);
    column->addWidget(text);
    cards_host_ = new QWidget(left);
    new QVBoxLayout(cards_host_);
    cards_host_->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(cards_host_);
    // 7. The remaining files at this moment are the pause's candidates.
    review_candidate_paths = remaining_file_paths();
    // These are two separate members, one in each base class. They have to be copied by hand
    // whenever the review's scores change, or the hint side works with those of an earlier frame.
    FileHintOwner::review_scores = LinkReview::review_scores;
    // Cleared before the refresh, which would otherwise try to delete cards left over from another
    // prompt.
    cards_ = nullptr;
    refresh_prompt_cards();
    auto *help = new QLabel(
        QStringLiteral("Manual search: choose a DGR or skip this frame, then continue.\nFinish and save: apply the "
                       "correspondences found so far and close this session.\nSkip or close: leave this frame "
                       "unlinked and continue searching."),
        left);
    help->setWordWrap(true);
    help->setMaximumWidth(620);
    column->addWidget(help);
    auto *row = new QHBoxLayout;
    // This helper captures by reference and lives just as long as show_prompt runs. The click
    // handler inside it outlives the call, so it takes its own copies of fn and close_first.
    const auto action = [&](const QString &label, std::function<void()> fn, bool close_first) {
        auto *b = new QPushButton(label, left);
        connect(b, &QPushButton::clicked, this, [this, fn, close_first] {
            if (close_first) dismiss_pause_prompt();
            guard(fn);
        });
        row->addWidget(b);
    };
    // Doesn't close the prompt first: visual_match still needs the panel to take over an edited
    // range, and dismiss_pause_prompt clears the pointer to it. It closes the prompt itself
    // afterwards.
    action(
        QString::fromUtf8("Manual search\u2026"), [this] { visual_match(); }, false);
    action(
        QStringLiteral("Finish and save correspondences"), [this] { apply(); }, true);
    action(
        QStringLiteral("Skip frame and continue"), [this] { skip_frame(); }, true);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    // The panel works on this dialog's hint state and gets refresh_prompt_cards as its callback,
    // which rebuilds the cards on the left from that state.
    prompt_panel_ = new FileHintPanel(split, *this, [this] { refresh_prompt_cards(); });
    split->addWidget(left);
    split->addWidget(prompt_panel_);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 1);
    // 8.
    prompt->on_close_request([this, next_range] {
        // Closing the window counts as skipping the frame. While the next file range is awaited it
        // just closes, because the frame hasn't been decided and should be searched again in the
        // new range.
        dismiss_pause_prompt();
        if (!next_range) guard([this] { skip_frame(); });
    });
    // Unlike the close request above, Escape doesn't skip the frame; the run stays paused where it
    // is.
    prompt->on_escape = [this] { dismiss_pause_prompt(); };
    prompt->show();
    // In automatic mode the prompt stays an ordinary window beside the dialog; otherwise it is
    // shown modally.
    if (!auto_link) prompt->show_modal();
    // 9.
    prompt->raise();
    QApplication::beep();
}

// Does nothing when no prompt is open, which dismiss_pause_prompt signals by clearing cards_host_.
// The old cards go through deleteLater, so a refresh triggered by one of their own signals doesn't
// destroy a widget whose handler is still running.
void AutoSequenceDialog::refresh_prompt_cards() {
    if (!cards_host_) return;
    if (cards_) cards_->deleteLater();
    FileHintOwner::review_scores = LinkReview::review_scores;
    cards_ = candidate_cards(cards_host_);
    cards_host_->layout()->addWidget(cards_);
}

// Can be called with no prompt open. pause_prompt is cleared before anything else, so a nested
// call during the teardown returns at once. The range text is read while its entry still exists,
// then the pointers to the inner widgets are dropped, and the window is destroyed last.
void AutoSequenceDialog::dismiss_pause_prompt() {
    toolkit::TopWindow *prompt = pause_prompt;
    pause_prompt = nullptr;
    if (!prompt) return;
    if (prompt_panel_) save_file_hint_state(prompt_panel_->range_entry()->text().trimmed());
    prompt_panel_ = nullptr;
    cards_host_ = nullptr;
    cards_ = nullptr;
    prompt->destroy_window();
}

// Forgets the frame under review so that stop_for_review takes the branch that loads target and
// crop afresh, with no scores from the range that has just failed. The flag is set beforehand, so
// it already holds while the prompt is being built.
void AutoSequenceDialog::stop_for_next_batch(const QString &reason) {
    awaiting_file_range = true;
    current_target.reset();
    review_slot.reset();
    review_scores.clear();
    stop_for_review(reason, true);
}

// Depends on current_target through eligible_file_paths, so callers set the target of the right
// frame before they ask for the list.
dgr::CandidatePaths AutoSequenceDialog::remaining_file_paths() {
    return eligible_file_paths(dgr::candidates(sequence(), include_done_option, &candidate_cache));
}

// Narrows the list just for a frame whose stored placement is arbitrary. With no target, no
// placement or any other kind of placement the paths come back unchanged.
dgr::CandidatePaths AutoSequenceDialog::eligible_file_paths(const dgr::CandidatePaths &paths) {
    if (!current_target) return paths;
    const auto found = placements.find({current_target->page, current_target->position});
    if (found == placements.end() || !found->second.stored.is_arbitrary()) return paths;
    const Placement &item = found->second;
    // A placement without SGF text is treated as a 19 by 19 board.
    const auto [width, height] = shared::sgf_dimensions(item.sgf.isEmpty() ? QStringLiteral("(;SZ[19])") : item.sgf);
    // The filter wants a map, which sorts by key. Its result is therefore used merely as a set of
    // accepted keys, and the loop below walks the original list to keep the candidates in sequence
    // order.
    std::map<QString, QString> by_key;
    for (const auto &[key, path] : paths) by_key.emplace(key, path);
    const std::map<QString, QString> kept = recognition::filter_candidates(by_key, item.stored, QSize(width, height));
    dgr::CandidatePaths out;
    for (const auto &entry : paths)
        if (kept.count(entry.first)) out.push_back(entry);
    return out;
}

// Maps each key to the original name of its file. The hint is matched against these labels, not
// against the keys. The origin is looked up once for the whole list.
dgr::FileLabels AutoSequenceDialog::file_labels(const dgr::CandidatePaths &paths) {
    dgr::FileLabels out;
    const dgr::OriginSource origin = dgr::origin_source(sequence());
    for (const auto &[key, path] : paths) out.insert(key, dgr::original_name(origin, key, &candidate_cache));
    return out;
}

// Works on a temporary state that starts from the stored numbers. They are copied back afterwards,
// so whatever the state changes carries over to the next call and to save_file_hint_state.
dgr::FileNumbers AutoSequenceDialog::file_numbers_for(const dgr::CandidatePaths &paths) {
    dgr::FileRangeState state;
    state.file_numbers = file_numbers;
    const dgr::FileNumbers out = state.file_numbers_for(paths, file_labels(paths));
    file_numbers = state.file_numbers;
    return out;
}

// Without a hint the list passes through untouched. With one, the result can be empty, and callers
// have to deal with that.
dgr::CandidatePaths AutoSequenceDialog::hinted_paths(const dgr::CandidatePaths &paths) {
    if (!has_file_hint()) return paths;
    return dgr::apply_hint(paths, file_labels(paths), file_hint, file_numbers_for(paths));
}

// A null text means "keep the stored range text", while an empty but non-null text replaces it.
// The folder goes along just when a sequence is loaded; otherwise the state gets a null string.
void AutoSequenceDialog::save_file_hint_state(const QString &text) {
    if (!text.isNull()) file_range_text = text;
    dgr::FileRangeState state;
    state.file_hint = file_hint;
    state.file_range_text = file_range_text;
    state.file_filter = file_filter;
    state.file_numbers = file_numbers;
    write_settings([&](QJsonObject &r) { state.save(r, run_ ? resolved_folder() : QString()); });
}

void AutoSequenceDialog::save_file_hint_options() {
    write_settings([this](QJsonObject &r) {
        r.insert(QStringLiteral("expand_hint"), expand_hint);
        r.insert(QStringLiteral("keep_hint"), keep_hint);
        r.insert(QStringLiteral("notify_expansion"), notify_expansion);
    });
}

void AutoSequenceDialog::report_search_expansion() {
    const QString text = QStringLiteral("No confident match in the selected files. Search expanded to all remaining "
                                        "files.");
    // The status line is set in every case; the message box depends on notify_expansion and is
    // parented to the prompt if one is open, so that it doesn't end up behind it.
    set_status(text);
    if (notify_expansion)
        toolkit::dialogs().show_info(pause_prompt ? static_cast<QWidget *>(pause_prompt.data()) : this,
                                     QStringLiteral("Auto-link — search expanded"), text);
}

// Lets FileRangeState decide, from keep_hint and expand_hint, what becomes of the hint once a
// frame is settled. Just the hint goes in, and the hint and the waiting flag come back; the typed
// range text isn't touched.
void AutoSequenceDialog::finish_file_hint(bool inside) {
    (void)inside; // the steps apply either way
    dgr::FileRangeState state;
    state.file_hint = file_hint;
    state.finish_file_hint(keep_hint, expand_hint);
    file_hint = state.file_hint;
    awaiting_file_range = state.awaiting_file_range;
}

// Applies a newly chosen range in one of two ways. In automatic mode it saves the range and lets
// the search resume with it. Otherwise it compares the current frame with the hinted files on a
// worker thread, and poll_hint_check picks up the results on the window's thread.
void AutoSequenceDialog::compare_hint_files(HintDone on_done, std::function<void(const QString &)> report) {
    // 1.
    require_context();
    // 2.
    if (auto_link) {
        // The waiting flags are cleared and the range is saved before resume(), so that the search
        // starts with the new state.
        pause();
        range_selection_pending = false;
        awaiting_file_range = false;
        save_file_hint_state();
        dismiss_pause_prompt();
        resume();
        return;
    }
    // 3.a
    pause();
    // An empty slot means that no frame is left at the cursor, so there is nothing to compare.
    const std::optional<dgr::Slot> at = cursor_slot();
    if (!at) throw core::ValueError(QStringLiteral("Retry unlinked frames before checking files."));
    // b.
    current_target = target_of(*at);
    review_slot = at;
    const Placement item = placement_of(*at);
    current_crop = crop_for_item(item);
    // c.
    const dgr::CandidatePaths all = remaining_file_paths();
    const dgr::CandidatePaths hinted = hinted_paths(all);
    // No file falls into the range and widening is off, so a worker would have nothing to compare.
    // With expand_hint on, an empty range goes on, since the remaining files can still be tried.
    if (hinted.empty() && !expand_hint) {
        stop_for_next_batch();
        return;
    }
    // d.
    review_candidate_paths = all;
    write_settings([this](QJsonObject &r) {
        r.insert(QStringLiteral("expand_hint"), expand_hint);
        r.insert(QStringLiteral("keep_hint"), keep_hint);
    });
    // e.
    running = true;
    report(QString::fromUtf8("Checking %1 files\u2026").arg(hinted.size()));
    // Threshold and generation are read here, before the worker starts. Once the generation moves
    // on, the worker sees itself cancelled and poll_hint_check drops whatever it still delivers.
    const double threshold = minimum_match();
    const int generation_taken = generation_;
    // f.
    auto queue = std::make_shared<core::ResultQueue<FrameMessage>>();
    // Blocks until the previous worker has ended, so two of them don't run side by side and the
    // future can be replaced.
    worker.waitForFinished();
    // Everything is captured by value and the dialog itself isn't captured, so the worker doesn't
    // touch members that the window may change meanwhile. The crop needs clone() because copying a
    // cv::Mat shares its pixels.
    worker = QtConcurrent::run([crop = current_crop.clone(), item, diameters = stone_diameters, grid = steps,
                                database = cache_file(), hinted, all, threshold, expand = expand_hint, queue,
                                generation = generation_counter_, generation_taken] {
        const auto cancelled = [generation, generation_taken] { return generation->load() != generation_taken; };
        FrameOutcome out;
        try {
            // The frame is prepared once and, like the reference cache below, serves both passes.
            // Missing values fall back to a 19 by 19 board and a stone diameter of 0.9.
            const dgr::FastFrame fast = dgr::prepare_fast(crop, item, diameters, database, grid);
            const QJsonArray size = fast.data.value(QLatin1String("size")).toArray();
            const dgr::PreparedFrame prepared{fast.normalized,
                                              dgr::ranges_from_json(fast.data.value(QLatin1String("ranges"))),
                                              QSize(size.at(0).toInt(19), size.at(1).toInt(19)),
                                              fast.data.value(QLatin1String("diameter")).toDouble(0.9)};
            dgr::ReferenceCache reference;
            // Adds to the same outcome on each call. Incompatible files get no entry at all, so
            // decide() doesn't see a score for them.
            const auto compare = [&](const dgr::CandidatePaths &subset) {
                const dgr::CachedComparison c = dgr::compare_cached(crop, item, diameters, subset, database, cancelled,
                                                                    prepared, &reference, grid);
                out.cache_hits += c.hits;
                for (const auto &[key, score] : c.results)
                    if (!score.incompatible) out.results.insert(key, dgr::ScoreRecord{score.score, score.error});
            };
            compare(hinted);
            QStringList keys;
            for (const auto &[key, path] : hinted) keys << key;
            // Judges the hinted files alone, to find out whether the search must widen. Example:
            // 20 of 200 files are hinted; a clear match among them ends the work after 20, while
            // "gap" or "review" leads on to the files that have no result yet.
            const dgr::Decision first = dgr::decide(keys, out.results, threshold);
            if (expand && hinted.size() < all.size() &&
                (first.action == QLatin1String("gap") || first.action == QLatin1String("review")) && !cancelled()) {
                // Sent before the second pass, so the user hears of the wider search while it is
                // still running.
                queue->push(QStringLiteral("expanding"));
                dgr::CandidatePaths rest;
                for (const auto &entry : all)
                    if (!out.results.contains(entry.first)) rest.push_back(entry);
                compare(rest);
                out.label = QStringLiteral("expanded");
            }
        } catch (const std::exception &e) {
            // Partial scores are thrown away, so the receiver gets either a complete result or an
            // error.
            out = FrameOutcome{};
            out.error = QString::fromUtf8(e.what());
        }
        // Success, failure and cancellation all end in this one push; it is the message that ends
        // the polling.
        queue->push(out);
    });
    poll_hint_check(generation_taken, queue, std::move(on_done), std::move(report));
}

// Runs from a timer and schedules itself again until the outcome arrives. A string in the queue
// announces the widened search, a FrameOutcome is the final result. It stops without a word if the
// dialog was closed or the generation has changed, because the scores would then belong to an
// abandoned check.
void AutoSequenceDialog::poll_hint_check(int generation_taken, std::shared_ptr<core::ResultQueue<FrameMessage>> queue,
                                         HintDone on_done, std::function<void(const QString &)> report) {
    timer_ = 0;
    if (closed || generation_ != generation_taken) return;
    if (pause_if_context_changed()) return;
    std::vector<FrameMessage> messages = queue->drain();
    const auto again = [&](int msec) {
        schedule(msec, [this, generation_taken, queue, on_done, report] {
            poll_hint_check(generation_taken, queue, on_done, report);
        });
    };
    // Nothing has arrived yet, so it looks again in 40 ms.
    if (messages.empty()) return again(40);
    for (FrameMessage &message : messages) {
        if (std::holds_alternative<QString>(message)) {
            report_search_expansion();
            report(QStringLiteral("Search expanded to all remaining files."));
            continue;
        }
        FrameOutcome outcome = std::get<FrameOutcome>(std::move(message));
        running = false;
        if (!outcome.error.isEmpty()) {
            report(outcome.error);
            return;
        }
        cache_hits += outcome.cache_hits;
        review_scores = outcome.results;
        FileHintOwner::review_scores = outcome.results;
        // The panel receives its results before the decision below, which may close the prompt.
        on_done(outcome.results, outcome.label == QLatin1String("expanded"));
        // g. Decided again over every compared key, all pending in the order compared.
        QStringList keys;
        for (const auto &[key, path] : *review_candidate_paths)
            if (outcome.results.contains(key)) keys << key;
        // The worker's decision covered the hinted files alone. This one covers all scored files,
        // so a better match found in the second pass counts as well, and it uses the minimum match
        // valid now.
        const dgr::Decision decision = dgr::decide(keys, outcome.results, minimum_match());
        // h.
        if (decision.action == QLatin1String("gap") && has_file_hint() && !expand_hint) {
            stop_for_next_batch(
                QStringLiteral("No match in the selected file range. Choose the next range or use All."));
            return;
        }
        // i.
        if (!decision.name.isEmpty() && decision.action != QLatin1String("review") && decision.score) {
            // A decision with a name and a score that doesn't ask for review is confirmed without
            // waiting for the user.
            dismiss_pause_prompt();
            const QString key = decision.name;
            const double score = *decision.score;
            guard([this, key, score] { confirm_card(key, score); });
        }
        // j. Otherwise the prompt stays open for the user's choice.
        return;
    }
    // Reached when the queue held nothing but the notice of the wider search; the outcome is still
    // to come.
    again(1);
}

// Returns true if it has paused the run for the user, and false if the decision may stand. It
// takes part just in automatic mode with confirm_below_85 on.
bool AutoSequenceDialog::request_low_match_confirmation(const dgr::Decision &decision,
                                                        const QMap<QString, dgr::ScoreRecord> &results) {
    if (!auto_link || !confirm_below_85) return false;
    double score = decision.score.value_or(-1);
    // For a gap the decision's own score is set aside and the best score without an error is
    // taken, so a near miss is offered for confirmation.
    if (decision.action == QLatin1String("gap")) {
        score = -1;
        for (const dgr::ScoreRecord &r : results)
            if (r.score && !r.error) score = std::max(score, *r.score);
    }
    // -1 stands for "no score at all" and doesn't pause here. 84.9 pauses, 85.0 passes.
    if (score < 0 || score >= 85.0) return false;
    stop_for_review(QStringLiteral("Match %1% is below 85%. Confirm a DGR or skip this frame.")
                        .arg(QString::number(score, 'f', 1)));
    return true;
}

// Returns true if it has taken over the frame by opening the manual search. The reason travels in
// manual_search_reason, which visual_match reads and clears. With 42 scores and a best of 61.24 it
// says "compared 42 candidates" and "Best score: 61.2%".
bool AutoSequenceDialog::open_manual_for_gap(const dgr::Decision &decision) {
    if (decision.action != QLatin1String("gap") || !auto_link || !manual_on_gap) return false;
    std::optional<double> best;
    for (const dgr::ScoreRecord &r : LinkReview::review_scores)
        if (r.score && (!best || *r.score > *best)) best = r.score;
    manual_search_reason = QStringLiteral("Auto-link compared %1 candidates and found no acceptable match.")
                               .arg(review_scores.size());
    if (best) manual_search_reason += QStringLiteral(" Best score: %1%.").arg(QString::number(*best, 'f', 1));
    manual_search_reason += QStringLiteral(" Confirm a DGR or skip this frame to continue Auto-link.");
    pause();
    guard([this] { visual_match(); });
    return true;
}

// Opens the manual search for the frame at the cursor. Frame and remaining files are fixed at this
// moment and handed to the callbacks, so that a later confirmation can be checked against them.
void AutoSequenceDialog::visual_match() {
    // 1.
    require_context();
    // An edited but not yet applied range has to be taken over before the prompt goes, because it
    // decides which files are offered below.
    if (pause_prompt && prompt_panel_) prompt_panel_->sync_edited_range();
    dismiss_pause_prompt();
    // 2.
    if (child) {
        child->raise();
        return;
    }
    dgr::WorkingSequence &run = sequence();
    // 3.
    if (!cursor_slot()) {
        // At the end of the run the frames left unlinked get another turn; if there are none, the
        // range is finished.
        run.reopen_unlinked_frames();
        if (!cursor_slot()) throw core::ValueError(QStringLiteral("The selected PDF range is complete."));
    }
    // 4.
    const dgr::Slot expected = *cursor_slot();
    // remaining_file_paths filters by current_target, so a missing or outdated target has to be
    // replaced before the lists are built.
    if (!current_target || current_target->page != expected.first || current_target->position != expected.second) {
        current_target = target_of(expected);
        review_slot = expected;
    }
    const dgr::CandidatePaths all = remaining_file_paths();
    const dgr::CandidatePaths hinted = hinted_paths(all);
    pause();
    // 6.
    const QString reason = manual_search_reason;
    // Used once: a later search started from the button must not show the reason of an earlier
    // gap.
    manual_search_reason.clear();
    // 7.
    VisualMatchArgs args;
    args.page = expected.first;
    args.position = expected.second;
    args.candidate_paths = paths_of(hinted);
    args.range_candidate_paths = paths_of(hinted);
    args.all_candidate_paths = paths_of(all);
    for (const dgr::ReserveEntry &e : run.excluded) args.reserve_paths << resolved(run.path(e.original));
    args.on_confirm = [this, expected, all](const QString &path, int page, int position, double score) {
        confirm_visual_match(path, page, position, score, expected, all);
    };
    args.on_skip = [this](int page, int position) { skip_frame(page, position); };
    args.confirmation_text = reason;
    auto *match = new DgrVisualMatchDialog(viewer_.match, args, viewer_.match.window);
    // 8.
    child = match;
    // The end of the search is noticed when the window is destroyed, whether the user confirmed,
    // skipped or simply closed it. visual_match_closed tells these apart by the cursor.
    connect(match, &QObject::destroyed, this, [this, expected] { visual_match_closed(expected); });
    match->show();
    match->raise();
}

// Links the chosen file to the paused frame. All checks come before the first change to the
// sequence, so a confirmation for another frame or a failed verify() leaves it as it was.
void AutoSequenceDialog::confirm_visual_match(const QString &path, int page, int position, double score,
                                              dgr::Slot expected, const dgr::CandidatePaths &remaining) {
    // 1.
    require_context();
    if (dgr::Slot{page, position} != expected || cursor_slot() != expected)
        throw core::ValueError(QStringLiteral("Confirm a candidate for the paused PDF frame."));
    dgr::WorkingSequence &run = *run_;
    // 2.
    QString key;
    for (const auto &[k, p] : remaining)
        if (resolved(p) == resolved(path)) key = k;
    // 3.
    run.verify();
    // 4.
    if (auto *match = dynamic_cast<DgrVisualMatchDialog *>(child.data()); match && match->active_grid)
        remember_manual_grid(*match->active_grid, expected);
    // 5.
    if (key.isEmpty()) key = run.copy_reused(path);
    else if (!run.available().contains(key)) key = run.copy_reused(path);
    // 6.
    dgr::Decision move;
    move.name = key;
    move.score = score;
    // Brings the chosen file to the front before it is matched. With A, B, C pending: A is already
    // there and needs no move, B at place 1 gives "exclude", C at place 2 gives "insert". A file
    // that isn't pending gives "restore".
    const qsizetype place = run.pending.indexOf(key);
    if (place < 0) move.action = QStringLiteral("restore");
    else if (place == 1) move.action = QStringLiteral("exclude");
    else if (place > 1) move.action = QStringLiteral("insert");
    if (!move.action.isEmpty()) run.step(move);
    // 7.
    dgr::Decision match;
    match.action = QStringLiteral("match");
    match.name = key;
    match.score = score;
    // Marks the link as the user's own choice, in contrast to one found by the search.
    match.manual = true;
    run.step(match);
    // 8.
    finish_file_hint(true);
    add_history();
    range_selection_pending = false;
}

// Runs after the manual window is gone, however it ended, and sets the search going again. The
// child pointer is cleared first, or the next visual_match would take the window for still open.
void AutoSequenceDialog::visual_match_closed(dgr::Slot expected) {
    // 1.
    child = nullptr;
    if (closed) return;
    // 2.
    raise();
    // 3.
    guard([this, expected] {
        // If the cursor still stands on the frame, it was neither confirmed nor skipped, and
        // closing the window counts as a skip. After a confirmation the cursor has moved on and
        // nothing is skipped.
        if (cursor_slot() == expected) skip_frame(expected.first, expected.second);
        pause();
        range_selection_pending = false;
        resume();
    });
}

// Learns cell size and stone diameter from a grid aligned by hand, so that later frames can be
// compared with them. Both lists hold the newest value first and at most three values.
void AutoSequenceDialog::remember_manual_grid(const DgrVisualMatchDialog::ActiveGrid &grid, dgr::Slot expected) {
    const recognition::BoardRanges &r = grid.ranges;
    // At least 1, so that a range with a single column or row doesn't divide by zero. Columns 0 to
    // 18 with corners 540 apart give a step of 30.
    const double cols = std::max(1, r.col_to - r.col_from), rows = std::max(1, r.row_to - r.row_from);
    // 1.
    const std::pair<double, double> pair{(grid.corners[2] - grid.corners[0]) / cols,
                                         (grid.corners[3] - grid.corners[1]) / rows};
    // 2.
    dgr::GridSteps kept{pair};
    // An earlier step survives if its width or height differs from the new one by more than 8
    // percent. Against a new step of 30 by 30, 31 by 31 is dropped as the same size, while 33 by
    // 33 stays.
    for (const auto &earlier : steps)
        if (std::abs(earlier.first / pair.first - 1) > 0.08 || std::abs(earlier.second / pair.second - 1) > 0.08)
            if (kept.size() < 3) kept.push_back(earlier);
    steps = kept;
    // 3.
    const double diameter = grid.diameter * (pair.first + pair.second) / 2.0;
    // The grid gives the diameter as a share of a cell: 0.9 with a step of 30 makes 27. Earlier
    // diameters are kept by the same 8 percent rule.
    std::vector<double> diameters{diameter};
    for (double earlier : stone_diameters)
        if (std::abs(earlier / diameter - 1) > 0.08 && diameters.size() < 3) diameters.push_back(earlier);
    stone_diameters = diameters;
    write_settings([&](QJsonObject &record) {
        QJsonArray pairs, values;
        // The settings hold a third of the values in memory: a step of 30 is written as 10.
        for (const auto &[a, b] : steps) pairs.append(QJsonArray{a / 3.0, b / 3.0});
        for (double d : stone_diameters) values.append(d / 3.0);
        record.insert(QStringLiteral("manual_grid_steps_pdf"), pairs);
        record.insert(QStringLiteral("manual_stone_diameters_pdf"), values);
    });
    // 4.
    const auto found = placements.find(expected);
    // Steps and diameters have been saved by now; without a placement or a crop just the prepared
    // frame is left out.
    if (found == placements.end() || grid.crop.empty()) return;
    dgr::FastFrame prepared;
    prepared.normalized = grid.normalized;
    // Ranges, size and diameter are the entries that compare_hint_files reads back from a prepared
    // frame. The diameter here is the share of a cell, not the pixel value computed above.
    prepared.data.insert(QStringLiteral("ranges"), QJsonArray{r.col_from, r.col_to, r.row_from, r.row_to});
    prepared.data.insert(QStringLiteral("size"), QJsonArray{grid.size.width(), grid.size.height()});
    prepared.data.insert(QStringLiteral("diameter"), grid.diameter);
    prepared.data.insert(QStringLiteral("auto_safe"), true);
    prepared.data.insert(QStringLiteral("view"),
                         QJsonArray{r.col_from, r.col_to, r.row_from, r.row_to, found->second.stored.is_arbitrary()});
    prepared.data.insert(QStringLiteral("manual"), true);
    prepared.data.insert(QStringLiteral("features"), recognition::image_features(grid.normalized, grid.diameter));
    // Has to come after both lists were replaced, since it stores the frame together with them.
    dgr::store_prepared(grid.crop, found->second, stone_diameters, cache_file(), prepared, steps, true);
}

// Opens the editor's geometry window over the pages in use: those of the sequence's frames or,
// before one is loaded, of the owner's targets. Frames on pages 14, 12 and 19 open pages 12 to 19.
void AutoSequenceDialog::open_geometry() {
    // 1.
    require_context();
    pause();
    geometry_ready = false;
    // 2.
    std::vector<int> pages;
    if (run_)
        for (const dgr::Slot &s : run_->context.frames) pages.push_back(s.first);
    else
        for (const BookTarget &t : owner_.targets()) pages.push_back(t.page);
    // Also protects the next step: with an empty list both iterators would point at the end and
    // must not be read.
    if (pages.empty()) throw core::ValueError(QStringLiteral("The current range has no marked frames."));
    const auto [low, high] = std::minmax_element(pages.begin(), pages.end());
    // 3.
    QWidget *dialog = nullptr;
    QString failure;
    if (!viewer_.open_board_geometry) {
        failure = QStringLiteral("Board geometry: there is no board geometry window here; it is opened from the "
                                 "book editor's main window over its open book.");
    } else {
        try {
            dialog = viewer_.open_board_geometry(*low, *high);
        } catch (const std::exception &e) {
            failure = QStringLiteral("Board geometry: the window could not be opened:\n") + core::error_text(e);
        }
        if (!dialog && failure.isEmpty())
            failure = QStringLiteral("Board geometry: the window could not be opened for pages %1–%2 (no open book, "
                                     "or the book editor could not build it).")
                          .arg(*low)
                          .arg(*high);
    }
    if (!dialog) {
        // Without the editor's board geometry window the dialog counts as closed at once.
        toolkit::dialogs().show_info(this, QStringLiteral("Board Geometry"), failure);
        // Called directly because no window exists whose destruction could trigger it; the dialog
        // still gets back to its startable state.
        geometry_closed();
        return;
    }
    child = dialog;
    // 4.
    connect(dialog, &QObject::destroyed, this, [this] { geometry_closed(); });
    dialog->raise();
}

// The sequence is loaded again because the boards may have moved. The range text is put back
// afterwards, so the reload can't lose what the user entered. The run doesn't continue by itself:
// the flags are reset and Start has to be pressed.
void AutoSequenceDialog::geometry_closed() {
    // 4.
    child = nullptr;
    if (closed) return;
    if (run_) {
        const QString text = file_range_text;
        load_sequence(*run_);
        file_range_text = text;
    }
    geometry_ready = false;
    started_ = false;
    set_start_enabled(true);
    set_status(QStringLiteral("Geometry updated. Click Start to check and continue."));
}

// Shows the cells of the last analysed frame, and needs both its features with a "classes" array
// and its ranges.
void AutoSequenceDialog::show_fast_cells() {
    // 1.
    if (!fast_cell_features || !fast_cell_features->value(QLatin1String("classes")).isArray() || !fast_cell_ranges) {
        set_status(QStringLiteral("Fast cell map is not ready. Click Start and wait for the first analyzed frame."));
        return;
    }
    // 2.
    pause();
    // The target stored with the features comes first, because the cursor may have moved on since;
    // the current target is the substitute.
    const BookTarget frame = fast_cell_target ? *fast_cell_target : current_target.value_or(BookTarget{});
    auto *map = new FastCellMap(this, *fast_cell_features, *fast_cell_ranges, frame.page, frame.position);
    child = map;
    map->show();
}

} // namespace eklo::book::editor
