// The candidates of a working sequence's frame: name priority, publisher origins through nested
// run manifests, the archived and already linked files, and repeated contents offered once.
#include "eklo_book/editor/dgr/mapping/dgr_link_candidates.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/testing/qt_printers.h"

#include "small_run.h"
#include "test_support.h"
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book::dgr;
using namespace eklo::book::dgr::testing;

namespace {

QStringList keys(const CandidatePaths &paths) {
    QStringList out;
    for (const auto &entry : paths) out << entry.first;
    return out;
}

void write_manifest(const QString &run, const QString &original_folder, const QJsonObject &names,
                    const QJsonObject &reused = {}) {
    QDir().mkpath(run + "/working");
    const QJsonObject manifest{{"original_folder", original_folder}, {"names", names}, {"reused", reused}};
    write(run + "/manifest.json", QJsonDocument(manifest).toJson());
}

TEST(NamePriority, SameSeriesNearerNumberForwardFirst) {
    QStringList names{"B-016.dgr", "A-020.dgr", "A-014.dgr", "a-016.DGR", "A-x.dgr", "A-015b.dgr"};
    std::stable_sort(names.begin(), names.end(), [](const QString &x, const QString &y) {
        return name_priority(x, "A-015.dgr") < name_priority(y, "A-015.dgr");
    });
    // another series sharing the first part comes before one sharing nothing
    EXPECT_EQ(names, (QStringList{"a-016.DGR", "A-014.dgr", "A-020.dgr", "A-015b.dgr", "A-x.dgr", "B-016.dgr"}));
    // more leading parts shared wins between two other series
    EXPECT_TRUE(name_priority("ch1_part2_7.dgr", "ch1_part1_3.dgr") < name_priority("ch2_7.dgr", "ch1_part1_3.dgr"));
}

TEST(SourceOrigin, FollowsNestedRunsBackToThePublisherAndStopsAtALoop) {
    QTemporaryDir dir;
    const QString user = dir.filePath("dgr");
    QDir().mkpath(user);
    write(user + "/x-7.dgr", "x");
    const QString first = user + "/_sequence_review/r1";
    write_manifest(first, user, {{"x-7.dgr", "x-7.dgr"}});
    write(first + "/working/x-7.dgr", "x");
    const QString second = first + "/working/_sequence_review/r2";
    write_manifest(second, first + "/working", {{"x-7.dgr", "0001.DGR"}});
    write(second + "/working/0001.DGR", "x");
    EXPECT_EQ(source_origin(second + "/working/0001.DGR"), QFileInfo(user + "/x-7.dgr").canonicalFilePath());
    EXPECT_EQ(original_name(second + "/working", "0001.DGR"), "x-7.dgr");
    // a name the manifest does not list, and a file outside any run, are their own origin
    write(second + "/working/other.dgr", "o");
    EXPECT_TRUE(source_origin(second + "/working/other.dgr").endsWith("r2/working/other.dgr"));
    EXPECT_TRUE(source_origin(user + "/x-7.dgr").endsWith("dgr/x-7.dgr"));

    // a manifest that names its own working folder as the original
    const QString loop = dir.filePath("loop");
    write_manifest(loop, loop + "/working", {{"a.dgr", "a.dgr"}});
    write(loop + "/working/a.dgr", "a");
    EXPECT_TRUE(source_origin(loop + "/working/a.dgr").endsWith("loop/working/a.dgr"));
    EXPECT_EQ(original_name(loop + "/working", "a.dgr"), "a.dgr");

    // a reused copy starts from the file it was copied from
    const OriginSource reused{user, {{"Repeat-1", second + "/working/0001.DGR"}}};
    EXPECT_EQ(original_name(reused, "Repeat-1"), "x-7.dgr");
    EXPECT_EQ(original_name(reused, "Used/x-7.dgr"), "x-7.dgr");
}

TEST(Candidates, OfferTheQueueNearestFirstAndWithDoneTheArchiveAndTheLinkedOnce) {
    LinkRun run(4);
    WorkingSequence &s = *run.sequence;
    // before any link the head of the queue is the anchor
    EXPECT_EQ(keys(candidates(s)), (QStringList{"d-1.dgr", "d-2.dgr", "d-3.dgr", "d-4.dgr"}));
    s.step(act("match", "d-1.dgr", 99));
    s.step(act("exclude", "d-3.dgr", 97)); // d-2 to the reserve
    s.step(act("match", "d-3.dgr", 97));
    EXPECT_EQ(keys(candidates(s)), (QStringList{"d-4.dgr", "d-2.dgr"}));

    const QString done = run.folder + "/Done";
    QDir().mkpath(done + "/sub");
    write(done + "/copy-of-4.dgr", "diagram 4"); // the same content as a pending file
    write(done + "/sub/d-9.DGR", "diagram 9");
    write(done + "/notes.txt", "diagram 10");
    QTemporaryDir outside;
    write(outside.filePath("far.dgr"), "far away");
    QFile::link(outside.filePath("far.dgr"), done + "/far.dgr");
    CandidateCache cache;
    const QStringList with_done = keys(candidates(s, true, &cache));
    // the last link's own file is nearest of all
    EXPECT_EQ(with_done, (QStringList{"Used/d-3.dgr", "d-4.dgr", "d-2.dgr", "Used/d-1.dgr", "Done/sub/d-9.DGR"}));
    EXPECT_EQ(cache.digest(done + "/sub/d-9.DGR"), digest(done + "/sub/d-9.DGR"));

    // a Done folder that is a link contributes nothing
    QDir(done).removeRecursively();
    QDir().mkpath(outside.filePath("Done"));
    write(outside.filePath("Done/d-8.dgr"), "diagram 8");
    QFile::link(outside.filePath("Done"), done);
    EXPECT_EQ(keys(candidates(s, true)), (QStringList{"Used/d-3.dgr", "d-4.dgr", "d-2.dgr", "Used/d-1.dgr"}));
}

TEST(TopCandidates, BestThreeScoresWithoutTheFailed) {
    QMap<QString, ScoreRecord> results;
    results.insert("a", {80.0, {}});
    results.insert("b", {95.0, {}});
    results.insert("c", {std::nullopt, QString("unreadable")});
    results.insert("d", {95.0, {}});
    results.insert("e", {70.0, {}});
    EXPECT_EQ(top_candidates(results), (QStringList{"b", "d", "a"}));
    EXPECT_EQ(top_candidates(results, 1), QStringList{"b"});
}

} // namespace
