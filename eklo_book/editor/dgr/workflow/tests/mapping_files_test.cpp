// Assignments cleared by hand and their one undo, the scores restored from a run manifest and a
// scores sidecar, and mapping files saved with their sidecars or read and checked before opening.
#include "eklo_book/editor/dgr/workflow/dgr_mapping_files.h"

#include "eklo_book/editor/dgr/mapping/dgr_sequence_repair.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eklo::book::editor::dgr_workflows {
namespace {

QVariantMap at(int page, int position) { return {{"page", page}, {"position", position}}; }

QVariantMap initial(const QString &name, int page, int position) {
    return {{"source_file", name}, {"page", page}, {"position", position}};
}

std::vector<BookTarget> book_frames() {
    std::vector<BookTarget> out;
    // Tests assign frames from the front of this list, which leaves (4, 1) and (4, 2) free for a
    // file added later.
    for (const auto &[page, position] : {Frame{3, 1}, Frame{3, 2}, Frame{4, 1}, Frame{4, 2}}) {
        BookTarget t;
        t.page = page;
        t.position = position;
        out.push_back(t);
    }
    return out;
}

// Names are relative to a temporary folder that is deleted with this object, so each test starts
// on an empty folder and paths must not be used after it.
struct Folder {
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    QString write(const QString &name, const QByteArray &content) {
        // QFile does not create missing folders, so a name such as "run/working/Seq-1.DGR" needs
        // its parents made first.
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path(name);
    }
    QByteArray read(const QString &name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Lists the top level alone, sorted by name, so files under DGR or run do not appear. Hidden
    // files are included so that a stray one left by a save would show up in the comparisons.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
};

TEST(ClearRows, FrameAndSourceRowsTakeEverythingOnTheirFrames) {
    // Keys with a leading underscore hold records beside the assignments. The names overlap on
    // purpose: v.dgr has its initial position on the frame a.dgr is assigned to, w.dgr has an
    // initial position and no assignment, and c.dgr is assigned and also appears in both pending
    // records.
    const SourceMapping mapping{
        {"a.dgr", at(3, 1)},
        {"b.dgr", at(3, 2)},
        {"c.dgr", at(4, 1)},
        {"_initial_positions", QVariantList{initial("v.dgr", 3, 1), initial("w.dgr", 4, 2)}},
        {"_pending_positions", QVariantMap{{"c.dgr", 7}, {"p.dgr", 9}}},
        {"_pending_initial_positions", QVariantList{QVariantMap{{"source_file", "c.dgr"}, {"index", 2}}}}};
    struct Case {
        const char *what;
        QList<Frame> frames;
        QStringList names;
        QStringList cleared;
        QStringList kept; // assignment keys left
    };
    const Case cases[] = {
        {"a frame row: its file and the initial position on it", {{3, 1}}, {}, {"a.dgr", "v.dgr"}, {"b.dgr", "c.dgr"}},
        {"a source row: the file, its frame and its pending records", {}, {"c.dgr"}, {"c.dgr"}, {"a.dgr", "b.dgr"}},
        {"an initial-position file named by its row", {}, {"w.dgr"}, {"w.dgr"}, {"a.dgr", "b.dgr", "c.dgr"}},
        {"an empty frame clears nothing", {{4, 2}}, {}, {"w.dgr"}, {"a.dgr", "b.dgr", "c.dgr"}},
        {"a frame nobody holds", {{9, 9}}, {}, {}, {"a.dgr", "b.dgr", "c.dgr"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ClearedRows out = clear_rows(mapping, c.frames, c.names);
        EXPECT_EQ(out.names, c.cleared);
        // Reserved keys are skipped, and the names are compared in the order the mapping iterates,
        // which is how the expected lists are written.
        QStringList kept;
        for (auto it = out.mapping.begin(); it != out.mapping.end(); ++it)
            if (!it.key().startsWith(u'_')) kept << it.key();
        EXPECT_EQ(kept, c.kept);
        QStringList initial_left;
        for (const QVariant &item : out.mapping.value("_initial_positions").toList())
            initial_left << item.toMap().value("source_file").toString();
        for (const QString &name : c.cleared) {
            EXPECT_FALSE(initial_left.contains(name));
            EXPECT_FALSE(out.mapping.value("_pending_positions").toMap().contains(name));
        }
        // No case names p.dgr, so its pending position has to survive all of them; clearing must
        // not empty the whole pending record.
        EXPECT_TRUE(out.mapping.value("_pending_positions").toMap().contains("p.dgr"));
    }
    // The pending initial position of a cleared file goes with it.
    EXPECT_TRUE(clear_rows(mapping, {}, {"c.dgr"}).mapping.value("_pending_initial_positions").toList().isEmpty());
}

TEST(ClearRows, TheRecordKeepsOneUndoAndEachChangeItsFlags) {
    const SourceMapping before{{"a.dgr", at(3, 1)}, {"b.dgr", at(3, 2)}};
    // The record starts with one manual source, so the checks can tell adding to the list from
    // replacing it.
    WorkflowSettings record{{"manual_sources", QJsonArray{"z.dgr"}}};
    // The mode decides which flag is set: "independent" gets authoritative_map and no
    // saved_sequence key at all, while "chapters" further down gets saved_sequence.
    const WorkflowSettings independent = cleared_record(record, "independent", {"a.dgr"}, before);
    EXPECT_TRUE(independent.value("authoritative_map").toBool());
    EXPECT_FALSE(independent.contains("saved_sequence"));
    // The cleared a.dgr goes after the z.dgr already listed, so the order of earlier manual
    // sources is kept.
    EXPECT_EQ(independent.value("manual_sources").toArray(), (QJsonArray{"z.dgr", "a.dgr"}));
    EXPECT_TRUE(independent.value("refill_after_clear").toBool());
    EXPECT_TRUE(cleared_record(record, "chapters", {}, before).value("saved_sequence").toBool());

    // This variant takes the folder instead of cleared names, so manual_sources stays as it was
    // and the folder is remembered with the saved sequence.
    WorkflowSettings ranged = unassigned_record(record, "/books/DGR", before);
    EXPECT_TRUE(ranged.value("saved_sequence").toBool());
    EXPECT_EQ(ranged.value("saved_sequence_folder").toString(), "/books/DGR");
    EXPECT_EQ(ranged.value("manual_sources").toArray(), QJsonArray{"z.dgr"});

    // The undo gives back the mapping exactly and cancels the refill; a second undo has nothing.
    const std::optional<SourceMapping> back = take_unassign_undo(ranged);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, before);
    EXPECT_FALSE(ranged.contains("refill_after_clear"));
    EXPECT_FALSE(ranged.contains("unassign_undo"));
    // take_unassign_undo changes the record it is given, so a copy is needed to show that a second
    // call, which finds no undo, leaves it alone.
    const WorkflowSettings unchanged = ranged;
    EXPECT_FALSE(take_unassign_undo(ranged));
    EXPECT_EQ(ranged, unchanged);
}

// A run folder with a working copy of a.dgr and b.dgr (both scored) and its manifest.
QString write_run(Folder &f, const QString &a_hash) {
    f.write("run/working/Seq-1.DGR", "AAAA");
    f.write("run/working/Seq-2.DGR", "BBBB");
    // The keys differ between sections: mapping and scores use the names in the working copy,
    // hashes use the original names, and names leads from one to the other. A reader has to go
    // a.dgr to Seq-1.DGR through names before it can attach a hash to a score.
    const QJsonObject manifest{
        {"state", "applied"},
        {"mapping", QJsonObject{{"Seq-1.DGR", QJsonObject{{"page", 3}, {"position", 1}}},
                                {"Seq-2.DGR", QJsonObject{{"page", 3}, {"position", 2}}}}},
        {"scores", QJsonObject{{"Seq-1.DGR", 93.5}, {"Seq-2.DGR", 71.0}}},
        {"names", QJsonObject{{"a.dgr", "Seq-1.DGR"}, {"b.dgr", "Seq-2.DGR"}}},
        {"hashes", QJsonObject{{"a.dgr", a_hash}, {"b.dgr", dgr::digest(f.path("run/working/Seq-2.DGR"))}}}};
    f.write("run/manifest.json", QJsonDocument(manifest).toJson());
    return f.path("run");
}

TEST(RestoredScores, TheRunManifestFirstThenTheScoresSidecar) {
    Folder f;
    // The probe holds the same four bytes as the working copy's Seq-1.DGR, and the digest is taken
    // from content, so this is the hash the manifest needs for a.dgr.
    const QString a_hash = dgr::digest(f.write("probe", "AAAA"));
    const QString run = write_run(f, a_hash);
    const QString working = QDir(run).filePath("working");
    const SourceMapping mapping{{"Seq-1.DGR", at(3, 1)}, {"Seq-2.DGR", at(4, 2)}};

    const SavedScores saved = run_scores(run);
    EXPECT_EQ(saved.records.keys(), (QStringList{"Seq-1.DGR", "Seq-2.DGR"}));
    EXPECT_EQ(saved.hashes.value("Seq-1.DGR"), a_hash);

    // The run is found from the workflow's record or from a folder named "working".
    EXPECT_EQ(score_run_folder({}, working), run);
    EXPECT_EQ(score_run_folder({{"auto_sequence_run", run}}, working), run);
    // A recorded run counts only for its own working folder; with another folder open the answer
    // is an empty path and no score is carried over.
    EXPECT_EQ(score_run_folder({{"auto_sequence_run", run}}, f.path("elsewhere")), QString());

    // Seq-2 sits on another frame than the run scored: only Seq-1 comes back.
    QHash<QString, dgr::VisualResult> restored = restored_scores({}, working, mapping);
    ASSERT_EQ(restored.keys(), QStringList{"Seq-1.DGR"});
    EXPECT_EQ(restored["Seq-1.DGR"].score, 93.5);

    // The sidecar of the mapping file comes second and wins for the same file.
    const QString mapping_file = f.path("map.json");
    QList<WorkflowSource> sources;
    WorkflowSource s;
    s.path = QDir(working).filePath("Seq-1.DGR");
    sources << s;
    QHash<QString, dgr::VisualResult> now;
    dgr::VisualResult r;
    // The key ties the score to this file on frame (3, 1), the frame the mapping gives it. The
    // value 88.0 differs from the run's 93.5, so the check below can tell which store the score
    // came from.
    r.key = *dgr::assignment_key(s.path, dgr::FrameEntry{3, 1});
    r.score = 88.0;
    now.insert("Seq-1.DGR", r);
    write_scores_sidecar(mapping_file, sources, mapping, now);
    restored = restored_scores({{"mapping_path", mapping_file}}, working, mapping);
    EXPECT_EQ(restored["Seq-1.DGR"].score, 88.0);

    // Changed content gives nothing back; unreadable stores are passed over in silence.
    f.write("run/working/Seq-1.DGR", "AAAB");
    // Both stores still hold a score for Seq-1.DGR. The new content has the same length as the
    // old, so the size alone could not reveal the change.
    EXPECT_TRUE(restored_scores({{"mapping_path", mapping_file}}, working, mapping).isEmpty());
    // The two stores are broken in different ways: the manifest does not parse, and the sidecar
    // parses but has an array where an object belongs. Neither may make the call throw.
    f.write("run/manifest.json", "{ not json");
    f.write("map.json.scores.json", "[1, 2]");
    EXPECT_TRUE(restored_scores({{"mapping_path", mapping_file}}, working, mapping).isEmpty());
    EXPECT_TRUE(run_scores(f.path("nowhere")).records.isEmpty());
}

// Starts each test with three files on disk, the first two assigned and 3.dgr left free, so a test
// can add it to cause a conflict or an incomplete path map. Nothing is saved yet; the tests call
// save_mapping_files themselves.
class MappingFilesSave : public ::testing::Test {
protected:
    void SetUp() override {
        f.write("DGR/1.dgr", "ONE");
        f.write("DGR/2.dgr", "TWO");
        f.write("DGR/3.dgr", "THREE");
        files.path = f.path("map.json");
        files.folder = f.path("DGR");
        files.frames = book_frames();
        // The frame options are saved with this id, and opening passes 12 again; the case below
        // that writes 13 is refused for the mismatch.
        files.book_id = 12;
        // Frame options are keyed "page:position", so "3:1" belongs to the frame holding 1.dgr.
        files.frame_options = QJsonObject{{"3:1", QJsonObject{{"style", "D1"}}}};
        for (const char *name : {"1.dgr", "2.dgr", "3.dgr"}) {
            WorkflowSource s;
            s.path = QDir(files.folder).filePath(name);
            files.sources << s;
        }
        files.mapping = {{"1.dgr", at(3, 1)}, {"2.dgr", at(3, 2)}};
        dgr::VisualResult r;
        r.key = *dgr::assignment_key(files.sources[0].path, dgr::FrameEntry{3, 1});
        r.score = 91.0;
        files.results.insert("1.dgr", r);
    }
    Folder f;
    MappingFiles files;
};

TEST_F(MappingFilesSave, TheMappingAndItsThreeSidecarsOpenAgain) {
    save_mapping_files(files);
    // The DGR folder lies beside these files but is not listed, so the mapping and its sidecars
    // are the whole expected result.
    EXPECT_EQ(f.files(),
              (QStringList{"map.json", "map.json.frames.json", "map.json.scores.json", "map.json.sources.json"}));
    const OpenedMapping opened = read_opened_mapping(files.path, files.folder, false, std::nullopt, files.frames, 12);
    EXPECT_EQ(opened.mapping, files.mapping);
    // QFileInfo compares the files the paths refer to, so a different spelling of the same folder
    // still passes.
    EXPECT_TRUE(QFileInfo(opened.folder) == QFileInfo(files.folder));
    ASSERT_TRUE(opened.frame_options);
    EXPECT_EQ(opened.frame_options->value("3:1").toObject().value("style").toString(), "D1");
    // Of the two assigned files only 1.dgr has a visual result, so the sidecar must not invent an
    // entry for 2.dgr.
    const SavedScores scores = read_scores_sidecar(files.path);
    EXPECT_EQ(scores.records.keys(), QStringList{"1.dgr"});
}

TEST_F(MappingFilesSave, TwoFilesOnOneFrameWriteNothing) {
    // 1.dgr already holds (3, 1), so two files now claim one frame.
    files.mapping.insert("3.dgr", at(3, 1));
    try {
        save_mapping_files(files);
        FAIL() << "saved";
    } catch (const core::ValueError &e) {
        EXPECT_EQ(e.message(), "Resolve conflicting or missing frames before saving");
    }
    // The conflict has to be found before the first write: an empty listing shows that neither the
    // mapping nor a sidecar was created.
    EXPECT_TRUE(f.files().isEmpty());
}

TEST_F(MappingFilesSave, AFailingSidecarRemovesTheOnesLeftFromTheEarlierSave) {
    save_mapping_files(files);
    // The second save names a file outside its range's path map: the sources sidecar fails.
    files.mapping.insert("3.dgr", at(4, 1));
    files.source_paths = QMap<QString, QString>{{"1.dgr", files.sources[0].path}, {"2.dgr", files.sources[1].path}};
    try {
        save_mapping_files(files);
        FAIL() << "saved";
    } catch (const core::OSError &e) {
        EXPECT_TRUE(e.message().startsWith("The mapping file was saved, but its sidecar map.json.sources.json was not: "
                                           "3.dgr: source is not in the range's path map."))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().endsWith(
            "Removed sidecars of an earlier save: map.json.sources.json, map.json.frames.json, map.json.scores.json"))
            << e.message().toStdString();
    }
    // All three old sidecars go, not just the one that failed, because they describe the mapping
    // without 3.dgr. The new mapping itself is kept.
    EXPECT_EQ(f.files(), QStringList{"map.json"});
    // The new mapping opens: no frame options of the old one refuse it.
    const OpenedMapping opened = read_opened_mapping(files.path, files.folder, false, std::nullopt, files.frames, 12);
    EXPECT_EQ(opened.mapping.value("3.dgr"), at(4, 1));
    EXPECT_FALSE(opened.frame_options);
}

TEST_F(MappingFilesSave, OpeningRefusesBeforeAnythingIsTaken) {
    struct Case {
        const char *what;
        std::function<void()> damage;
        QString message; // the start of the refusal
    };
    // Each case damages one file after a good save. In the last one the new mapping is valid on
    // its own, so the refusal comes from comparing it with the frame options saved for the earlier
    // mapping.
    const Case cases[] = {
        {"not JSON", [&] { f.write("map.json", "{ nope"); }, "DGR mapping is not valid JSON"},
        {"a shape the mapping model refuses",
         [&] { f.write("map.json", R"({"1.dgr": {"page": 3, "position": 1}, "_excluded": 5})"); },
         "Excluded DGR names must be a list of strings"},
        {"frame options of another book",
         [&] { f.write("map.json.frames.json", R"({"book_id": 13, "mapping_sha256": "", "frame_options": {}})"); },
         "Frame options belong to another book."},
        {"a mapping changed since its frame options",
         [&] { f.write("map.json", R"({"1.dgr": {"page": 3, "position": 1}})"); },
         "Mapping changed since its frame options were saved."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Saving again repairs what the previous case damaged, so the cases do not depend on their
        // order.
        save_mapping_files(files);
        c.damage();
        try {
            read_opened_mapping(files.path, files.folder, false, std::nullopt, files.frames, 12);
            // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the
            // test at once.
            ADD_FAILURE() << "opened";
        } catch (const core::Error &e) {
            EXPECT_TRUE(e.message().startsWith(c.message)) << e.message().toStdString();
        }
    }
    // Files found nowhere: the locating failure names the mapping file.
    save_mapping_files(files);
    // 2.dgr is assigned, so a folder that still has 1.dgr and 3.dgr is not a complete match.
    QFile::remove(f.path("DGR/2.dgr"));
    try {
        read_opened_mapping(files.path, files.folder, false, std::nullopt, files.frames, 12);
        FAIL() << "opened";
    } catch (const core::Error &e) {
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("No complete matching working copy was found near %1.")
                                             .arg(QDir::toNativeSeparators(files.path))))
            << e.message().toStdString();
    }
}

TEST_F(MappingFilesSave, AMappingBesideARenamedWorkingCopyFindsItsFolder) {
    save_mapping_files(files);
    // The files moved into a working copy under other names: found by their content.
    f.write("run/working/Seq-1.DGR", "ONE");
    // The contents equal those of 1.dgr and 2.dgr, which is what links the new names to the old
    // ones. 3.dgr has no assignment and therefore needs no counterpart here.
    f.write("run/working/Seq-2.DGR", "TWO");
    f.write("run/manifest.json",
            QJsonDocument(QJsonObject{{"state", "applied"},
                                      {"hashes", QJsonObject{{"1.dgr", dgr::digest(files.sources[0].path)},
                                                             {"2.dgr", dgr::digest(files.sources[1].path)}}}})
                .toJson());
    // The folder may go only now, because the manifest above takes its digests from the original
    // files. Once it is gone, the folder passed to the open call no longer exists and the working
    // copy is the one place left to find the files.
    QDir(files.folder).removeRecursively();
    const OpenedMapping opened = read_opened_mapping(files.path, files.folder, false, std::nullopt, files.frames, 12);
    EXPECT_TRUE(QFileInfo(opened.folder) == QFileInfo(f.path("run/working"))) << opened.folder.toStdString();
    // The mapping comes back under the names of the working copy with the frames unchanged: 1.dgr
    // on (3, 1) becomes Seq-1.DGR on (3, 1).
    EXPECT_EQ(opened.mapping, (SourceMapping{{"Seq-1.DGR", at(3, 1)}, {"Seq-2.DGR", at(3, 2)}}));
}

} // namespace
} // namespace eklo::book::editor::dgr_workflows
