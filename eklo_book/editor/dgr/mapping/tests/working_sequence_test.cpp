/*
 * Exercises the ordered matching of DGR files to PDF frames: the choice made from scores, the
 * starting state built from an existing mapping, and the run that works on copies. The sequence
 * tests build a temporary folder, turn its sources into a context and feed hand-written decisions
 * to a WorkingSequence, so they need no real comparison. Results are checked in memory and through
 * the manifest on disk, from which a run can be resumed. Order matters: a match must name the
 * front of the queue and uses up a frame, while exclude, insert and restore only rearrange the
 * queue for the current frame.
 */
#include "eklo_book/editor/dgr/mapping/dgr_auto_sequence.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include "test_support.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <functional>

#include <gtest/gtest.h>

using namespace eklo::book::dgr;
using namespace eklo::book::dgr::testing;

namespace {

// The empty second field means the candidate was read without an error. A name left out of the
// list stands for a file that has no comparison result.
QMap<QString, ScoreRecord> scores(std::initializer_list<std::pair<const char *, double>> list) {
    QMap<QString, ScoreRecord> out;
    for (const auto &[k, v] : list) out.insert(k, {v, {}});
    return out;
}

// Pages run from 1 to n at position 1, so the frame at index i is page i + 1. The cursor checks
// below rely on this: cursor 2 means page 3.
std::vector<Slot> frames(int n) {
    std::vector<Slot> out;
    for (int i = 1; i <= n; ++i) out.push_back({i, 1});
    return out;
}

// Every file below the user's folder outside "_sequence_review", with its digest.
QMap<QString, QString> user_tree(const QString &folder) {
    QMap<QString, QString> out;
    // Hidden entries are included so that a stray dot file in the user's folder also shows up as a
    // change.
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(folder).relativeFilePath(path);
        if (rel.startsWith("_sequence_review")) continue;
        // Directories get a fixed mark instead of a digest, so even a new empty folder makes two
        // snapshots differ.
        out.insert(rel, it.fileInfo().isDir() ? QString("dir") : digest(path));
    }
    return out;
}

// Owns the files on disk: they go when root is destroyed, so a sequence must be used while its
// Folder lives. root has to stay declared before d, whose initializer calls it.
struct Folder {
    QTemporaryDir root;
    QString d = root.filePath("dgr");
    std::vector<SequenceSource> sources;
    explicit Folder(int n) {
        QDir().mkpath(d);
        for (int i = 1; i <= n; ++i) {
            const QString path = QStringLiteral("%1/%2.dgr").arg(d).arg(i);
            // Each file has its own text, so the digests differ and mixed-up files are noticed.
            // The restore test writes "diagram 1" again and depends on this exact wording.
            write(path, QByteArray("diagram ") + QByteArray::number(i));
            sources.push_back({path, {}});
        }
    }
};

// Reads the file anew on each call, so a check through it fails when a step changed memory but did
// not save.
QJsonObject manifest(const WorkingSequence &s) {
    return QJsonDocument::fromJson(eklo::core::read_file_bytes(s.run + "/manifest.json")).object();
}

// The score is stored only along with a name; a gap, which has no candidate, keeps the default of
// Decision.
Decision act(const char *action, const QString &name = {}, double score = 0) {
    Decision d;
    d.action = action;
    d.name = name;
    if (!name.isEmpty()) d.score = score;
    return d;
}

} // namespace

