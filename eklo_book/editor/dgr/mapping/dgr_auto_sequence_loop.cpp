// The frame loop of the automatic sequence window: one frame is one run of next_frame, one worker
// thread that only reads, and one poll on the window thread that takes the decision.
#include "eklo_book/editor/dgr/mapping/dgr_auto_sequence_dialog.h"
#include "eklo_book/editor/dgr/mapping/dgr_fast_cell_map.h"
#include "eklo_book/editor/dgr/mapping/dgr_match_cache.h"
#include "eklo_core/errors.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <set>

namespace eklo::book::editor {

namespace {

namespace wf = dgr_workflows;

QString frame_text(dgr::Slot s) { return QStringLiteral("p%1 / #%2").arg(s.first).arg(s.second); }

// A linear scan by key, since the paths are an ordered list of key and path pairs and not a map;
// that order carries the search priority.
bool offers(const dgr::CandidatePaths &paths, const QString &key) {
    return std::any_of(paths.begin(), paths.end(), [&](const auto &e) { return e.first == key; });
}

QStringList keys_of(const dgr::CandidatePaths &paths) {
    QStringList out;
    for (const auto &[key, path] : paths) out << key;
    return out;
}

// The keys of the paths that are not pending, in path order. dgr::decide takes them beside the
// pending keys, so that reserve or reused files can compete for the frame too.
QStringList others(const dgr::CandidatePaths &paths, const QStringList &pending) {
    QStringList out;
    for (const auto &[key, path] : paths)
        if (!pending.contains(key)) out << key;
    return out;
}

// Incompatible files are dropped here, so a key absent from the results means "not compared or not
// comparable". Files whose comparison failed stay in, with their error text in the record.
dgr::Comparison to_comparison(const dgr::CachedComparison &cached) {
    dgr::Comparison out;
    out.cache_hits = cached.hits;
    for (const auto &[key, score] : cached.results) {
        if (score.incompatible) continue;
        out.results.insert(key, dgr::ScoreRecord{score.score, score.error});
    }
    return out;
}

} // namespace

// Runs on the worker thread and works from the job's copies alone. The stages narrow the hinted
// files first; only when they leave a gap or a review may the search widen to the remaining
// candidates. An exception is left to the worker's wrapper, which turns it into an outcome with an
// error.
FrameOutcome search_frame(const FrameJob &job, const std::function<bool()> &cancelled,
                          const std::function<void()> &expanding) {
    FrameOutcome out;
    std::optional<dgr::PreparedFrame> prepared;
    dgr::ReferenceCache reference;
    // Captures prepared and reference by reference: both are filled in further down, and every
    // later call then picks them up. Until prepared is set, the reference cache is withheld and a
    // null pointer goes in its place.
    const auto compare = [&](const dgr::CandidatePaths &subset) {
        return to_comparison(dgr::compare_cached(job.crop, job.item, job.diameters, subset, job.database, cancelled,
                                                 prepared, prepared ? &reference : nullptr, job.grid_steps));
    };
    dgr::SearchResult search;
    if (job.fast) {
        // a.
        const dgr::FastFrame fast = dgr::prepare_fast(job.crop, job.item, job.diameters, job.database, job.grid_steps);
        // b.
        dgr::CandidatePaths order = job.hinted;
        // Without neighbour search the queue order has no meaning for the ranking, so the files go
        // in natural name order. The sort is stable, so names that compare equal keep their queue
        // order.
        if (!job.neighbor_search)
            std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) {
                return wf::natural_less(wf::natural_key(a.first), wf::natural_key(b.first));
            });
        out.features = fast.data.value(QLatin1String("features")).toObject();
        out.ranges = dgr::ranges_from_json(fast.data.value(QLatin1String("ranges")));
        // c.
        const std::map<QString, double> cached = dgr::cached_exact_scores(job.crop, job.item, job.diameters, job.hinted,
                                                                          job.database, job.grid_steps);
        // The shortcut needs a cached score for every hinted file and a range that holds back
        // none. With 40 candidates, 40 hinted and 40 cached, the decision is taken at once; with
        // 39 cached, the ranking runs. As the range admits all, leaving here also skips no
        // expansion. The empty check is needed because 0 cached of 0 hinted would pass the size
        // test.
        if (!job.hinted.empty() && cached.size() == job.hinted.size() && job.range_admits_all) {
            for (const auto &[key, score] : cached) out.results.insert(key, dgr::ScoreRecord{score, {}});
            out.cache_hits = int(cached.size());
            out.decision = dgr::decide(job.pending, out.results, job.threshold, 5.0, others(job.hinted, job.pending));
            out.label = QStringLiteral("cached global");
            return out;
        }
        // d.
        const dgr::Ranking ranking = dgr::rank_candidates(fast, order, job.database, cancelled);
        // e.
        const QJsonArray size = fast.data.value(QLatin1String("size")).toArray();
        // A missing size falls back to 19 by 19 and a missing diameter to 0.9. From this
        // assignment on, compare passes the prepared frame along with the reference cache.
        prepared = dgr::PreparedFrame{fast.normalized, *out.ranges, QSize(size.at(0).toInt(19), size.at(1).toInt(19)),
                                      fast.data.value(QLatin1String("diameter")).toDouble(0.9)};
        // f.
        if (!ranking.errors.empty()) {
            // A ranking with errors cannot be relied on for distances or ceilings, so the staging
            // falls back to the plain one, unanchored and without fingerprints, though still in
            // the order the ranking gave.
            search = dgr::compare_in_stages(ranking.order, job.pending, compare, false, std::nullopt, cancelled,
                                            job.threshold);
        } else {
            QMap<QString, double> distances;
            for (const auto &[key, d] : ranking.distances) distances.insert(key, d);
            QMap<QString, QString> prints;
            for (const auto &[key, f] : ranking.fingerprints) prints.insert(key, f);
            QMap<QString, double> ceilings;
            for (const auto &[key, c] : ranking.ceilings) ceilings.insert(key, c);
            // Has to be set before the staged search starts, because compare hands this cache to
            // the comparisons by pointer.
            reference.analysis = ranking.reference;
            search = dgr::compare_fast_stages(ranking.order, job.pending, compare, distances, prints, cancelled,
                                              job.threshold, job.anchored, ceilings);
        }
    } else {
        search = dgr::compare_in_stages(job.hinted, job.pending, compare, job.anchored, job.fingerprints, cancelled,
                                        job.threshold);
    }
    out.results = search.results;
    out.cache_hits = search.cache_hits;
    out.decision = search.decision;
    out.label = search.label;
    // 3.
    const QString action = out.decision->action;
    // Widening needs four things: the option, candidates outside the range, an undecided result
    // and a search that is still wanted. A clear match inside the range therefore ends the search
    // even if a file outside it might score higher.
    if (job.expand && job.hinted.size() < job.candidates.size() &&
        (action == QLatin1String("gap") || action == QLatin1String("review")) && !(cancelled && cancelled())) {
        // Sent before the long comparison so that the window can report the expansion while it
        // runs.
        expanding();
        dgr::CandidatePaths rest;
        // Whatever has no result yet is compared, which covers files outside the range and also
        // hinted ones the stages left out. With 50 candidates and 10 results, 40 are left.
        for (const auto &entry : job.candidates)
            if (!out.results.contains(entry.first)) rest.push_back(entry);
        const dgr::Comparison more = compare(rest);
        for (auto it = more.results.begin(); it != more.results.end(); ++it) out.results.insert(it.key(), it.value());
        out.cache_hits += more.cache_hits;
        // The decision is taken afresh over old and new scores together, now with the pending keys
        // of all candidates; the earlier list held only those within the range.
        out.decision = dgr::decide(job.all_pending, out.results, job.threshold, 5.0,
                                   others(job.candidates, job.all_pending));
        out.label = QStringLiteral("expanded global");
    }
    return out;
}

