// The proposal rules of a workflow analysis fill only what is open, and the status line.
#include "eklo_book/editor/dgr/workflow/dgr_workflow_analysis.h"

#include <gtest/gtest.h>

namespace eklo::book::editor::dgr_workflows {
namespace {

// The tests key their mappings by the bare name while the path carries a folder, so a source and
// its entry meet through the file name. Group and number are passed in, not read from the name.
WorkflowSource source(const QString &name, int group, int number) {
    WorkflowSource s;
    s.path = "/dgr/" + name;
    s.group = group;
    s.number = number;
    return s;
}

QVariantMap at(int page, int position) { return {{"page", page}, {"position", position}}; }

BookTarget frame(int page, int position, const QString &title = {}) {
    BookTarget t;
    t.page = page;
    t.position = position;
    t.title = title;
    return t;
}

TEST(AnalysisProposals, OnlyUnseenUnassignedFilesOntoFreeFrames) {
    const QList<WorkflowSource> sources{source("1.dgr", 1, 1), source("2.dgr", 1, 2), source("3.dgr", 1, 3),
                                        source("4.dgr", 1, 4)};
    const SourceMapping mapping{{"1.dgr", at(5, 1)}, {"_excluded", QStringList{"x.dgr"}}};
    const SourceMapping proposals{{"1.dgr", at(9, 9)}, // assigned already
                                  {"2.dgr", at(5, 1)}, // frame held by 1.dgr
                                  {"3.dgr", at(6, 1)}, // seen before
                                  {"4.dgr", at(7, 1)}};
    // Of the four proposals one gets through. 1.dgr keeps page 5 although page 9 is free, and the
    // reserved "_excluded" entry is carried over as it is, although its value is a list and not a
    // frame.
    const SourceMapping out = take_proposals(mapping, proposals, sources, {"3.dgr"});
    EXPECT_EQ(out.value("1.dgr").toMap(), at(5, 1));
    EXPECT_FALSE(out.contains("2.dgr"));
    EXPECT_FALSE(out.contains("3.dgr"));
    EXPECT_EQ(out.value("4.dgr").toMap(), at(7, 1));
    EXPECT_EQ(out.value("_excluded"), mapping.value("_excluded"));
    // A requested refill takes seen files too; two proposals for one frame give it to the first.
    const SourceMapping again = take_ordered_proposals(
        {}, {{"b.dgr", at(6, 1)}, {"a.dgr", at(6, 1)}, {"3.dgr", at(8, 1)}}, {"3.dgr"}, true);
    // The mapping is sorted by key, so a.dgr comes before b.dgr whatever order the literal has:
    // a.dgr takes page 6 and b.dgr is left out. The last argument, true, lets 3.dgr through
    // although it is in the seen list.
    EXPECT_EQ(again, (SourceMapping{{"a.dgr", at(6, 1)}, {"3.dgr", at(8, 1)}}));
}

TEST(AnalysisProposals, ChapterFilesCountFramesFromTheirChapterStart) {
    const QList<BookTarget> frames{frame(3, 1), frame(4, 1), frame(4, 2), frame(10, 1), frame(11, 1)};
    // A file's number counts frames from the start page of its group. File 1-2 takes the second
    // frame from page 3, which is 4/1, and 2-2 the second from page 10, which is 11/1. Chapter 1
    // ends where chapter 2 starts, otherwise 1-4 would reach 10/1.
    const SourceMapping out = chapter_number_proposals(
        {source("1-2.dgr", 1, 2), source("1-4.dgr", 1, 4), source("2-2.dgr", 2, 2), source("3-1.dgr", 3, 1)}, frames,
        {{1, 3}, {2, 10}});
    // Chapter 1 holds three frames, so its fourth file has none; chapter 3 has no start.
    EXPECT_EQ(out, (SourceMapping{{"1-2.dgr", at(4, 1)}, {"2-2.dgr", at(11, 1)}}));
}

TEST(AnalysisProposals, OnlyFilesPlacedFromTheOldCaptionsFollowTheNewOnes) {
    const QList<BookTarget> frames{frame(5, 1), frame(5, 2), frame(6, 1)};
    const QMap<std::pair<int, int>, QString> old_titles{
        {{5, 1}, QString::fromUtf8("Задача 1")}, {{5, 2}, QString::fromUtf8("Задача 2")}, {{6, 1}, ""}};
    const SourceMapping mapping{{"1.dgr", at(5, 1)}, {"2.dgr", at(5, 2)}, {"7.dgr", at(5, 2)}};
    const SourceMapping proposals{{"1.dgr", at(6, 1)}, {"2.dgr", at(6, 1)}, {"7.dgr", at(6, 1)}};
    // All three proposals name frame 6/1, so the difference in outcome comes from the old captions
    // and the list of manual files. 7.dgr sat on the frame whose old caption was task 2, so it has
    // no caption to follow.
    const SourceMapping out = follow_task_captions(
        mapping, proposals, {source("1.dgr", 1, 0), source("2.dgr", 2, 0), source("7.dgr", 7, 0)}, frames, old_titles,
        {"2.dgr"});
    EXPECT_EQ(out.value("1.dgr").toMap(), at(6, 1)); // its old caption was its own
    EXPECT_EQ(out.value("2.dgr").toMap(), at(5, 2)); // placed by hand
    EXPECT_EQ(out.value("7.dgr").toMap(), at(5, 2)); // the old caption named another task
}

TEST(AnalysisStatus, NamesCountsReferencesIgnoredStylesAndIssues) {
    AnalysisCounts counts;
    counts.sources = 3;
    counts.frames = 4;
    EXPECT_EQ(analysis_status(counts), QStringLiteral("3 DGR / 4 PDF frames. Outside filename expression: 0. "));
    counts.references = 1;
    for (int i = 1; i <= 9; ++i) counts.ignored << QStringLiteral("/dgr/n%1.txt").arg(i);
    counts.style_error = "no table";
    counts.issues = {"a", "b", "c", "d", "e", "f"};
    // The count covers all nine ignored files, but the list stops at eight names without their
    // folder. Of the six issues the first five follow on lines of their own and "f" is dropped.
    EXPECT_EQ(analysis_status(counts),
              QStringLiteral("3 DGR / 4 PDF frames. Outside filename expression: 9. Reference diagrams (manual "
                             "mapping): 1. Ignored: n1.txt, n2.txt, n3.txt, n4.txt, n5.txt, n6.txt, n7.txt, n8.txt D "
                             "styles could not be read: no table\na\nb\nc\nd\ne"));
}

} // namespace
} // namespace eklo::book::editor::dgr_workflows