TEST(Decide, ThresholdMarginAndQueuePosition) {
    // The needed lead shrinks for a high best score: 97.0 against 94.5 passes with 2.5 points,
    // 95.5 against 93.9 fails with 1.6 against 2, and 93.0 against 89.0 fails with 4 against 5.
    // The threshold itself counts as a match, so 85.0 passes and 84.99 leaves a gap.
    const struct {
        QStringList pending, reserve;
        // Every name in pending and reserve needs a score here. One missing or unreadable entry
        // leads to review, even when another candidate has 100.
        QMap<QString, ScoreRecord> results;
        const char *action, *name, *reason;
    } cases[] = {
        {{"a", "b"}, {}, scores({{"a", 97.0}, {"b", 94.5}}), "match", "a", ""},
        {{"a", "b"},
         {},
         scores({{"a", 95.5}, {"b", 93.9}}),
         "review",
         "",
         "Best candidates: 95.5% and 93.9%. Difference is less than 2 percentage points."},
        {{"a", "b"},
         {},
         scores({{"a", 93.0}, {"b", 89.0}}),
         "review",
         "",
         "Best candidates: 93.0% and 89.0%. Difference is less than 5 percentage points."},
        {{"a"}, {}, scores({{"a", 85.0}}), "match", "a", ""},
        {{"a"}, {}, scores({{"a", 84.99}}), "gap", "", "No matching DGR"},
        {{}, {}, {}, "gap", "", "No matching DGR"},
        {{"a", "b"}, {}, scores({{"b", 100.0}}), "review", "", "Incomplete comparison or unreadable candidate"},
        {{"a"},
         {"r"},
         QMap<QString, ScoreRecord>{{"a", {100.0, {}}}, {"r", {{}, QString("bad")}}},
         "review",
         "",
         "Incomplete comparison or unreadable candidate"},
        {{"a", "b"}, {}, scores({{"a", 50.0}, {"b", 99.0}}), "exclude", "b", ""},
        {{"a", "b", "c"}, {}, scores({{"a", 50.0}, {"b", 60.0}, {"c", 99.0}}), "insert", "c", ""},
        {{"a"}, {"r"}, scores({{"a", 50.0}, {"r", 99.0}}), "restore", "r", ""},
    };
    // The winner's place selects the action: front of the queue is match, second is exclude, third
    // is insert, and the reserve gives restore. The name is that of the file found, not of the one
    // set aside.
    for (const auto &c : cases) {
        const Decision d = decide(c.pending, c.results, 85.0, 5.0, c.reserve);
        EXPECT_EQ(d.action, c.action) << c.pending.join(",").toStdString() << " " << c.reason;
        EXPECT_EQ(d.name, c.name);
        EXPECT_EQ(d.reason, c.reason);
    }
    // Candidates come back best first and without c at 90.0. When a score is missing, as in the
    // next check, the queue order is kept.
    EXPECT_EQ(manual_candidates({"a", "b", "c"}, scores({{"a", 91.0}, {"b", 95.0}, {"c", 90.0}})),
              (QStringList{"b", "a"}));
    EXPECT_EQ(manual_candidates({"a", "b"}, scores({{"a", 80.0}})), (QStringList{"a", "b"}));
}

TEST(StartContext, FreezesTheConfirmedPrefixAndQueuesTheRest) {
    Folder f(5);
    const QJsonObject mapping{{"1.dgr", QJsonObject{{"page", 1}, {"position", 1}}},
                              {"2.dgr", QJsonObject{{"page", 2}, {"position", 1}}},
                              {"3.dgr", QJsonObject{{"page", 3}, {"position", 1}}},
                              {"4.dgr", QJsonObject{{"page", 4}, {"position", 1}}},
                              {"5.dgr", QJsonObject{{"page", 9}, {"position", 1}}}};
    QHash<QString, VisualResult> results;
    // The first two reach the threshold of 85 and form the confirmed prefix. 84.9 ends it, so
    // 4.dgr is queued again despite its 99.0.
    const double s[] = {90.0, 86.0, 84.9, 99.0};
    for (int i = 0; i < 4; ++i) {
        const QString path = f.sources[size_t(i)].path;
        // The key is made from the file and the frame it was scored against. 5.dgr gets no result
        // because page 9 lies outside the four frames.
        results.insert(QFileInfo(path).fileName(), {*assignment_key(path, FrameEntry{i + 1, 1}), s[i], {}, {}, {}});
    }
    const LinkingContext ctx = start_context(f.sources, frames(4), mapping, results);
    EXPECT_EQ(ctx.start, 2);
    // 5.dgr is frozen without a score: its frame is outside the range, so the run must keep that
    // assignment and not offer the file again.
    EXPECT_EQ(ctx.frozen, (std::map<QString, Slot>{{"1.dgr", {1, 1}}, {"2.dgr", {2, 1}}, {"5.dgr", {9, 1}}}));
    EXPECT_EQ(ctx.scores.value("2.dgr"), 86.0);
    EXPECT_EQ(ctx.pending, (QStringList{"3.dgr", "4.dgr"}));

    // A known gap at the first frame is passed over.
    QJsonObject shifted = mapping;
    shifted.remove("1.dgr");
    // With 1.dgr unassigned, frame 1 would end the prefix at once. Listing it as a gap lets the
    // prefix go on to 2.dgr, so start is still 2.
    const LinkingContext gap = start_context(f.sources, frames(4), shifted, results, {{1, 1}});
    EXPECT_EQ(gap.start, 2);
    EXPECT_EQ(gap.frozen.count("2.dgr"), 1u);

    // Without results nothing in the range counts as confirmed, so its four files are queued
    // again, while before keeps the old mapping.
    const LinkingContext fresh = linking_context(f.sources, frames(4), mapping);
    EXPECT_EQ(fresh.start, 0);
    EXPECT_EQ(fresh.pending, (QStringList{"1.dgr", "2.dgr", "3.dgr", "4.dgr"}));
    EXPECT_EQ(fresh.before, mapping);

    EXPECT_EQ(error_of([&] { start_context({}, frames(2), {}, {}); }), "Analyze the selected range first.");
    EXPECT_EQ(error_of([&] {
                  start_context(f.sources, frames(2), {{"_excluded", QJsonArray{"x"}}}, {});
              }),
              "Resolve special initial-position/exclusion mappings before automatic repair.");
    EXPECT_EQ(error_of([&] {
                  start_context(f.sources, frames(2),
                                {{"1.dgr", QJsonObject{{"page", 1}, {"position", 1}}},
                                 {"2.dgr", QJsonObject{{"page", 1}, {"position", 1}}}},
                                {});
              }),
              "Several DGR files share a frame; resolve them first.");
    QHash<QString, VisualResult> all = results;
    // Raising 3.dgr from 84.9 to exactly 85.0 completes the prefix over all four frames, which
    // leaves nothing to repair.
    all.insert("3.dgr", {*assignment_key(f.sources[2].path, FrameEntry{3, 1}), 85.0, {}, {}, {}});
    EXPECT_EQ(error_of([&] { start_context(f.sources, frames(4), mapping, all); }),
              "All frames in this range are already confirmed.");
}

