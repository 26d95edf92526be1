/*
 * Finds the DGR candidate that fits a frame by comparing ever longer stretches of the candidate
 * list, so that a clear winner near the front spares the rest. Both staged searches split the
 * candidates into pending and reserve keys, collect scores in a Search and call decide after every
 * stage. An early stage ends the search only if the winner passes extra limits on score and lead;
 * the stage that covers the full list accepts what decide returns. A winner's place in the pending
 * queue then determines the action.
 */
#include "eklo_book/editor/dgr/mapping/dgr_sequence_search.h"

#include "eklo_core/errors.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <set>

namespace eklo::book::dgr {

namespace {

// The outcome when a search ends without a choice to act on, such as a cancelled one or one with
// identical candidates.
Decision review(const QString &reason) {
    Decision d;
    d.action = QStringLiteral("review");
    d.reason = reason;
    return d;
}

// With a, b and c pending, a gives match, b gives exclude and c gives insert. A key that is not
// pending would also give insert, so callers check membership first.
QString action_by_index(const QStringList &pending, const QString &key) {
    const qsizetype index = pending.indexOf(key);
    return index == 0 ? QStringLiteral("match") : index == 1 ? QStringLiteral("exclude") : QStringLiteral("insert");
}

// The pending keys (in queue order) and the reserve keys (in candidate order) among the paths.
struct Split {
    QStringList pending, reserve;
};
Split split(const CandidatePaths &paths, const QStringList &pending) {
    std::set<QString> keys;
    for (const auto &entry : paths) keys.insert(entry.first);
    Split out;
    // Pending keys without a path are dropped, so a position in out.pending can differ from the
    // position in the queue.
    for (const QString &key : pending)
        if (keys.count(key)) out.pending << key;
    for (const auto &entry : paths)
        if (!out.pending.contains(entry.first)) out.reserve << entry.first;
    return out;
}

// Gathers results over the stages of one search. It keeps references to the paths and the compare
// function, and a pointer to the skipped keys, so all of them must outlive it.
struct Search {
    const CandidatePaths &paths;
    const CompareCandidates &compare;
    SearchResult out;
    const std::set<QString> *skipped = nullptr; // never compared

    bool due(const QString &key) const { return !out.results.contains(key) && !(skipped && skipped->count(key)); }

