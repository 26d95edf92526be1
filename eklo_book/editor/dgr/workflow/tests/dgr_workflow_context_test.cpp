/*
 * Checks the steps that rework a saved mapping apart from the window: refilling cleared frames,
 * refreshing a page range, leaving a folder, and taking back the mapping of an applied run. The
 * first three and the recovery return their result and leave the input alone, while the
 * preparation for automatic linking changes the caller's settings and mapping in place and then
 * calls back. The generated frames lie one to a page from page 10 on, so the helpers compare
 * mappings by page alone. Recovery reads a manifest from a temporary run folder, which the test
 * rewrites between calls.
 */
#include "eklo_book/editor/dgr/workflow/dgr_workflow_context.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/testing/test_files.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book::editor;
using namespace eklo::book::editor::dgr_workflows;

namespace {

BookTarget frame(int page, int position) {
    BookTarget t;
    t.page = page;
    t.position = position;
    return t;
}

QList<BookTarget> frames(int count) {
    QList<BookTarget> out;
    for (int i = 0; i < count; ++i) out << frame(10 + i, 1);
    return out;
}

QVariantMap at(int page, int position = 1) { return {{"page", page}, {"position", position}}; }

// The order of the names is the file order: entries are numbered from 1 and all go into group 1.
FileGroups chapter(const QStringList &names) {
    QList<SourceEntry> entries;
    qint64 n = 0;
    for (const QString &name : names) entries << SourceEntry{++n, "/src/" + name};
    return {{1, entries}};
}

// name -> page of every ordinary entry.
QMap<QString, int> pages(const SourceMapping &m) {
    QMap<QString, int> out;
    // Keys that start with an underscore hold lists or maps about the mapping itself. Read as
    // frames they would show up here as page 0.
    for (auto it = m.begin(); it != m.end(); ++it)
        if (!it.key().startsWith('_')) out.insert(it.key(), it.value().toMap().value("page").toInt());
    return out;
}

using eklo::testing::write_file;

} // namespace

TEST(WorkflowContext, RefillPutsFreeFilesIntoFreeFramesOnly) {
    // frames 11 and 13 were cleared; c.DGR is excluded and d.DGR pending
    SourceMapping m{{"a.DGR", at(10)},
                    {"e.DGR", at(12)},
                    {"_excluded", QStringList{"c.DGR"}},
                    {"_pending_positions", QVariantMap{{"d.DGR", 0}}}};
    // Frames 10 to 14 exist and 10 and 12 are held, which leaves 11, 13 and 14 for b, f and g in
    // file order. If c or d were counted as free, f and g would land on later frames.
    const SourceMapping out = refill_cleared_mapping(
        chapter({"a.DGR", "b.DGR", "c.DGR", "d.DGR", "e.DGR", "f.DGR", "g.DGR"}), {}, frames(5), m);
    EXPECT_EQ(pages(out),
              (QMap<QString, int>{{"a.DGR", 10}, {"b.DGR", 11}, {"e.DGR", 12}, {"f.DGR", 13}, {"g.DGR", 14}}));
    EXPECT_EQ(out.value("_excluded"), m.value("_excluded"));
    EXPECT_EQ(pages(m).size(), 2); // the input is left as it was
}

TEST(WorkflowContext, RangeRefreshKeepsManualPlacementsAndNeverDoublesAFrame) {
    const SourceMapping m{{"a.DGR", at(12)}, {"b.DGR", at(14)}, {"c.DGR", at(10)}};
    WorkflowSettings profile{{"manual_sources", QJsonArray{"c.DGR"}}};
    // The range has shrunk to pages 10 to 12. By file order a belongs on 10, b on 11 and c on 12,
    // but c is listed as manual and stays on 10. Moving a to another free frame would break the
    // file order, so it gets no entry.
    const SourceMapping out = position_range_mapping(chapter({"a.DGR", "b.DGR", "c.DGR"}), {}, frames(3), m, profile);
    // c keeps frame 10 by hand; a's file-order frame is that one, so a waits unplaced; b takes its own
    EXPECT_EQ(pages(out), (QMap<QString, int>{{"b.DGR", 11}, {"c.DGR", 10}}));
}