TEST(WorkingSequence, WalksTheFramesInTheWorkingCopyOnly) {
    Folder f(4);
    const auto before = user_tree(f.d);
    const std::vector<Slot> range = frames(4);
    WorkingSequence s(f.d, linking_context(f.sources, range, {}), QJsonObject{{"match_threshold", 85}});
    EXPECT_EQ(user_tree(f.d), before);
    EXPECT_EQ(s.names.value("1.dgr"), "1.dgr");
    EXPECT_EQ(manifest(s).value("state"), "working");
    // Pins the number of manifest fields; adding or dropping one means changing this count too.
    EXPECT_EQ(manifest(s).keys().size(), 23);

    s.prepare_next_frame();
    s.step(act("match", "1.dgr", 97.0));
    s.step(act("exclude", "3.dgr", 95.0)); // 2.dgr goes to the reserve
    EXPECT_TRUE(QFileInfo::exists(s.run + "/reserve/2.dgr"));
    EXPECT_EQ(s.history.last().toObject().value("original"), "3.dgr");
    s.step(act("match", "3.dgr", 95.0));
    // The gap uses up frame 3. The restore that follows puts 2.dgr ahead of 4.dgr but leaves the
    // cursor on frame 4, so a match is still needed there.
    s.step(act("gap"));
    s.step(act("restore", "2.dgr", 92.0));
    EXPECT_EQ(s.pending.front(), "2.dgr");
    // 2.dgr is now at the front, so naming 4.dgr is refused. A refused step must leave no trace:
    // the next match works, and the history ends with the six accepted steps only.
    EXPECT_EQ(error_of([&] { s.step(act("match", "4.dgr", 90.0)); }), "Candidate order changed.");
    s.step(act("match", "2.dgr", 92.0));
    EXPECT_EQ(error_of([&] { s.step(act("bogus")); }), "Unknown repair action");
    // All four frames are used up at this point, so the cursor goes back to index 2, the gap on
    // page 3, for a second look.
    s.prepare_next_frame();
    EXPECT_TRUE(s.gap_review_done);
    EXPECT_TRUE(s.gap_review) << "4.dgr is still available for the gap at frame 3";
    EXPECT_EQ(s.cursor, 2);
    EXPECT_EQ(user_tree(f.d), before);

    const QJsonObject m = manifest(s);
    EXPECT_EQ(m.value("mapping").toObject(), (QJsonObject{{"1.dgr", QJsonObject{{"page", 1}, {"position", 1}}},
                                                          {"3.dgr", QJsonObject{{"page", 2}, {"position", 1}}},
                                                          {"2.dgr", QJsonObject{{"page", 4}, {"position", 1}}}}));
    QJsonArray gaps;
    gaps.append(QJsonArray{3, 1});
    EXPECT_EQ(m.value("gaps").toArray(), gaps);
    // Confirmed files come first in frame order, then the pending ones. 2.dgr therefore follows
    // 3.dgr, as it was matched to page 4.
    EXPECT_EQ(m.value("file_order").toArray(), (QJsonArray{"1.dgr", "3.dgr", "2.dgr", "4.dgr"}));
    EXPECT_EQ(m.value("history").toArray().size(), 6);

    s.persist("ready");
    // Resuming needs the same range, the same mapping and unchanged working files; the three
    // refusals below break one of these at a time.
    WorkingSequence r = WorkingSequence::resume(s.run, range, s.mapping());
    EXPECT_EQ(r.confirmed, s.confirmed);
    EXPECT_EQ(r.pending, s.pending);
    EXPECT_EQ(r.scores, s.scores);
    EXPECT_EQ(r.cursor, 2);
    EXPECT_TRUE(r.gap_review);
    EXPECT_EQ(error_of([&] { WorkingSequence::resume(s.run, frames(3), s.mapping()); }),
              "Select the same PDF range as the saved repair session.");
    EXPECT_EQ(error_of([&] { WorkingSequence::resume(s.run, range, {}); }),
              "Assignments changed since this repair was saved.");
    // 4.dgr has no frame yet, which shows that pending copies are checked as well as assigned
    // ones.
    write(s.work + "/4.dgr", "edited");
    EXPECT_EQ(error_of([&] { WorkingSequence::resume(s.run, range, s.mapping()); }),
              "Working DGR changed during repair.");
    EXPECT_EQ(user_tree(f.d), before);
}