    void run(const CandidatePaths &subset) {
        if (subset.empty()) return;
        Comparison c = compare(subset);
        for (auto it = c.results.begin(); it != c.results.end(); ++it) out.results.insert(it.key(), it.value());
        out.cache_hits += c.cache_hits;
    }
    // The first `limit` candidates that have no result yet.
    void compare_first(std::size_t limit) {
        CandidatePaths subset;
        // The limit counts positions in the list, not comparisons: after a stage of 8, a limit of
        // 32 compares only positions 8 to 31, less those already compared or skipped.
        for (std::size_t i = 0; i < limit && i < paths.size(); ++i)
            if (due(paths[i].first)) subset.push_back(paths[i]);
        run(subset);
    }
    // Results and cache hits gathered so far go out with every decision, including a cancelled
    // one.
    SearchResult finish(Decision decision, const QString &label) {
        out.decision = std::move(decision);
        out.label = label;
        return out;
    }
    // Keys without a result are left out, so decide receives only what was compared.
    QMap<QString, ScoreRecord> results_of(const QStringList &keys) const {
        QMap<QString, ScoreRecord> r;
        for (const QString &k : keys)
            if (out.results.contains(k)) r.insert(k, out.results.value(k));
        return r;
    }
};

// Sorting and removing repeats lets short lists collapse into fewer stages: with 5 candidates, the
// limits 8, 32 and all become the single stage 5. Both callers include the full length, which is
// therefore the last stage.
std::vector<std::size_t> stage_limits(std::vector<std::size_t> values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// A record with an error does not count, even if it also carries a score.
bool usable(const ScoreRecord &r) { return r.score && !r.error; }

} // namespace

double match_threshold(const QVariant &value) {
    const QString refusal = QStringLiteral("Match percentage must be a number from 0 to 100.");
    double number = 0;
    if (value.typeId() == QMetaType::QString) {
        QString text = value.toString().trimmed();
        // Accepts a decimal comma, so 92,5 reads as 92.5. Text with both a thousands point and a
        // comma ends up with two points and is refused.
        text.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        number = text.toDouble(&ok);
        if (!ok) throw core::ValueError(refusal);
    } else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Int ||
               value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Float ||
               value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::ULongLong) {
        number = value.toDouble();
    } else {
        throw core::ValueError(refusal);
    }
    if (!std::isfinite(number) || number < 0 || number > 100) throw core::ValueError(refusal);
    return number;
}

// True only when the newest history entry is a match of at least 95 for the frame just before the
// cursor, and no gap awaits review.
bool has_sequence_anchor(const WorkingSequence &sequence) {
    if (sequence.gap_review || sequence.history.isEmpty()) return false;
    const QJsonObject last = sequence.history.last().toObject();
    if (last.value(QLatin1String("action")).toString() != QLatin1String("match")) return false;
    if (!last.value(QLatin1String("score")).isDouble() || last.value(QLatin1String("score")).toDouble() < 95.0)
        return false;
    // At cursor 0 there is no previous frame. The test also keeps the index used below inside the
    // frame list.
    if (sequence.cursor <= 0 || std::size_t(sequence.cursor - 1) >= sequence.context.frames.size()) return false;
    const QJsonArray frame = last.value(QLatin1String("frame")).toArray();
    if (frame.size() != 2) return false;
    const Slot previous = sequence.context.frames[std::size_t(sequence.cursor - 1)];
    // With the cursor at 5, the entry must name the page and position of frames[4]; an entry for
    // another frame is no anchor.
    return Slot{frame.at(0).toInt(), frame.at(1).toInt()} == previous;
}

SearchResult compare_in_stages(const CandidatePaths &paths, const QStringList &pending,
                               const CompareCandidates &compare, bool anchored,
                               const std::optional<QMap<QString, QString>> &fingerprints,
                               const std::function<bool()> &cancelled, double threshold) {
    // Refuses a bad threshold with a ValueError before anything is compared.
    threshold = match_threshold(threshold);
    const std::size_t n = paths.size();
    const Split all = split(paths, pending);
    Search search{paths, compare, {}};
    // With 100 candidates an anchored search runs at 8, 32 and 100, and with 20 at 8 and 20.
    // Without an anchor the order of the list earns no trust and everything is compared at once.
    const std::vector<std::size_t> limits = anchored ? stage_limits({std::min<std::size_t>(8, n),
                                                                     std::min<std::size_t>(32, n), n})
                                                     : std::vector<std::size_t>{n};
    for (const std::size_t limit : limits) {
        // Checked between stages only; within a stage, stopping is up to the compare function.
        if (cancelled && cancelled()) return search.finish(review(QStringLiteral("Search cancelled")), "cancelled");
        search.compare_first(limit);
        QStringList first;
        for (std::size_t i = 0; i < limit; ++i) first << paths[i].first;
        QStringList stage_pending, stage_reserve;
        for (const QString &k : all.pending)
            if (first.contains(k)) stage_pending << k;
        for (const QString &k : all.reserve)
            if (first.contains(k)) stage_reserve << k;
        Decision decision = decide(stage_pending, search.results_of(first), threshold, 5.0, stage_reserve);
        // Everything has been compared, so the decision stands as it is and the stricter limits
        // below do not apply.
        if (limit == n) return search.finish(decision, QStringLiteral("global"));
        // The first path is the expected one and may win on weaker evidence. A score of 96 with a
        // runner-up at 90 is enough for it, while any other candidate needs 98, a lead of 8 and a
        // stage of at least 32.
        const bool expected = !paths.empty() && decision.name == paths.front().first;
        const double minimum = expected ? 95.0 : 98.0, margin = expected ? 5.0 : 8.0;
        std::vector<double> scores;
        bool complete = true;
        // One missing or failed comparison forbids an early stop, because that candidate might
        // have been the better one.
        for (const QString &k : first) {
            if (!search.out.results.contains(k)) {
                complete = false;
                continue;
            }
            const ScoreRecord &r = search.out.results[k];
            if (!usable(r)) complete = false;
            else scores.push_back(*r.score);
        }
        std::sort(scores.rbegin(), scores.rend());
        const bool stop = (expected || limit >= 32) && all.pending.contains(decision.name) &&
                          decision.action != QLatin1String("review") && complete && !scores.empty() &&
                          scores[0] >= minimum && (scores.size() == 1 || scores[0] - scores[1] >= margin);
        if (!stop) continue;
        // Candidates beyond this stage with the winner's fingerprint would otherwise go unnoticed.
        // They are compared so that their scores are in the result, and the choice among them is
        // left to review.
        if (fingerprints && fingerprints->contains(decision.name)) {
            const QString own = fingerprints->value(decision.name);
            CandidatePaths twins;
            for (std::size_t i = limit; i < n; ++i)
                if (!search.out.results.contains(paths[i].first) && fingerprints->value(paths[i].first) == own)
                    twins.push_back(paths[i]);
            if (!twins.empty()) {
                search.run(twins);
                return search.finish(review(QStringLiteral("Identical DGR candidates outside the neighborhood")),
                                     QStringLiteral("neighbors"));
            }
        }
        // Uses the full queue, not the split one: if a and b are pending but only b has a path, b
        // is first in the split list yet second in the queue, and must give exclude.
        decision.action = action_by_index(pending, decision.name);
        decision.extra.insert(QStringLiteral("search"), QStringLiteral("neighbors"));
        decision.extra.insert(QStringLiteral("compared"), int(search.out.results.size()));
        decision.extra.insert(QStringLiteral("available"), int(n));
        return search.finish(decision, QStringLiteral("neighbors"));
    }
    return search.finish(review(QStringLiteral("Incomplete comparison")), QStringLiteral("global"));
}

// Takes the coarse scores as a guide to which candidates outside the current stage could still
// beat the best one, and compares just those before stopping early.
SearchResult compare_fast_stages(const CandidatePaths &paths, const QStringList &pending,
                                 const CompareCandidates &compare, const QMap<QString, double> &coarse_scores,
                                 const QMap<QString, QString> &coarse_fingerprints,
                                 const std::function<bool()> &cancelled, double threshold, bool anchored,
                                 const QMap<QString, double> &ceilings) {
    threshold = match_threshold(threshold);
    constexpr double margin = 5.0;
    const std::size_t n = paths.size();
    const Split all = split(paths, pending);
    // Below this a candidate scores under the threshold and more than the margin under any best
    // that reaches it: the decision is the same with or without its score.
    const double cutoff = threshold - margin;
    std::set<QString> hopeless;
    // With a threshold of 90 the cutoff is 85: a ceiling of 84.9 is skipped and one of 85 is
    // compared. Candidates without a ceiling are always kept.
    for (auto it = ceilings.begin(); it != ceilings.end(); ++it)
        if (*it < cutoff) hopeless.insert(it.key());
    Search search{paths, compare, {}, &hopeless};
    std::vector<std::size_t> wanted{std::min<std::size_t>(20, n), std::min<std::size_t>(60, n), n};
    // The order of pushing does not matter, since stage_limits sorts. An anchored search over 100
    // candidates runs at 8, 20, 60 and 100.
    if (anchored) wanted.push_back(std::min<std::size_t>(8, n));
    const std::vector<std::size_t> limits = stage_limits(wanted);

    // Judges everything compared so far, including rivals from beyond the current limit. Only a
    // pending winner has its action reset from the queue; a reserve winner or a review keeps what
    // decide gave.
    const auto compared_decision = [&] {
        QStringList with_pending, with_reserve;
        for (const QString &k : all.pending)
            if (search.out.results.contains(k)) with_pending << k;
        for (const QString &k : all.reserve)
            if (search.out.results.contains(k)) with_reserve << k;
        Decision d = decide(with_pending, search.results_of(with_pending + with_reserve), threshold, margin,
                            with_reserve);
        if (all.pending.contains(d.name) && d.action != QLatin1String("review"))
            d.action = action_by_index(pending, d.name);
        return d;
    };
    const auto ranked = [&] {
        QStringList keys;
        // Results without a score are filtered out because the sort dereferences it. The stable
        // sort keeps equal scores in path order.
        for (const auto &entry : paths)
            if (search.out.results.contains(entry.first) && search.out.results[entry.first].score) keys << entry.first;
        std::stable_sort(keys.begin(), keys.end(), [&](const QString &a, const QString &b) {
            return *search.out.results[a].score > *search.out.results[b].score;
        });
        return keys;
    };
    // Smaller means closer here. A candidate without a coarse score counts as 1.0, which fails the
    // 0.3 limit and lies outside the 0.06 band.
    const auto coarse = [&](const QString &key) { return coarse_scores.value(key, 1.0); };

    for (const std::size_t limit : limits) {
        if (cancelled && cancelled()) return search.finish(review(QStringLiteral("Search cancelled")), "cancelled");
        search.compare_first(limit);
        Decision decision = compared_decision();
        if (limit == n) return search.finish(decision, QStringLiteral("global"));
        QStringList order = ranked();
        const bool broken = std::any_of(search.out.results.begin(), search.out.results.end(),
                                        [](const ScoreRecord &r) { return r.error.has_value(); });
        // Failed candidates are not compared again, so a single error keeps the search going until
        // the full list is covered.
        if (order.isEmpty() || broken) continue;
        const QString best = order.front();
        const double best_score = *search.out.results[best].score;
        // The best must reach 95 or the threshold, whichever is higher, and also look close in the
        // coarse index. The negated form rejects a NaN coarse score too.
        if (best_score < std::max(95.0, threshold) || !(coarse(best) <= 0.3)) continue;
        CandidatePaths rivals;
        for (const auto &entry : paths) {
            if (!search.due(entry.first)) continue;
            const bool twin = coarse_fingerprints.contains(best) && coarse_fingerprints.contains(entry.first) &&
                              coarse_fingerprints.value(entry.first) == coarse_fingerprints.value(best);
            // With the best at 0.10, every candidate not yet compared up to 0.16 is a rival. One
            // with the same fingerprint is a rival whatever its coarse score.
            if (twin || coarse(entry.first) <= coarse(best) + 0.06) rivals.push_back(entry);
        }
        if (!rivals.empty()) {
            search.run(rivals);
            decision = compared_decision();
            order = ranked();
            // A rival has overtaken the best, so the checks made on the old best no longer hold
            // and a longer stage must decide.
            if (order.isEmpty() || order.front() != best) continue;
        }
        if (decision.action == QLatin1String("review")) continue;
        // A lone scored candidate counts as leading by 100. With 97 against 91 the lead of 6 ends
        // the search; with 97 against 93 it goes on.
        const double lead = order.size() < 2 ? 100.0 : best_score - *search.out.results[order[1]].score;
        if (lead >= 5.0 && decision.name == best) return search.finish(decision, QStringLiteral("fast index"));
    }
    return search.finish(review(QStringLiteral("Incomplete comparison")), QStringLiteral("global"));
}

Decision sequence_decision(const QStringList &pending, const QStringList &reserve, const Decision &choice) {
    Decision out = choice;
    // Without a name, or as a gap or review, the choice points to no file to act on and passes
    // through unchanged.
    if (choice.name.isEmpty() || choice.action == QLatin1String("gap") || choice.action == QLatin1String("review"))
        return out;
    // The queue position overrides the action in the choice, and a key found only in reserve
    // becomes a restore. A key in neither list keeps its action.
    if (pending.contains(choice.name)) out.action = action_by_index(pending, choice.name);
    else if (reserve.contains(choice.name)) out.action = QStringLiteral("restore");
    return out;
}

} // namespace eklo::book::dgr
