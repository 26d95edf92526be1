// Auto-link in a separate search folder: which assignments are kept, the run that carries them
// along, and the frames skipped by hand in the last applied run.
#include "eklo_book/editor/dgr/mapping/dgr_auto_link_sources.h"
#include "eklo_core/testing/qt_printers.h"

#include "test_support.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book::dgr;
using namespace eklo::book::dgr::testing;
namespace wf = eklo::book::editor::dgr_workflows;

namespace {

QJsonObject at(int page, int position) { return {{"page", page}, {"position", position}}; }

// Every file below a folder outside "_sequence_review", with its digest.
QMap<QString, QString> tree(const QString &folder) {
    QMap<QString, QString> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(folder).relativeFilePath(path);
        // Runs are created below "_sequence_review" in this same folder, so counting them would
        // make every before-and-after comparison fail.
        if (!rel.startsWith("_sequence_review")) out.insert(rel, digest(path));
    }
    return out;
}

// A search folder with three numbered files whose contents differ, so each has its own digest.
// root has to stay declared above dgr, because dgr's initialiser already asks it for a path.
struct Folder {
    QTemporaryDir root;
    QString dgr = root.filePath("dgr");
    QList<wf::WorkflowSource> sources;
    Folder() {
        QDir().mkpath(dgr);
        for (int i = 1; i <= 3; ++i) {
            const QString path = QStringLiteral("%1/a-%2.dgr").arg(dgr).arg(i);
            write(path, QByteArray("diagram ") + QByteArray::number(i));
            wf::WorkflowSource s;
            s.path = path;
            s.number = i;
            sources << s;
        }
    }
};

// Each expectation changes one setting over the same mapping, so the difference between two sets
// shows what that setting protects.
TEST(ProtectedAssignments, OpenedMapsManualFilesAndStrongCurrentScores) {
    Folder f;
    const QJsonObject mapping{
        {"a-1.dgr", at(1, 1)}, {"a-2.dgr", at(2, 1)}, {"a-3.dgr", at(3, 1)}, {"_excluded", QJsonArray{}}};
    QHash<QString, VisualResult> results;
    const auto result = [&](const QString &name, Slot slot, double score) {
        VisualResult r;
        // The key is taken from the real file on disk, so the score counts as current. The
        // optional can be dereferenced because both page and position are given.
        r.key = *assignment_key(f.dgr + "/" + name, FrameEntry{slot.first, slot.second});
        r.score = score;
        results.insert(name, r);
    };
    // 88 and 84 lie on either side of the default limit of 85, so only a-2 is protected at first.
    // With the limit "80", given as text, a-3 joins it.
    result("a-2.dgr", {2, 1}, 88);
    result("a-3.dgr", {3, 1}, 84);
    EXPECT_EQ(protected_assignments(f.sources, mapping, {}, results), (std::set<Slot>{{2, 1}}));
    EXPECT_EQ(protected_assignments(f.sources, mapping, {{"match_threshold", "80"}}, results),
              (std::set<Slot>{{2, 1}, {3, 1}}));
    // a-1 has no score at all; being listed as manual is enough to protect its frame (1, 1).
    EXPECT_EQ(protected_assignments(f.sources, mapping, {{"manual_sources", QJsonArray{"a-1.dgr"}}}, results),
              (std::set<Slot>{{1, 1}, {2, 1}}));
    // With both flags on, every mapped frame is protected although no results are passed.
    EXPECT_EQ(protected_assignments(f.sources, mapping, {{"authoritative_map", true}, {"saved_sequence", true}}, {}),
              (std::set<Slot>{{1, 1}, {2, 1}, {3, 1}}));
    EXPECT_EQ(protected_assignments(f.sources, mapping, {{"authoritative_map", true}, {"saved_sequence", "yes"}}, {}),
              std::set<Slot>{})
        << "a flag of the wrong type counts as off";
    // a score made for another frame no longer holds
    result("a-3.dgr", {2, 1}, 99);
    EXPECT_EQ(protected_assignments(f.sources, mapping, {}, results), (std::set<Slot>{{2, 1}}));
    // A JSON true is not taken as the number 1; the wrong type raises the same message as a value
    // out of range.
    EXPECT_EQ(error_of([&] {
                  protected_assignments(f.sources, mapping, {{"match_threshold", true}}, results);
              }),
              "Match percentage must be a number from 0 to 100.");
}