TEST(WorkingSequence, TheGapPassRevisitsAutomaticGapsOnce) {
    Folder f(2);
    LinkingContext ctx = linking_context(f.sources, frames(4), {});
    ctx.skipped_manual = {{2, 1}};
    WorkingSequence s(f.d, ctx, {});
    s.prepare_next_frame();
    s.step(act("gap")); // frame 1
    s.prepare_next_frame();
    EXPECT_EQ(s.cursor, 2) << "the manual skip of frame 2 is passed";
    Decision manual = act("gap");
    // Marks the gap as the user's own choice, which keeps the automatic second pass away from
    // frame 3.
    manual.manual = true;
    s.step(manual); // frame 3
    s.step(act("match", "1.dgr", 99.0));
    // Frame 4 is done, so the gap pass begins. Only frame 1 was an automatic gap; it becomes the
    // cursor and the queue is left empty.
    s.prepare_next_frame();
    EXPECT_TRUE(s.gap_review);
    EXPECT_EQ(s.cursor, 0);
    EXPECT_TRUE(s.gap_queue.isEmpty());
    s.step(act("exclude", "2.dgr", 90.0)); // becomes an insert during gap review
    EXPECT_EQ(s.history.last().toObject().value("action"), "insert");
    s.step(act("match", "2.dgr", 90.0));
    // With the gap queue empty, the cursor jumps from index 0 to 4, the end of the range.
    // Preparing again must not start a second pass.
    EXPECT_EQ(s.cursor, 4);
    s.prepare_next_frame();
    EXPECT_EQ(s.cursor, 4);
    // An explicit reopening does include the manual gaps: frame 2 becomes the cursor at index 1
    // and frame 3 waits in the queue as index 2.
    EXPECT_TRUE(s.reopen_unlinked_frames());
    EXPECT_EQ(s.cursor, 1);
    EXPECT_EQ(s.gap_queue, QList<int>{2});
}

TEST(WorkingSequence, AFailedRenumberingPutsEveryNameBack) {
    Folder f(3);
    WorkingSequence s(f.d, linking_context(f.sources, frames(3), {}), {});
    s.preserve_names = false;
    s.renumber();
    EXPECT_EQ(s.names.values(), (QStringList{"Seq-000001.DGR", "Seq-000002.DGR", "Seq-000003.DGR"}));
    const auto names = s.names;
    int calls = 0;
    // Only the fifth call fails. Four renames have gone through by then and have to be undone,
    // while later calls work again.
    s.rename = [&](const QString &a, const QString &b) { return ++calls == 5 ? false : QFile::rename(a, b); };
    EXPECT_THROW(s.step(act("insert", "3.dgr")), eklo::core::OSError);
    EXPECT_EQ(s.names, names);
    for (const QString &name : names) EXPECT_TRUE(QFileInfo::exists(s.work + "/" + name)) << name.toStdString();
    // The count also catches a copy left behind under some other name.
    EXPECT_EQ(QDir(s.work).entryList(QDir::Files).size(), 3);
    EXPECT_NO_THROW(s.verify());
}

