/*
 * Applies a reviewer's choice to a WorkingSequence and words the closing report. accept_candidate
 * brings the chosen file into position by sequence steps and then records the match. summary_rows
 * lists the state of the sequence, and summary_status counts from those same rows, so the label
 * texts in the fourth column tie the two together.
 */
#include "eklo_book/editor/dgr/mapping/dgr_link_review.h"

#include "eklo_core/errors.h"

#include <set>

namespace eklo::book::dgr {

namespace {

QString frame_text(Slot s) { return QStringLiteral("p%1 / #%2").arg(s.first).arg(s.second); }

// The score stays empty for steps that only move a file; just the match passes one.
Decision step_of(const char *action, const QString &key, std::optional<double> score = std::nullopt) {
    Decision d;
    d.action = QString::fromLatin1(action);
    d.name = key;
    d.score = score;
    d.manual = true;
    return d;
}

} // namespace

QString accept_candidate(WorkingSequence &sequence, const CandidatePaths &offered, const QString &key_in,
                         double score) {
    const auto found = std::find_if(offered.begin(), offered.end(), [&](const auto &e) { return e.first == key_in; });
    if (found == offered.end()) throw core::ValueError(QStringLiteral("Candidate is no longer available."));
    // Comes after the offer check, so a key that is not offered raises before the sequence is
    // touched.
    sequence.verify();
    QString key = key_in;
    const bool reserved = std::any_of(sequence.excluded.begin(), sequence.excluded.end(),
                                      [&](const ReserveEntry &e) { return e.original == key; });
    // A key such as "Done/x.dgr" or "Used/x.dgr" is neither pending nor reserved. The key returned
    // by copy_reused replaces the offered one for the match and for the caller.
    if (!sequence.pending.contains(key) && !reserved) {
        key = sequence.copy_reused(found->second); // an archived or already linked file: a new copy at the head
    } else if (reserved) {
        sequence.step(step_of("restore", key));
    } else if (sequence.pending.front() != key) {
        // Past the two tests above the key is known to be pending, so the queue is not empty when
        // front() is read; a key already at the head needs no step.
        sequence.step(step_of("insert", key));
    }
    sequence.step(step_of("match", key, score));
    return key;
}

std::vector<QStringList> summary_rows(const WorkingSequence &sequence) {
    std::vector<QStringList> rows;
    std::vector<std::pair<Slot, QString>> links;
    for (const auto &[key, at] : sequence.confirmed) links.emplace_back(at, key);
    // Orders the report by frame, (3, 2) before (4, 1), and by key within a frame.
    std::sort(links.begin(), links.end());
    std::set<Slot> linked;
    for (const auto &[at, key] : links) {
        linked.insert(at);
        const bool repeat = sequence.reused.contains(key);
        // For an extra copy the report names the file it was made from, not the copy's own key.
        rows.push_back({frame_text(at), repeat ? sequence.reused.value(key) : key,
                        QString::number(sequence.scores.value(key, 0.0), 'f', 1),
                        repeat ? QStringLiteral("Linked (repeat)") : QStringLiteral("Linked")});
    }
    // These frames get rows of their own below, so they must stay out of the unlinked rows and
    // their count.
    const std::set<Slot> skipped(sequence.context.skipped_linked.begin(), sequence.context.skipped_linked.end());
    for (const Slot &frame : sequence.context.frames)
        if (!linked.count(frame) && !skipped.count(frame))
            rows.push_back(
                {frame_text(frame), QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("Unlinked frame")});
    for (const Slot &frame : sequence.context.skipped_linked)
        rows.push_back(
            {frame_text(frame), QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("Skipped: linked in book")});
    for (const QString &key : sequence.available())
        rows.push_back({QStringLiteral("—"), key, QStringLiteral("—"), QStringLiteral("Unused DGR")});
    return rows;
}

QString summary_status(const WorkingSequence &sequence, int cache_hits) {
    int links = 0, unlinked = 0;
    for (const QStringList &row : summary_rows(sequence)) {
        // The prefix takes in "Linked" and "Linked (repeat)". The test is case-sensitive, so
        // "Unlinked frame" and "Skipped: linked in book" do not match.
        if (row[3].startsWith(QLatin1String("Linked"))) ++links;
        else if (row[3] == QLatin1String("Unlinked frame")) ++unlinked;
    }
    return QStringLiteral("Completed: %1 links, %2 unlinked frames, %3 unused DGR, %4 already linked frames skipped. "
                          "Cache hits: %5. Use Retry unlinked frames to search again; enable Include Done for TOC "
                          "repetitions.")
        .arg(links)
        .arg(unlinked)
        .arg(sequence.available().size())
        .arg(sequence.context.skipped_linked.size())
        .arg(cache_hits);
}

void retry_unlinked(WorkingSequence &sequence) {
    // The call does the reopening itself; a false result means there was no frame to reopen.
    if (!sequence.reopen_unlinked_frames()) throw core::ValueError(QStringLiteral("All frames are linked."));
}

} // namespace eklo::book::dgr
