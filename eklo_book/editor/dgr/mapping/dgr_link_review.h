#pragma once
// What the link review of a paused frame does to the working copy, without the window: a
// candidate accepted for the frame under the cursor, the final report of a finished range and a
// new pass over the unlinked frames.
#include "eklo_book/editor/dgr/mapping/dgr_link_candidates.h"

#include <QStringList>

#include <vector>

namespace eklo::book::dgr {

// Links the candidate `key` of `offered` to the frame under the cursor: a "Done/" or "Used/" file
// becomes an extra copy, a reserved file is restored and a later pending file moved to the head
// (the head never goes to the reserve), then the match is recorded as made by hand. Returns the
// key that was matched. ValueError "Candidate is no longer available." for a key not offered;
// failures of the working copy pass through with its manifest at the last completed step.
QString accept_candidate(WorkingSequence &sequence, const CandidatePaths &offered, const QString &key, double score);

// The final report's rows: "PDF frame", "Original DGR", "Match %", "Action".
std::vector<QStringList> summary_rows(const WorkingSequence &sequence);
QString summary_status(const WorkingSequence &sequence, int cache_hits);

// A new pass over every unlinked frame; ValueError "All frames are linked." when there is none.
void retry_unlinked(WorkingSequence &sequence);

} // namespace eklo::book::dgr