// A run stopped at any file operation (later renames fail too, as in a killed process) resumes
// from its manifest to a verified state, and the user's folder is never touched.
TEST(WorkingSequence, ResumesConsistentlyAfterStoppingAtEveryFileOperation) {
    for (int stop = 1; stop <= 12; ++stop) {
        Folder f(4);
        const auto before = user_tree(f.d);
        WorkingSequence s(f.d, linking_context(f.sources, frames(4), {}), {});
        s.preserve_names = false;
        s.renumber();
        // Saved before the failing hook is set, so there is a manifest to resume from even when
        // the very first operation fails.
        s.persist("working");
        int calls = 0;
        // Calls below stop succeed and all later ones fail without touching the disk. With stop at
        // 1 nothing is renamed; with stop at 5 four renames go through.
        s.rename = [&](const QString &a, const QString &b) { return ++calls < stop && QFile::rename(a, b); };
        const QString run = s.run;
        try {
            s.step(act("exclude", "2.dgr", 95.0));
            s.step(act("match", "2.dgr", 95.0));
            s.step(act("restore", "1.dgr", 93.0));
            s.step(act("match", "1.dgr", 93.0));
        } catch (const eklo::core::Error &) {
        }
        // The mapping is taken from the disk because s may have got further in memory than its
        // last save, and resume refuses a mapping that differs from the saved one.
        const QJsonObject m = QJsonDocument::fromJson(eklo::core::read_file_bytes(run + "/manifest.json")).object();
        WorkingSequence r = WorkingSequence::resume(run, frames(4), m.value("mapping").toObject());
        EXPECT_NO_THROW(r.verify()) << "stopped at " << stop;
        EXPECT_EQ(QDir(r.work).entryList(QDir::Files).size(), r.names.size()) << "stopped at " << stop;
        EXPECT_EQ(user_tree(f.d), before);
    }
}

TEST(WorkingSequence, ExtraCopiesReserveReleaseAndAdoption) {
    Folder f(3);
    QTemporaryDir outside;
    write(outside.filePath("1.dgr"), "another diagram");
    WorkingSequence s(f.d, linking_context(f.sources, frames(3), {}), {});
    // The outside file shares its name with a working copy, so it gets a key and a filename of its
    // own and goes to the front of the queue.
    const QString key = s.copy_reused(outside.filePath("1.dgr"));
    EXPECT_TRUE(key.startsWith("Repeat-"));
    EXPECT_EQ(s.names.value(key), "1__repeat_2.dgr");
    EXPECT_EQ(s.pending.front(), key);
    s.step(act("match", key, 99.0));
    s.step(act("exclude", "2.dgr", 95.0)); // 1.dgr to the reserve
    // Reserve files are offered too, listed after the pending ones.
    EXPECT_EQ(s.available().last(), "1.dgr");

    // The mapping window assigns the reserve file by its name.
    QJsonObject edited = s.mapping();
    edited.insert("1.dgr", QJsonObject{{"page", 3}, {"position", 1}});
    // Adopting assigns 1.dgr to page 3, takes it out of the reserve and saves the state as
    // applied.
    s.adopt_mapping(edited);
    EXPECT_EQ(s.confirmed.at("1.dgr"), (Slot{3, 1}));
    EXPECT_TRUE(s.excluded.empty());
    EXPECT_EQ(manifest(s).value("state"), "applied");
    EXPECT_EQ(error_of([&] {
                  s.adopt_mapping({{"zz.dgr", QJsonObject{{"page", 1}, {"position", 1}}}});
              }),
              "Missing DGR source(s): zz.dgr");
    EXPECT_EQ(error_of([&] {
                  s.adopt_mapping({{"2.dgr", QJsonObject{{"page", 1}, {"position", 1}}},
                                   {"3.dgr", QJsonObject{{"page", 1}, {"position", 1}}}});
              }),
              "Several sources share a PDF frame.");

    // 2.dgr is still ahead of 3.dgr, as the two refused mappings left the queue alone. It goes to
    // the reserve and is the one file released below.
    s.step(act("exclude", "3.dgr", 95.0));
    const QStringList released = s.release_reserve();
    EXPECT_EQ(released.size(), 1);
    EXPECT_TRUE(s.excluded.empty());
    EXPECT_NO_THROW(s.verify());
}