TEST(WorkflowContext, ASavedSequenceOfAnotherFolderIsArchivedAndCleared) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("A");
    QDir(dir.path()).mkpath("B");
    QFile::link(dir.filePath("A"), dir.filePath("link-to-A"));
    const WorkflowSettings profile{{"saved_sequence", true},         {"saved_sequence_folder", dir.filePath("A")},
                                   {"manual_sources", QJsonArray{}}, {"mapping", QJsonObject{{"x.DGR", 1}}},
                                   {"folder", dir.filePath("A")},    {"sequence_gaps", 3}};
    // The link and the folder differ as text, so a plain comparison of paths would report a change
    // and clear the sequence.
    EXPECT_FALSE(switch_sequence_folder(profile, dir.filePath("link-to-A")).second); // one folder, two names
    // Without a saved sequence there is nothing to archive, so even another folder reports no
    // change.
    EXPECT_FALSE(switch_sequence_folder(WorkflowSettings{{"folder", "x"}}, dir.filePath("B")).second);

    const auto [switched, changed] = switch_sequence_folder(profile, dir.filePath("B"));
    ASSERT_TRUE(changed);
    EXPECT_EQ(switched.value("folder").toString(), dir.filePath("B"));
    EXPECT_EQ(switched.value("mapping").toObject(), QJsonObject());
    EXPECT_FALSE(switched.value("saved_sequence").toBool());
    EXPECT_FALSE(switched.contains("sequence_gaps") || switched.contains("saved_sequence_folder"));
    // The archive is filed under the key of the folder that was left, so sequences of several
    // folders can lie side by side.
    const QJsonObject archive =
        switched.value("sequence_archives").toObject().value(folder_key(dir.filePath("A"))).toObject();
    EXPECT_EQ(archive.value("mapping").toObject(), profile.value("mapping").toObject());
    EXPECT_EQ(archive.value("folder").toString(), dir.filePath("A"));
}

TEST(WorkflowContext, AppliedRunMappingIsRecoveredOnlyUnderAnExactRefill) {
    QTemporaryDir dir;
    const QString run = dir.filePath("run");
    const QString working = run + "/working";
    for (const char *name : {"a.DGR", "b.DGR", "c.DGR"}) write_file(working + "/" + name, "x");
    QJsonArray run_frames;
    for (const BookTarget &t : frames(3)) run_frames << QJsonObject{{"page", t.page}, {"position", t.position}};
    // Writes the run's manifest anew with the given state. The run has frames on pages 10, 11 and
    // 12 but maps just a and b, so frame 11 and c.DGR are what a later refill can pair.
    const auto manifest = [&](const QString &state) {
        write_file(
            run + "/manifest.json",
            QJsonDocument(QJsonObject{{"state", state},
                                      {"names", QJsonObject{}},
                                      {"mapping", QJsonObject{{"a.DGR", QJsonObject{{"page", 10}, {"position", 1}}},
                                                              {"b.DGR", QJsonObject{{"page", 12}, {"position", 1}}}}},
                                      {"frames", run_frames}})
                .toJson());
    };
    manifest("applied");
    const WorkflowSettings profile{{"auto_sequence_run", run}, {"saved_sequence", true}, {"folder", working}};
    // Analyze refilled the free frame 11 with c
    const SourceMapping refilled{{"a.DGR", at(10)}, {"b.DGR", at(12)}, {"c.DGR", at(11)}};
    // Apart from the added c.DGR the mapping agrees with the run, so the run's own two entries
    // come back and the refilled one is dropped.
    const auto recovered = recover_refilled_sequence(profile, refilled);
    ASSERT_TRUE(recovered);
    EXPECT_EQ(pages(*recovered), (QMap<QString, int>{{"a.DGR", 10}, {"b.DGR", 12}}));

    SourceMapping moved = refilled;
    moved["b.DGR"] = at(11);
    moved["c.DGR"] = at(12);
    EXPECT_FALSE(recover_refilled_sequence(profile, moved)); // a confirmed entry differs
    manifest("proposed");
    // The same mapping was accepted a moment ago, so the state alone decides here. A manifest that
    // does not parse also gives an empty result and no exception.
    EXPECT_FALSE(recover_refilled_sequence(profile, refilled));
    write_file(run + "/manifest.json", "{ not json");
    EXPECT_FALSE(recover_refilled_sequence(profile, refilled));

    // before automatic linking the window takes the confirmed mapping over
    manifest("applied");
    QJsonObject saved{{"seq", QJsonObject{{"auto_sequence_run", run},
                                          {"saved_sequence", true},
                                          {"folder", working},
                                          {"refill_after_clear", true}}}};
    SourceMapping window = refilled;
    int refreshed = 0;
    // The owner works on the test's own settings and mapping, which is why both are read again
    // after the call. The last callback counts how often the view is refreshed.
    AutoLinkOwner owner{saved, "seq", window, [] {}, [&] { ++refreshed; }};
    prepare_auto_link_mapping(owner);
    EXPECT_EQ(pages(window), (QMap<QString, int>{{"a.DGR", 10}, {"b.DGR", 12}}));
    const QJsonObject after = saved.value("seq").toObject();
    EXPECT_TRUE(after.value("authoritative_map").toBool());
    EXPECT_FALSE(after.contains("refill_after_clear"));
    // The backup keeps the three entries the window had before, including the refilled c.DGR that
    // is no longer in the mapping.
    EXPECT_EQ(after.value("sequence_proposal_backup").toObject().size(), 3);
    EXPECT_EQ(refreshed, 1);
}