void AutoSequenceDialog::next_frame() {
    // 1.
    timer_ = 0;
    // A timer may fire after the run was paused or closed, so the state is checked again here and
    // not only where the timer is set.
    if (closed || paused || !started_ || !run_) return;
    // 2.
    if (pause_if_context_changed()) return;
    // 3.
    if (auto_link) {
        // The file range comes before the geometry preflight, and both come before any frame is
        // prepared. Each branch returns with the cursor untouched, so the same frame is taken up
        // when the loop is entered again.
        if (range_selection_pending) {
            stop_for_review(QStringLiteral("Choose a file range, selected files, or All to start the search."), true);
            return;
        }
        if (!geometry_ready) {
            preflight_geometry();
            return;
        }
    }
    dgr::WorkingSequence &run = *run_;
    try {
        // 4.
        status_colour_.clear();
        // Runs before the cursor and the pending and excluded lists are read below, so those reads
        // see the sequence as this call leaves it.
        run.prepare_next_frame();
        // 5.
        const auto &frames = run.context.frames;
        // The cursor is zero based: with 12 frames, 11 is the last one and 12 ends the run, which
        // is saved as ready and summarised.
        if (std::size_t(run.cursor) >= frames.size()) {
            running = false;
            run.persist(QStringLiteral("ready"));
            show_summary();
            return;
        }
        // 6.
        const dgr::Slot at = frames[std::size_t(run.cursor)];
        // Target and slot are set and the old scores dropped before anything below can fail, so a
        // prompt raised by an error belongs to this frame. take_outcome reads the slot back later.
        current_target = target_of(at);
        review_slot = at;
        review_scores.clear();
        review_candidate_paths.reset();
        const QString where =
            QStringLiteral("PDF frame %1 / %2 — %3").arg(run.cursor + 1).arg(frames.size()).arg(frame_text(at));
        set_status(QString::fromUtf8("%1; checking %2 pending + %3 reserved DGR\u2026")
                       .arg(where)
                       .arg(run.pending.size())
                       .arg(run.excluded.size()));
        // 7.
        const int generation_taken = generation_;
        running = true;
        // 8.
        const dgr::CandidatePaths candidates = hint_explicit ? remaining_file_paths()
                                                             : eligible_file_paths(candidate_paths());
        const dgr::CandidatePaths hinted = hinted_paths(candidates);
        // 9.
        if (!expand_hint && has_file_hint() && (awaiting_file_range || hinted.empty())) {
            // Nothing in the range can be compared, or a new range is still awaited. The running
            // flag goes down before the prompt opens. With expansion on, this branch is passed
            // over, because the search can go beyond the range.
            running = false;
            stop_for_next_batch();
            return;
        }
        // 10.
        FrameJob job;
        // Everything the worker needs is gathered into the job on the window thread, so the search
        // never reads the window's own members.
        job.threshold = minimum_match();
        job.item = placement_of(at);
        job.crop = crop_for_item(job.item);
        current_crop = job.crop;
        // 11.
        job.fast = auto_link && fast_prefilter;
        // Both lists follow the order of the run's queue, not that of the paths; one is limited to
        // the range, the other to all candidates.
        for (const QString &key : run.pending)
            if (offers(hinted, key)) job.pending << key;
        for (const QString &key : run.pending)
            if (offers(candidates, key)) job.all_pending << key;
        int matches = 0;
        for (const QJsonValue &row : run.history)
            if (row.toObject().value(QLatin1String("action")).toString() == QLatin1String("match")) ++matches;
        // Every twentieth match forces a search that is not anchored to nearby files: with 19
        // matches in the history the anchor may be used, with 20 it is not, with 21 it may be
        // again. With no match yet the remainder is 0 as well, so the first search is never
        // anchored.
        job.anchored = auto_link && neighbor_search && !include_done_option && matches % 20 != 0 &&
                       dgr::has_sequence_anchor(run);
        job.candidates = candidates;
        job.hinted = hinted;
        job.neighbor_search = neighbor_search;
        job.expand = expand_hint;
        job.range_admits_all = hinted.size() == candidates.size();
        job.diameters = stone_diameters;
        job.grid_steps = steps;
        job.database = cache_file();
        job.fingerprints = run.hashes;
        // 12.
        set_status(
            QStringLiteral("%1; searching %2; %3 candidates available.")
                .arg(where, job.anchored ? QStringLiteral("nearby files first") : QStringLiteral("all available files"))
                .arg(hinted.size()));
        // 13.
        auto queue = std::make_shared<core::ResultQueue<FrameMessage>>();
        // Only one search runs at a time. This blocks the window thread until the previous worker
        // returns; a changed generation tells that worker to stop early.
        worker.waitForFinished();
        // Captures copies and shared pointers but not the window, so a worker that outlives its
        // run touches no window state.
        worker = QtConcurrent::run([job, queue, search = frame_search, generation = generation_counter_,
                                    generation_taken] {
            const auto cancelled = [generation, generation_taken] { return generation->load() != generation_taken; };
            try {
                queue->push(search(job, cancelled, [queue] { queue->push(QStringLiteral("expanding")); }));
            } catch (const std::exception &e) {
                // An exception must still produce a message: with an empty queue, poll would
                // reschedule itself without end.
                FrameOutcome failed;
                failed.error = QString::fromUtf8(e.what());
                queue->push(failed);
            }
        });
        poll(generation_taken, queue, hinted);
    } catch (const std::exception &e) {
        running = false;
        stop_for_review(QString::fromUtf8(e.what()));
    }
}