TEST(RestoreProfile, UndoesAnAppliedRunOnlyWhenEveryOriginalIsUnchanged) {
    Folder f(2);
    const QJsonObject profile{{"folder", f.d}, {"match_threshold", 85}};
    WorkingSequence s(f.d, linking_context(f.sources, frames(2), {}), profile);
    s.step(act("match", "1.dgr", 99.0));
    s.step(act("match", "2.dgr", 98.0));
    // Moves the two matched originals from the user's folder to Done, below a folder named after
    // the run.
    EXPECT_EQ(archive_used(s.used_run()), 2);
    s.persist("applied");
    EXPECT_EQ(error_of([&] { restore_profile(s.run, {}); }),
              "Assignments changed after repair. Undo later edits first.");

    const QString done = f.d + "/Done/" + QFileInfo(s.run).fileName();
    write(done + "/1.dgr", "edited");
    EXPECT_EQ(error_of([&] { restore_profile(s.run, s.mapping()); }), "Done/original file changed: 1.dgr");
    EXPECT_TRUE(QFileInfo::exists(done + "/2.dgr")) << "nothing moves when a test fails";
    // Putting the first text back makes the file count as unchanged again, so the undo can go
    // ahead and return both originals.
    write(done + "/1.dgr", "diagram 1");
    EXPECT_EQ(restore_profile(s.run, s.mapping()), profile);
    EXPECT_EQ(eklo::core::read_file_bytes(f.d + "/1.dgr"), "diagram 1");
    EXPECT_EQ(eklo::core::read_file_bytes(f.d + "/2.dgr"), "diagram 2");
}

TEST(WorkingSequence, RefusesWhatWouldOverwriteOrLeaveTheUsersFolder) {
    // Each act builds its own conflict and is expected to end in an exception with the given
    // message.
    struct Case {
        const char *name;
        std::function<void(Folder &)> act;
        const char *message;
    };
    const std::vector<Case> cases = {
        {"a review folder that is a link",
         [](Folder &f) {
             QTemporaryDir elsewhere;
             // ASSERT_TRUE returns from the enclosing function on failure, so this lambda has to
             // return void.
             ASSERT_TRUE(QFile::link(elsewhere.path(), f.d + "/_sequence_review"));
             WorkingSequence(f.d, linking_context(f.sources, frames(3), {}), {});
         },
         "Review folder must not be a symbolic link."},
        {"a released name taken in the working copy",
         [](Folder &f) {
             WorkingSequence s(f.d, linking_context(f.sources, frames(3), {}), {});
             s.step(act("match", "1.dgr", 99.0));
             s.step(act("exclude", "3.dgr", 95.0)); // 2.dgr to the reserve
             s.preserve_names = false;              // a run that numbers its files
             // Takes the next numbered name before release_reserve can use it. With two entries in
             // names, this gives Seq-000003.DGR.
             write(s.work + QStringLiteral("/Seq-%1.DGR").arg(s.names.size() + 1, 6, 10, QLatin1Char('0')),
                   "someone else's file");
             s.release_reserve();
         },
         "Working filename already exists."},
        {"an assigned reserve name taken in the working copy",
         [](Folder &f) {
             WorkingSequence s(f.d, linking_context(f.sources, frames(3), {}), {});
             s.step(act("match", "1.dgr", 99.0));
             s.step(act("exclude", "3.dgr", 95.0));
             // 2.dgr now exists both in the reserve and in the working copy, so assigning it must
             // be refused rather than replace either file.
             write(s.work + "/2.dgr", "someone else's file");
             QJsonObject edited = s.mapping();
             edited.insert("2.dgr", QJsonObject{{"page", 3}, {"position", 1}});
             s.adopt_mapping(edited);
         },
         "Reserved filename conflicts with a working file: 2.dgr"},
        {"an original edited after the repair",
         [](Folder &f) {
             WorkingSequence s(f.d, linking_context(f.sources, frames(2), {}), {{"folder", f.d}});
             s.step(act("match", "1.dgr", 99.0));
             s.step(act("match", "2.dgr", 98.0));
             s.persist("applied");
             // Nothing was archived here, so the original is still in its place; its new content
             // must stop the undo.
             write(f.d + "/1.dgr", "edited after the repair");
             restore_profile(s.run, s.mapping());
         },
         "Original files changed since repair; restore manually."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps the files planted by one from affecting the next.
        Folder f(3);
        EXPECT_EQ(error_of([&] { c.act(f); }), c.message);
    }
}
