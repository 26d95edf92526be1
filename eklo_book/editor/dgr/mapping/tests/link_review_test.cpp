// The link review's changes to a working copy: candidates accepted by hand, the final report and
// a new pass over the unlinked frames.
#include "eklo_book/editor/dgr/mapping/dgr_link_review.h"
#include "eklo_core/testing/qt_printers.h"

#include "small_run.h"
#include "test_support.h"
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace eklo::book::dgr;
using namespace eklo::book::dgr::testing;

namespace {

// The history as action names, with a star on rows marked manual, so changes made by hand can be
// told from ordinary steps.
QStringList actions(const WorkingSequence &s) {
    QStringList out;
    for (const QJsonValue &row : s.history)
        out << row.toObject().value("action").toString() + (row.toObject().value("manual").toBool() ? "*" : "");
    return out;
}

TEST(AcceptCandidate, PutsTheChosenFileAtTheHeadWithoutReservingTheHead) {
    LinkRun run(4);
    WorkingSequence &s = *run.sequence;
    // The link takes two steps: d-2.dgr is moved in front of d-1.dgr, then matched to the current
    // frame. An exclude step would have put d-1.dgr in the reserve instead.
    EXPECT_EQ(accept_candidate(s, candidates(s), "d-2.dgr", 96.5), "d-2.dgr");
    EXPECT_EQ(s.confirmed.at("d-2.dgr"), (Slot{1, 1}));
    EXPECT_EQ(s.pending.front(), "d-1.dgr") << "the head stays pending";
    EXPECT_TRUE(s.excluded.empty());
    EXPECT_EQ(actions(s), (QStringList{"insert*", "match*"}));
    EXPECT_DOUBLE_EQ(s.scores.value("d-2.dgr"), 96.5);

    // a reserved file is restored first
    s.step(act("exclude", "d-3.dgr", 90)); // d-1 to the reserve
    ASSERT_EQ(s.excluded.size(), 1u);
    // The candidates are asked for again because d-1.dgr has moved from the queue to the reserve.
    // It goes to frame 2, as frame 1 is taken.
    EXPECT_EQ(accept_candidate(s, candidates(s), "d-1.dgr", 91), "d-1.dgr");
    EXPECT_EQ(s.confirmed.at("d-1.dgr"), (Slot{2, 1}));
    EXPECT_TRUE(s.excluded.empty());

    // a linked file is offered again with Include Done and becomes a repeat copy
    const CandidatePaths with_done = candidates(s, true);
    const QString repeat = accept_candidate(s, with_done, "Used/d-2.dgr", 99);
    // confirmed holds one frame for each key, and d-2.dgr already has frame 1, so the second link
    // needs a key of its own. reused leads from that key back to the file it was copied from.
    EXPECT_TRUE(repeat.startsWith("Repeat-"));
    EXPECT_EQ(s.confirmed.at(repeat), (Slot{3, 1}));
    EXPECT_TRUE(s.reused.value(repeat).endsWith("/working/d-2.dgr")) << s.reused.value(repeat).toStdString();

    EXPECT_EQ(error_of([&] { accept_candidate(s, with_done, "d-9.dgr", 99); }), "Candidate is no longer available.");
}

TEST(Summary, ReportsLinksRepeatsUnlinkedSkippedAndUnusedFiles) {
    LinkRun run(4);
    WorkingSequence &s = *run.sequence;
    // This frame is not among the run's four; it reaches the report through skipped_linked alone.
    s.context.skipped_linked = {{9, 1}};
    s.step(act("match", "d-1.dgr", 97.26));
    s.step(act("gap", "", 0));
    const QString repeat = accept_candidate(s, candidates(s, true), "Used/d-1.dgr", 95);
    const std::vector<QStringList> rows = summary_rows(s);
    // Frames 1 and 3 are linked, 2 and 4 unlinked, page 9 is skipped, and d-2, d-3 and d-4 are
    // unused: 2 + 2 + 1 + 3 = 8. Rows are grouped by kind, so the link on page 3 precedes the
    // unlinked page 2.
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0], (QStringList{"p1 / #1", "d-1.dgr", "97.3", "Linked"}));
    EXPECT_EQ(rows[1][3], "Linked (repeat)");
    EXPECT_EQ(rows[1][1], s.reused.value(repeat));
    EXPECT_EQ(rows[2], (QStringList{"p2 / #1", "—", "—", "Unlinked frame"}));
    EXPECT_EQ(rows[3], (QStringList{"p4 / #1", "—", "—", "Unlinked frame"}));
    EXPECT_EQ(rows[4], (QStringList{"p9 / #1", "—", "—", "Skipped: linked in book"}));
    EXPECT_EQ(rows[5][3], "Unused DGR");
    EXPECT_EQ(summary_status(s, 12),
              "Completed: 2 links, 2 unlinked frames, 3 unused DGR, 1 already linked frames skipped. Cache hits: 12. "
              "Use Retry unlinked frames to search again; enable Include Done for TOC repetitions.");

    retry_unlinked(s);
    EXPECT_TRUE(s.gap_review);
    // Frames 2 and 4 are open, and the retry goes back to the earlier one.
    EXPECT_EQ(s.context.frames[std::size_t(s.cursor)], (Slot{2, 1}));
}

TEST(RetryUnlinked, RefusedWhenEveryFrameIsLinked) {
    LinkRun run(1);
    WorkingSequence &s = *run.sequence;
    s.step(act("match", "d-1.dgr", 99));
    EXPECT_EQ(error_of([&] { retry_unlinked(s); }), "All frames are linked.");
}

} // namespace