void AutoSequenceDialog::poll(int generation_taken, std::shared_ptr<core::ResultQueue<FrameMessage>> queue,
                              dgr::CandidatePaths hinted) {
    // 1.
    timer_ = 0;
    // A result of an older generation is dropped and no new timer is set, which ends this chain of
    // polls.
    if (closed || generation_ != generation_taken) return;
    if (pause_if_context_changed()) return;
    std::vector<FrameMessage> messages = queue->drain();
    if (messages.empty()) {
        schedule(40, [this, generation_taken, queue, hinted] { poll(generation_taken, queue, hinted); });
        return;
    }
    for (std::size_t i = 0; i < messages.size(); ++i) {
        // 2.
        if (std::holds_alternative<QString>(messages[i])) {
            report_search_expansion();
            // If the notice is the last message, the outcome is still to come and polling goes on.
            // Otherwise the outcome was drained in the same batch and the loop moves on to it.
            if (i + 1 == messages.size()) {
                schedule(1, [this, generation_taken, queue, hinted] { poll(generation_taken, queue, hinted); });
                return;
            }
            continue;
        }
        take_outcome(std::get<FrameOutcome>(std::move(messages[i])), hinted);
        return;
    }
}

void AutoSequenceDialog::take_outcome(FrameOutcome outcome, const dgr::CandidatePaths &hinted) {
    // 3.
    running = false;
    cache_hits += outcome.cache_hits;
    // Two base classes each have a member of this name. The plain name is LinkReview's through the
    // using declaration, so the file hint side needs its own assignment.
    review_scores = outcome.results;
    FileHintOwner::review_scores = outcome.results;
    // Has to come before the decision is read, because a failed outcome carries none.
    if (!outcome.error.isEmpty()) {
        stop_for_review(outcome.error);
        return;
    }
    const dgr::Slot at = *review_slot;
    // 4.
    QStringList cell_counts;
    // Only the fast search fills these in; after a name-staged search the previous cell map data
    // stays, along with the target it belongs to.
    if (outcome.features && outcome.ranges) {
        fast_cell_features = *outcome.features;
        fast_cell_ranges = *outcome.ranges;
        fast_cell_target = current_target;
        fast_cell_summary.clear();
        if (outcome.features->value(QLatin1String("classes")).isArray()) {
            const QMap<QString, int> counted = cell_summary(*outcome.features);
            for (int code = 0; code < int(CLASSES.size()); ++code) {
                const QString name = cell_class_name(code);
                const int count = counted.value(name);
                fast_cell_summary.insert(name, count);
                cell_counts << QStringLiteral("%1: %2").arg(name).arg(count);
            }
            if (QPushButton *cells = button(QStringLiteral("Fast Cell Map"))) {
                cells->setText(QString::fromUtf8("Fast Cell Map \u2014 %1\u2026").arg(frame_text(at)));
                cells->setEnabled(true);
            }
        }
    }
    // 5.
    QString status = QStringLiteral("%1: %2 search — %3 / %4 candidates compared.")
                         .arg(frame_text(at), outcome.label)
                         .arg(outcome.results.size())
                         .arg(hinted.size());
    if (auto_link && outcome.features && !cell_counts.isEmpty())
        status += QStringLiteral("\nFast cells: ") + cell_counts.join(QStringLiteral(", "));
    set_status(status);
    // 6.
    const dgr::Decision decision = *outcome.decision;
    // A gap within a limited range only says that these files do not fit, so it is not recorded as
    // a gap of the sequence; the user picks another range first.
    if (decision.action == QLatin1String("gap") && has_file_hint() && !expand_hint) {
        stop_for_next_batch(QStringLiteral("No match in the selected file range. Choose the next range or use All."));
        return;
    }
    if (decision.action == QLatin1String("review")) {
        stop_for_review(decision.reason);
        return;
    }
    // From here a true return means the frame has been handed to the user. Both checks come before
    // step_decision, so the working sequence has not been changed at that point.
    if (request_low_match_confirmation(decision, outcome.results)) return;
    if (open_manual_for_gap(decision)) return;
    try {
        step_decision(decision, hinted);
    } catch (const std::exception &e) {
        stop_for_review(QString::fromUtf8(e.what()));
        return;
    }
    // 7.
    schedule_next_frame(1);
}