// Frame (1, 1) alone is protected here. It stays linked through a copy, while (2, 1) goes back
// into the search although the mapping already assigns a-2 to it.
TEST(SearchSequence, KeepsTheProtectedLinksAsCopiesAndOffersTheRest) {
    Folder f;
    const auto before = tree(f.dgr);
    const std::vector<Slot> targets{{1, 1}, {2, 1}, {3, 1}};
    const QJsonObject mapping{{"a-1.dgr", at(1, 1)}, {"a-2.dgr", at(2, 1)}};
    WorkingSequence s = search_sequence(f.dgr, f.dgr, targets, mapping, {}, false, std::set<Slot>{{1, 1}});
    EXPECT_EQ(s.context.frames, (std::vector<Slot>{{2, 1}, {3, 1}}));
    // a-1 is linked through its copy and not offered again; a-2 lost its unprotected frame
    EXPECT_EQ(s.pending, (QStringList{"a-2.dgr", "a-3.dgr"}));
    ASSERT_EQ(s.confirmed.size(), 1u);
    EXPECT_TRUE(s.confirmed.begin()->first.startsWith("Repeat-"));
    EXPECT_EQ(s.confirmed.begin()->second, (Slot{1, 1}));
    EXPECT_EQ(s.context.before, mapping);
    const QJsonObject manifest = QJsonDocument::fromJson([&] {
                                     QFile m(s.run + "/manifest.json");
                                     m.open(QIODevice::ReadOnly);
                                     return m.readAll();
                                 }())
                                     .object();
    EXPECT_EQ(manifest.value("state"), "working");
    EXPECT_EQ(tree(f.dgr), before) << "the user's folder is untouched";

    // The same protected set is passed, but the restart flag before it overrules it: all three
    // frames are searched and nothing starts out confirmed.
    WorkingSequence again = search_sequence(f.dgr, f.dgr, targets, mapping, {}, true, std::set<Slot>{{1, 1}});
    EXPECT_EQ(again.context.frames, targets) << "a restart searches protected frames again";
    EXPECT_TRUE(again.confirmed.empty());
    EXPECT_TRUE(again.context.restart);
}

