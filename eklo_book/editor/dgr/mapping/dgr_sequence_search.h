#pragma once
// The search for the DGR file of the frame under a working sequence's cursor, in growing stages:
// by nearness of the publisher names to the last link, or by the coarse index's distance. It
// stops early only on strong evidence; a gap, a reserved file or any doubtful choice is decided
// after every candidate was compared.
#include "eklo_book/editor/dgr/mapping/dgr_auto_sequence.h"
#include "eklo_book/editor/dgr/mapping/dgr_link_candidates.h"

#include <QMap>
#include <QVariant>

#include <functional>
#include <optional>

namespace eklo::book::dgr {

struct Comparison {
    QMap<QString, ScoreRecord> results;
    int cache_hits = 0;
};
// Compares the candidates of an ordered subset (a cancelled comparison returns fewer results).
using CompareCandidates = std::function<Comparison(const CandidatePaths &subset)>;

struct SearchResult {
    QMap<QString, ScoreRecord> results;
    int cache_hits = 0;
    Decision decision;
    QString label; // "global", "neighbors", "fast index", "cancelled"
};

// The minimum match percentage of a number or text (blanks trimmed, a decimal comma read as a
// point). ValueError "Match percentage must be a number from 0 to 100." for anything else.
double match_threshold(const QVariant &value);

// Whether the last link is a safe anchor for a local search: a match of 95 or more on the frame
// just before the cursor, outside gap review.
bool has_sequence_anchor(const WorkingSequence &sequence);

SearchResult compare_in_stages(const CandidatePaths &paths, const QStringList &pending,
                               const CompareCandidates &compare, bool anchored = false,
                               const std::optional<QMap<QString, QString>> &fingerprints = std::nullopt,
                               const std::function<bool()> &cancelled = {}, double threshold = 85.0);

// `ceilings`: the highest exact score a candidate can reach. One that stays more than the decision
// margin below the threshold can neither match nor come near the best, so it is never compared.
SearchResult compare_fast_stages(const CandidatePaths &paths, const QStringList &pending,
                                 const CompareCandidates &compare, const QMap<QString, double> &coarse_scores,
                                 const QMap<QString, QString> &coarse_fingerprints,
                                 const std::function<bool()> &cancelled = {}, double threshold = 85.0,
                                 bool anchored = false, const QMap<QString, double> &ceilings = {});

// The decision with its action recomputed against the working copy's queue: "match", "exclude"
// or "insert" by the key's place in `pending`, "restore" for a reserved key.
Decision sequence_decision(const QStringList &pending, const QStringList &reserve, const Decision &choice);

} // namespace eklo::book::dgr