void AutoSequenceDialog::step_decision(dgr::Decision decision, const dgr::CandidatePaths &hinted) {
    dgr::WorkingSequence &run = *run_;
    // A chosen name the run does not list as available needs a copy of its own before it can be
    // linked.
    if (decision.action != QLatin1String("gap") && !decision.name.isEmpty() &&
        !run.available().contains(decision.name)) {
        // A file of "Done/" or "Used/": linked through an extra copy.
        const dgr::CandidatePaths offered = candidate_paths();
        QString path;
        for (const auto &[key, p] : offered)
            if (key == decision.name) path = p;
        if (path.isEmpty()) path = dgr::original_path(dgr::origin_source(run), decision.name, &candidate_cache);
        // The decision continues under the name of the new copy, as a plain match.
        decision.name = run.copy_reused(path);
        decision.action = QStringLiteral("match");
    }
    const bool inside = offers(hinted, decision.name);
    if (decision.action != QLatin1String("gap")) {
        // The original names of the reserve entries let sequence_decision tell a pending file from
        // a reserved one and adjust the action to suit.
        QStringList reserve;
        for (const dgr::ReserveEntry &e : run.excluded) reserve << e.original;
        decision = dgr::sequence_decision(run.pending, reserve, decision);
    }
    run.step(decision);
    const QString action = decision.action;
    // These actions take two steps: the first applies the change itself, the second repeats the
    // same decision as a match for the frame. An insert thus runs as insert, then match, while a
    // plain match or a gap takes one step.
    if (action == QLatin1String("insert") || action == QLatin1String("exclude") || action == QLatin1String("restore")) {
        dgr::Decision match = decision;
        match.action = QStringLiteral("match");
        run.step(match);
    }
    // A gap used no file, so the file hint is left as it stands.
    if (action != QLatin1String("gap")) finish_file_hint(inside);
    add_history();
}

} // namespace eklo::book::editor