TEST(SearchSequence, RefusesBeforeCreatingAnyRun) {
    Folder f;
    const std::vector<Slot> targets{{1, 1}, {2, 1}};
    // One refused call: the folder to search, the mapping to start from and the exact message
    // expected.
    struct Case {
        QString folder;
        QJsonObject mapping;
        QString error;
    };
    const Case cases[] = {
        {f.root.filePath("missing"), {}, "Choose an existing DGR search folder."},
        {f.dgr,
         {{"_excluded", QJsonArray{"a-1.dgr"}}},
         "Resolve special initial-position/exclusion mappings before "
         "automatic linking."},
        {f.dgr, {{"a-1.dgr", at(1, 1)}, {"a-2.dgr", at(2, 1)}}, "No unassigned frames in the selected scope."},
        {f.dgr, {{"gone.dgr", at(1, 1)}}, "Cannot preserve assignment: DGR source is missing: gone.dgr"},
        {f.dgr, {{"../a-1.dgr", at(1, 1)}}, "Cannot preserve assignment: DGR source is missing: ../a-1.dgr"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(error_of([&] { search_sequence(c.folder, f.dgr, targets, c.mapping, {}); }), c.error);
        // Checked after each case because they share one workflow folder; a refusal that came too
        // late would leave its run behind and show up here at once.
        EXPECT_FALSE(QFileInfo::exists(f.dgr + "/_sequence_review")) << c.error.toStdString();
    }
}

// The only file lies in "Done", so nothing is pending and yet the run is built with its frame. A
// folder with no file at all is refused instead.
TEST(SearchSequence, AFolderWhoseFilesAreAllDoneStillRuns) {
    Folder f;
    QTemporaryDir other;
    QDir().mkpath(other.filePath("Done"));
    write(other.filePath("Done/old.dgr"), "old");
    WorkingSequence s = search_sequence(other.path(), f.dgr, {{1, 1}}, {}, {});
    EXPECT_TRUE(s.pending.isEmpty());
    EXPECT_EQ(s.context.frames, (std::vector<Slot>{{1, 1}}));
    QTemporaryDir empty;
    EXPECT_NE(error_of([&] { search_sequence(empty.path(), f.dgr, {{1, 1}}, {}, {}); }), "");
}

// Of the four frames, (1, 1) is protected by its manual source and (2, 1) is skipped as linked in
// the book. (3, 1) is linked too, but the mapping proposes a-2 for it, so it is searched together
// with the free frame (4, 1).
TEST(AutoLinkRun, LeavesOutProtectedAndBookLinkedFramesAndCarriesTheSkips) {
    Folder f;
    AutoLinkRequest request;
    request.frames = {{1, 1}, {2, 1}, {3, 1}, {4, 1}};
    request.search_folder = request.workflow_folder = f.dgr;
    request.sources = f.sources;
    // a-1 assigned by hand (protected); a-2 proposed on a frame the book links already
    request.mapping = {{"a-1.dgr", at(1, 1)}, {"a-2.dgr", at(3, 1)}};
    request.settings = {{"manual_sources", QJsonArray{"a-1.dgr"}}};
    request.linked_in_book = [](Slot s) { return s == Slot{2, 1} || s == Slot{3, 1}; };
    AutoLinkOutcome out = build_auto_link_run(request);
    ASSERT_TRUE(out.run) << out.message.toStdString();
    EXPECT_EQ(out.run->context.frames, (std::vector<Slot>{{3, 1}, {4, 1}}));
    EXPECT_EQ(out.run->context.skipped_linked, (std::vector<Slot>{{2, 1}}));
    ASSERT_EQ(out.run->confirmed.size(), 1u);
    EXPECT_EQ(out.run->confirmed.begin()->second, (Slot{1, 1}));

    // Requests that leave no frame to search. status_line tells the two kinds of refusal apart: it
    // is set only when the book's own links are the reason.
    struct Case {
        const char *what;
        std::vector<Slot> frames;
        QJsonObject settings;
        QString message;
        bool status_line;
    };
    const Case cases[] = {
        {"every chosen frame protected",
         {{1, 1}},
         {{"manual_sources", QJsonArray{"a-1.dgr"}}},
         "No unassigned frames in the selected scope.",
         false},
        {"every chosen frame linked in the book",
         {{2, 1}},
         {},
         "All frames in this range are already linked in the book. Enable Recheck linked diagrams to check them "
         "again.",
         true},
    };
    for (const Case &c : cases) {
        AutoLinkRequest r = request;
        r.frames = c.frames;
        r.settings = c.settings;
        const AutoLinkOutcome refused = build_auto_link_run(r);
        EXPECT_FALSE(refused.run) << c.what;
        EXPECT_EQ(refused.message, c.message) << c.what;
        EXPECT_EQ(refused.status_line, c.status_line) << c.what;
    }
    // rechecking linked frames searches them too
    AutoLinkRequest recheck = request;
    // The frame refused just above as already linked is accepted once recheck_linked is on.
    recheck.frames = {{2, 1}};
    recheck.settings = {{"recheck_linked", true}};
    const AutoLinkOutcome again = build_auto_link_run(recheck);
    ASSERT_TRUE(again.run);
    EXPECT_EQ(again.run->context.frames, (std::vector<Slot>{{2, 1}}));
}

TEST(SavedManualSkips, OnlyFromTheAppliedRunOfTheWorkflowsFolderAndStillUnlinked) {
    QTemporaryDir dir;
    const QString run = dir.filePath("run");
    QDir().mkpath(run + "/working");
    const auto manifest = [&](const QJsonObject &m) { write(run + "/manifest.json", QJsonDocument(m).toJson()); };
    // Skips come from two places: skipped_manual gives (2, 1) and (4, 1), and the history's manual
    // gap adds (3, 1). The gap at (5, 1) has no manual flag and does not count, and (4, 1) drops
    // out because x.dgr is mapped to it.
    const QJsonObject applied{
        {"state", "applied"},
        {"skipped_manual", QJsonArray{QJsonArray{2, 1}, QJsonArray{4, 1}}},
        {"history", QJsonArray{QJsonObject{{"action", "gap"}, {"manual", true}, {"frame", QJsonArray{3, 1}}},
                               QJsonObject{{"action", "gap"}, {"frame", QJsonArray{5, 1}}}}},
        {"mapping", QJsonObject{{"x.dgr", at(4, 1)}}}};
    manifest(applied);
    const QJsonObject profile{{"auto_sequence_run", run}, {"folder", run + "/working"}};
    EXPECT_EQ(saved_manual_skips(profile), (std::set<Slot>{{2, 1}, {3, 1}})) << "the frame linked later is left out";

    // Each profile breaks one condition: no run named, a folder that is not the run's working
    // folder, and a run path that is not text.
    EXPECT_TRUE(saved_manual_skips({}).empty());
    EXPECT_TRUE(saved_manual_skips({{"auto_sequence_run", run}, {"folder", dir.path()}}).empty());
    EXPECT_TRUE(saved_manual_skips({{"auto_sequence_run", 7}, {"folder", run + "/working"}}).empty());
    QJsonObject working = applied;
    // The same skips count for nothing while the run has not been applied.
    working["state"] = "working";
    manifest(working);
    EXPECT_TRUE(saved_manual_skips(profile).empty());
    QJsonObject wrong = applied;
    // One field of the wrong type voids the whole manifest: not even the manual gap in the
    // history, which is still well formed, is returned.
    wrong["skipped_manual"] = "2,1";
    manifest(wrong);
    EXPECT_TRUE(saved_manual_skips(profile).empty());
    // JSON cut off in the middle gives an empty set and no exception.
    write(run + "/manifest.json", "{\"state\": ");
    EXPECT_TRUE(saved_manual_skips(profile).empty());
}

} // namespace
