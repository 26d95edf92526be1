// "Repair sequence…" and "Undo sequence repair" over the small test window: their refusals, a new
// run or the resumed one handed to the automatic sequence window, and the two kinds of undo.
#include "eklo_book/editor/dgr/mapping/dgr_auto_sequence.h"
#include "eklo_book/editor/dgr/mapping/dgr_json.h"
#include "eklo_book/editor/dgr/mapping/dgr_single_shift.h"
#include "eklo_book/editor/dgr/workflow/dgr_sequence_repair_dialog.h"
#include "eklo_book/editor/dgr/workflow/dgr_structure_visual_window.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_checks.h"
#include "eklo_book/editor/dgr/workflow/tests/dgr_workflow_test_host.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace eklo::book::editor::dgr_workflows {
namespace {

using toolkit::testing::DialogCall;
using toolkit::testing::ScriptedDialogs;

BookTarget frame(int page, int position) {
    BookTarget t;
    t.page = page;
    t.position = position;
    return t;
}

// Covers the files directly in the folder. Anything created in a subfolder, such as
// _sequence_review, is not seen, so a test that cares about that folder has to check it
// separately.
std::map<QString, QByteArray> folder_bytes(const QString &folder) {
    std::map<QString, QByteArray> out;
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        QFile f(QDir(folder).filePath(name));
        if (f.open(QIODevice::ReadOnly)) out[name] = f.readAll();
    }
    return out;
}

// A chapters workflow in filename order over `files` DGR files on frames (1, 1), (2, 1), ...,
// the first `assigned` of them assigned in order.
struct Repair {
    // Members are initialised in declaration order, and later ones depend on earlier ones: the
    // folder path needs the temporary directory, and the actions keep working on the host declared
    // before them.
    QTemporaryDir dir;
    QString folder = dir.filePath("DGR");
    testing::TestWorkflowHost host;
    SequenceRepairActions actions{host};
    // What the actions handed to the sequence window, with the flag that tells automatic linking
    // (true) from repair (false).
    std::vector<std::pair<dgr::WorkingSequence, bool>> opened;
    ScriptedDialogs boxes;

    // Files are named by letter, so files = 4 and assigned = 2 give A.DGR to D.DGR with frames (1,
    // 1) to (4, 1), and the mapping holds A on (1, 1) and B on (2, 1).
    explicit Repair(int files = 4, int assigned = 0) {
        QDir().mkpath(folder);
        host.mode_label = SEQUENTIAL_FRAMES;
        host.workflow = SEQUENTIAL_FRAMES;
        host.form = {{"folder", folder}, {"template", "{*}.DGR"}};
        host.settings = QJsonObject{{host.workflow, QJsonObject{{"folder", folder}}}};
        for (int i = 1; i <= files; ++i) {
            const QString path = QDir(folder).filePath(QStringLiteral("%1.DGR").arg(QChar('A' + i - 1)));
            // Each file gets its own content, so a swap or a wrong restore shows up when the bytes
            // are compared.
            core::write_file_atomic(path, QByteArray("diagram ") + QByteArray::number(i));
            WorkflowSource s;
            s.path = path;
            host.range_sources.append(s);
            host.frames.append(frame(i, 1));
            if (i <= assigned) host.map.insert(s.file_name(), QVariantMap{{"page", i}, {"position", 1}});
        }
        // Stands in for opening the real window: it keeps the sequence for inspection and returns
        // no widget, so a test can look at the run exactly as it was handed over.
        actions.open_sequence_window = [this](dgr::WorkingSequence sequence, bool auto_link) -> QWidget * {
            opened.emplace_back(std::move(sequence), auto_link);
            return nullptr;
        };
        boxes.allow_messages();
    }
    // Searches from the newest call backwards and skips boxes with other titles, such as the undo
    // questions. An empty string means that no workflow message was shown.
    QString last_error() const {
        for (auto it = boxes.calls().rbegin(); it != boxes.calls().rend(); ++it)
            if (it->title == QLatin1String("DGR workflow")) return it->message;
        return QString();
    }
    void set_record(const QJsonObject &record) { host.settings[host.workflow] = record; }
};

TEST(SequenceRepairActions, RepairIsRefusedOutsideChapterWorkflowsInFileOrderAndDuringAVisualCheck) {
    const struct {
        const char *what;
        std::function<void(Repair &)> set;
        const char *message;
    } cases[] = {
        {"a tasks workflow", [](Repair &r) { r.host.mode_label = QStringLiteral("Tasks and answers"); },
         "Sequence repair is available for chapter workflows in filename-order mode."},
        {"a numbered template", [](Repair &r) { r.host.form["template"] = QStringLiteral("bk-{number}.dgr"); },
         "Sequence repair is available for chapter workflows in filename-order mode."},
        {"a visual check running", [](Repair &r) { r.host.checking = true; },
         "Wait for the visual check to finish or stop it first."},
    };
    for (const auto &c : cases) {
        Repair r;
        // The fixture by itself allows a repair, and each case changes one condition, so the
        // message can be traced to that condition.
        c.set(r);
        const auto before = folder_bytes(r.folder);
        r.actions.repair_sequence();
        EXPECT_EQ(r.last_error(), c.message) << c.what;
        EXPECT_TRUE(r.opened.empty()) << c.what;
        // A refusal must come before anything is remembered or written, so the counter, the review
        // folder and the file bytes are all checked.
        EXPECT_EQ(r.host.remembered, 0) << c.what;
        EXPECT_FALSE(QFileInfo::exists(QDir(r.folder).filePath("_sequence_review"))) << c.what;
        EXPECT_EQ(folder_bytes(r.folder), before) << c.what;
    }
}

TEST(SequenceRepairActions, ANewRunStartsInTheWorkflowFolderWithTheSavedGaps) {
    Repair r(4, 2);
    // A gap is stored as a [page, position] pair, and (3, 1) is the first frame after the two
    // assigned ones. It has to arrive in the context as the same slot.
    r.set_record(QJsonObject{{"folder", r.folder}, {"sequence_gaps", QJsonArray{QJsonArray{3, 1}}}});
    const auto before = folder_bytes(r.folder);
    r.actions.repair_sequence();
    ASSERT_EQ(r.opened.size(), 1u) << r.last_error().toStdString();
    const dgr::WorkingSequence &s = r.opened[0].first;
    EXPECT_FALSE(r.opened[0].second); // repair mode
    // The run keeps the resolved path, which can be spelled differently from the temporary one
    // when the temp folder is reached through a symbolic link.
    EXPECT_EQ(s.folder, dgr::resolved_path(r.folder));
    EXPECT_EQ(s.context.frames.size(), 4u);
    EXPECT_EQ(s.context.gaps, (std::vector<dgr::Slot>{{3, 1}}));
    EXPECT_EQ(r.host.remembered, 1);
    EXPECT_EQ(folder_bytes(r.folder), before); // the user's files stay as they are
}

// A run whose cursor reached the end: with a file left and a gap behind it, a repair reopens the
// gap pass; with every frame linked there is nothing left to check.
TEST(SequenceRepairActions, AFinishedRunReopensItsGapPassOnceElseSaysItIsDone) {
    for (const bool with_gap : {true, false}) {
        Repair r(3);
        std::vector<dgr::SequenceSource> sources;
        for (const WorkflowSource &s : r.host.range_sources) sources.push_back({s.path, {}});
        dgr::WorkingSequence run(r.folder, dgr::linking_context(sources, {{1, 1}, {2, 1}, {3, 1}}, {}), {});
        // Drives the run directly, in place of the window. The name is empty for a gap, since no
        // file is placed on that frame.
        const auto step = [&](const char *action, const QString &name) {
            dgr::Decision d;
            d.action = action;
            d.name = name;
            d.score = 95;
            run.step(d);
        };
        // The first pending file is looked up again for each step, because a match takes it off
        // the list. With a gap the steps are match, gap, match: two of the three files are used,
        // (2, 1) stays empty and one file is left. Without it, three matches use up all files and
        // frames.
        step("match", run.pending.value(0));
        if (with_gap) {
            step("gap", QString());
        } else {
            step("match", run.pending.value(0));
        }
        step("match", run.pending.value(0));
        // The cursor counts the frames passed, gaps included, so it stands at 3 after three steps
        // in both variants.
        ASSERT_EQ(run.cursor, 3);
        run.gap_review_done = true; // its gap pass has run

        // The run must be on disk before the workflow refers to it, because the repair resumes
        // from the run named in the record and not from this object.
        run.persist(QStringLiteral("working"));
        // Folder, mapping and record have to agree on the working copy of the run, as they would
        // after a finished session.
        r.host.form["folder"] = run.work;
        r.host.map = run.mapping().toVariantMap();
        r.set_record(QJsonObject{{"folder", run.work}, {"auto_sequence_run", run.run}});

        r.actions.repair_sequence();
        // gap_review_done is set in both variants and does not decide the outcome; the file and
        // the empty frame still open do. The cursor goes back to the zero-based index of the gap.
        if (with_gap) {
            ASSERT_EQ(r.opened.size(), 1u) << r.last_error().toStdString();
            EXPECT_EQ(r.opened[0].first.run, run.run);
            EXPECT_TRUE(r.opened[0].first.gap_review);
            EXPECT_EQ(r.opened[0].first.cursor, 1); // the gap frame (2, 1)
        } else {
            EXPECT_TRUE(r.opened.empty());
            EXPECT_EQ(r.last_error(), "The saved repair session has already checked all PDF frames.");
        }
    }
}

TEST(SequenceRepairActions, UndoWithoutARunSaysSoAndAskingNoChangesNothing) {
    Repair r;
    r.actions.undo_sequence_repair();
    EXPECT_EQ(r.last_error(), "No sequence repair to undo in this profile.");

    // The named run does not exist. That is enough here, since the question comes first and the
    // answer is no.
    r.set_record(QJsonObject{{"folder", r.folder}, {"sequence_undo", r.dir.filePath("run")}});
    r.boxes.expect(DialogCall::YesNo, "Undo sequence repair").answer_with(false);
    const QJsonObject before = r.host.settings;
    r.actions.undo_sequence_repair();
    // Nothing remaining shows that the question was really asked, so the unchanged settings come
    // from the answer and not from an earlier refusal.
    EXPECT_EQ(r.boxes.remaining(), 0);
    EXPECT_EQ(r.host.settings, before);
    EXPECT_EQ(r.host.analyzed, 0);
}

// An applied single-shift repair undone: the extra file back, the mapping and the record from
// before, the folder as it was. A workflow that also names an automatic run undoes only that.
TEST(SequenceRepairActions, UndoRestoresTheSingleShiftRepairUnlessAnAutomaticRunIsNamed) {
    Repair r(5, 5);
    const std::map<QString, QByteArray> original = folder_bytes(r.folder);
    QStringList paths;
    for (const WorkflowSource &s : r.host.range_sources) paths << s.path;
    std::vector<BookTarget> targets(r.host.frames.begin(), r.host.frames.end());
    QHash<QString, dgr::VisualResult> results;
    // A at 95 is the last file that fits and B at 40 the first that does not, which places the
    // start of the shift at B. C, D and E have no result.
    dgr::VisualResult good;
    good.key = *dgr::assignment_key(paths[0], dgr::FrameEntry{1, 1});
    good.score = 95;
    results.insert("A.DGR", good);
    dgr::VisualResult poor;
    poor.key = *dgr::assignment_key(paths[1], dgr::FrameEntry{2, 1});
    poor.score = 40;
    results.insert("B.DGR", poor);
    const dgr::RepairContext context = dgr::repair_context(paths, targets, r.host.map, results);
    // The marker exists only in this profile, which goes into the snapshot. Finding it in the
    // settings after the undo proves that the record came back from the run.
    const QJsonObject profile{{"folder", r.folder}, {"marker", "before repair"}};
    // The snapshot has to come before apply_files, since it is what the undo restores from.
    const QString run = dgr::snapshot(r.folder, context, profile);
    // "extra" treats B.DGR as a file that does not belong: it leaves the folder and the later
    // files move one frame to the left, so C goes from (3, 1) to (2, 1).
    const dgr::RepairChange change = dgr::proposal(context, "extra");
    dgr::apply_files(r.folder, run, change, r.host.map);
    const SourceMapping before_mapping = r.host.map;
    // No window takes part in this test, so the host's mapping is switched by hand to match the
    // files already moved.
    r.host.map = change.mapping;
    ASSERT_FALSE(QFileInfo::exists(QDir(r.folder).filePath("B.DGR")));

    // an automatic run named as well: that one is asked about, and "no" leaves everything
    r.set_record(QJsonObject{{"folder", r.folder}, {"sequence_undo", run}, {"auto_sequence_run", r.dir.filePath("x")}});
    // The title of the question tells which of the two undos was chosen. The record names both,
    // and the single-shift run is left alone even though it could be undone.
    r.boxes.expect(DialogCall::YesNo, "Undo automatic repair").answer_with(false);
    r.actions.undo_sequence_repair();
    EXPECT_EQ(r.boxes.remaining(), 0);
    EXPECT_FALSE(QFileInfo::exists(QDir(r.folder).filePath("B.DGR")));

    // With the automatic run gone from the record, the same single-shift run is now the one
    // offered.
    r.set_record(QJsonObject{{"folder", r.folder}, {"sequence_undo", run}});
    r.boxes.expect(DialogCall::YesNo, "Undo sequence repair").answer_with(true);
    r.actions.undo_sequence_repair();
    EXPECT_EQ(r.last_error(), QString());
    std::map<QString, QByteArray> now = folder_bytes(r.folder);
    EXPECT_EQ(now, original);
    EXPECT_EQ(r.host.map, before_mapping);
    EXPECT_EQ(r.host.active_settings().value("marker").toString(), "before repair");
    EXPECT_EQ(r.host.status_line.get(), "Previous DGR files and assignments restored.");
    EXPECT_GE(r.host.saves, 1);
    EXPECT_EQ(r.host.analyzed, 1);
}

// The review window over five files A..E on frames (1, 1), (1, 2), (2, 1), (2, 2), (3, 1), A
// matching and B poor: the confirming pairs scored as the test says.
struct Review {
    Repair r{5, 5};
    // Timers of the window fire when a test advances this clock, so scoring progresses without
    // real waiting.
    toolkit::VirtualScheduler clock;
    // Keyed by file name and frame. A pair that is compared without an entry here makes the lookup
    // itself throw, so tests have to fill in the pairs they expect to be compared.
    std::map<std::pair<QString, dgr::Slot>, std::optional<double>> scores; // nothing: the comparison fails
    dgr::RepairContext context;
    dgr::ConfirmationPairs pairs;
    QString run;
    VisualCheckSources sources;

    Review() {
        const std::vector<dgr::Slot> frame_slots{{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}};
        // Repair puts one frame on each page; these are replaced by two on pages 1 and 2 and one
        // on page 3, so that a shift also crosses page boundaries.
        r.host.frames.clear();
        r.host.map.clear();
        for (int i = 0; i < 5; ++i) {
            r.host.frames.append(frame(frame_slots[size_t(i)].first, frame_slots[size_t(i)].second));
            r.host.map.insert(
                r.host.range_sources[i].file_name(),
                QVariantMap{{"page", frame_slots[size_t(i)].first}, {"position", frame_slots[size_t(i)].second}});
        }
        for (const auto &[name, score, slot] :
             {std::tuple{"A.DGR", 95.0, dgr::Slot{1, 1}}, std::tuple{"B.DGR", 40.0, dgr::Slot{1, 2}}}) {
            dgr::VisualResult v;
            v.key = *dgr::assignment_key(QDir(r.folder).filePath(name), dgr::FrameEntry{slot.first, slot.second});
            v.score = score;
            r.host.visual_result_map().insert(name, v);
        }
        QStringList paths;
        for (const WorkflowSource &s : r.host.range_sources) paths << s.path;
        context = dgr::repair_context(paths, std::vector<BookTarget>(r.host.frames.begin(), r.host.frames.end()),
                                      r.host.map, r.host.visual_result_map());
        // The pairs follow from the context: if B is extra, the files after it move left, which is
        // tested with C on (1, 2), D on (2, 1) and E on (2, 2).
        pairs = dgr::confirmation_pairs(context);
        run = dgr::snapshot(r.folder, context, r.host.active_settings());
        sources.placements = [](int first, int last) {
            QList<Placement> out;
            for (int page = first; page <= last; ++page)
                for (int position : {1, 2}) {
                    Placement p;
                    p.page = page;
                    p.position = position;
                    // The boxes are stacked down the page: position 1 gives {10, 10, 90, 90} and
                    // position 2 gives {10, 110, 90, 190}, so they never overlap.
                    p.box = {10, 10 + 100 * (position - 1), 90, 90 + 100 * (position - 1)};
                    out.append(p);
                }
            return out;
        };
        // A blank page is enough, because the comparison below takes its score from the table and
        // ignores the pixels.
        sources.render_page = [](int) { return cv::Mat(900, 600, CV_8UC3, cv::Scalar(255, 255, 255)); };
        sources.compare = [this](const cv::Mat &, const Placement &item, const QString &path,
                                 const std::vector<double> &) {
            const auto s = scores.at({QFileInfo(path).fileName(), {item.page, *item.position}});
            // An entry without a value plays a file that cannot be compared; the window has to
            // report this for the pair and go on.
            if (!s) throw core::ValueError(QStringLiteral("cannot read the file"));
            return AssignmentComparison{*s, 1, 1};
        };
    }
    // A later call replaces the value of an earlier one, which is how a test scores a whole set
    // and then makes one of its pairs fail.
    void score(const std::vector<dgr::ConfirmationPair> &which, std::optional<double> value) {
        for (const auto &[path, target] : which)
            scores[{QFileInfo(path).fileName(), {target.page, target.position}}] = value;
    }
    // Opens the window and runs its timers until it has finished scoring.
    SequenceRepairDialog *open() {
        auto *w = new SequenceRepairDialog(r.host, sources, context, pairs, run);
        // The end of scoring is recognised by the status no longer starting with "Checking", so
        // this loop depends on that wording. Each turn fires the due timers and then gives other
        // threads a chance to run.
        while (w->status().startsWith(QStringLiteral("Checking"))) {
            clock.advance(40);
            std::this_thread::yield();
        }
        return w;
    }
};

TEST(SequenceRepairDialog, OnlyAShiftConfirmedByAllThreePairsIsProposed) {
    const struct {
        const char *what;
        // For one_failing it matters only whether it is set; the 1.0 is not a score.
        std::optional<double> extra, missing, one_failing;
        const char *status_start;
        int rows;
    } cases[] = {
        {"extra confirmed", 95.0, 30.0, std::nullopt,
         "Extra DGR: shift remaining files left. extra: 95.0%, 95.0%, "
         "95.0%; missing: 30.0%, 30.0%, 30.0% Only the three",
         4},
        {"missing confirmed", 20.0, 90.0, std::nullopt,
         "Missing DGR: leave the first PDF frame empty and shift files right. extra: 20.0%", 4},
        {"one comparison failing", 95.0, 30.0, 1.0,
         "No unique confirmed shift. Open DGR Visual Match. extra: 95.0%, error, 95.0%; missing: 30.0%", 0},
    };
    for (const auto &c : cases) {
        Review v;
        v.score(v.pairs.extra, c.extra);
        v.score(v.pairs.missing, c.missing);
        // Replaces the second of the three extra pairs, giving 95, error, 95. Two good scores are
        // not enough, so no shift may be proposed although the missing side is low as well.
        if (c.one_failing) v.score({v.pairs.extra[1]}, std::nullopt);
        const auto before = folder_bytes(v.r.folder);
        SequenceRepairDialog *w = v.open();
        EXPECT_TRUE(w->status().startsWith(c.status_start)) << c.what << ": " << w->status().toStdString();
        EXPECT_EQ(w->table().children().size(), c.rows) << c.what;
        // Without a proposal the table is empty and there is nothing to apply, so the button has
        // to follow the rows.
        EXPECT_EQ(w->apply_button()->isEnabled(), c.rows > 0) << c.what;
        EXPECT_EQ(folder_bytes(v.r.folder), before) << c.what; // nothing moves before Apply
        if (QString(c.what) == "extra confirmed") {
            const QStringList rows = w->table().children();
            // B is the file to exclude: it gets no new frame, hence the dash, and no score.
            EXPECT_EQ(w->table().values(rows[0]), (QStringList{"B.DGR", "p1 / #2", QString::fromUtf8("\u2014"),
                                                               "Not checked", "Exclude extra DGR"}));
            // C moves from page 2, position 1 to the frame B leaves, page 1, position 2, and shows
            // the score measured on the new frame.
            EXPECT_EQ(w->table().values(rows[1]), (QStringList{"C.DGR", "p2 / #1", "p1 / #2", "95.0", "Shift left"}));
            EXPECT_EQ(w->table().values(rows[3]).value(3), "95.0"); // E, the third confirming pair
            // A picture is saved when the environment variable names a folder; otherwise this step
            // is skipped and the result of the test does not depend on it.
            const QString out = qEnvironmentVariable("EKLO_SCREENSHOT_DIR");
            if (!out.isEmpty()) {
                w->show();
                w->grab().save(QDir(out).filePath("sequence_repair_dialog.png"));
            }
        }
        w->close_window();
    }
}

TEST(SequenceRepairDialog, OpensAtItsSizeShowsSomethingAndCloses) {
    Review v;
    v.score(v.pairs.extra, 95.0);
    v.score(v.pairs.missing, 30.0);
    toolkit::WindowOpeners openers;
    // Scoring is finished before the window is shown, so the smoke test sees the filled table and
    // not the progress state.
    openers.add("SequenceRepairDialog", [&] { v.open()->show(); });
    toolkit::testing::smoke_test_windows(openers);
}

TEST(SequenceRepairDialog, UnreadablePlacementsScoreNothing) {
    Review v;
    // The placements are read for the check as a whole, so a failure here ends it with a message,
    // unlike a failing comparison, which marks just its own pair. The source must be replaced
    // before the window is built.
    v.sources.placements = [](int, int) -> QList<Placement> {
        throw core::RuntimeError(QStringLiteral("no database"));
    };
    auto *w = new SequenceRepairDialog(v.r.host, v.sources, v.context, v.pairs, v.run);
    v.clock.advance(100);
    EXPECT_EQ(w->status(), "Cannot check: no database");
    EXPECT_FALSE(w->apply_button()->isEnabled());
    w->close_window();
}

// Apply moves the extra file out and records the run for undo; when the settings cannot be saved
// the move is reversed and the record and mapping are as before.
TEST(SequenceRepairDialog, ApplyRecordsTheRunOrReversesTheMoveWhenTheSettingsCannotBeSaved) {
    for (const bool saved : {true, false}) {
        Review v;
        v.score(v.pairs.extra, 95.0);
        v.score(v.pairs.missing, 10.0);
        const auto before = folder_bytes(v.r.folder);
        const SourceMapping mapping_before = v.r.host.map;
        const QJsonObject record_before = v.r.host.active_settings();
        SequenceRepairDialog *w = v.open();
        ASSERT_TRUE(w->apply_button()->isEnabled()) << w->status().toStdString();
        // Copied before the click, because a successful apply closes the window and w may then no
        // longer be valid.
        const SourceMapping proposed = w->change()->mapping;
        // Makes saving the settings fail after the files have been moved, which is the point where
        // the window has to put them back.
        v.r.host.refuse_save = !saved;
        // QPointer turns null when the window is deleted, so it can still be checked after the
        // click where w could not.
        QPointer<SequenceRepairDialog> alive(w);
        w->apply_button()->click();
        if (saved) {
            EXPECT_FALSE(QFileInfo::exists(QDir(v.r.folder).filePath("B.DGR")));
            EXPECT_EQ(v.r.host.map, proposed);
            const QJsonObject record = v.r.host.active_settings();
            // The record names the run folder, which is what the undo command later looks for.
            EXPECT_EQ(record.value("sequence_undo").toString(), v.run);
            EXPECT_TRUE(record.value("saved_sequence").toBool());
            EXPECT_TRUE(record.value("authoritative_map").toBool());
            EXPECT_EQ(record.value("saved_sequence_folder").toString(), v.r.folder);
            EXPECT_EQ(v.r.host.status_line.get(), "Saved sequence applied. Analyze will preserve gaps. Check assigned "
                                                  "diagrams again before importing.");
            EXPECT_EQ(v.r.host.analyzed, 1);
            // Both outcomes count as closed: the object already deleted, or still there but marked
            // as destroyed.
            EXPECT_TRUE(!alive || alive->is_destroyed());
        } else {
            // Files, mapping and record are checked one by one, since reversing the file move
            // alone would leave the workflow describing a sequence that is no longer on disk.
            EXPECT_EQ(folder_bytes(v.r.folder), before);
            EXPECT_EQ(v.r.host.map, mapping_before);
            EXPECT_EQ(v.r.host.active_settings(), record_before);
            ASSERT_FALSE(v.r.boxes.calls().empty());
            EXPECT_EQ(v.r.boxes.calls().back().title, "Sequence repair");
            ASSERT_TRUE(alive && !alive->is_destroyed()); // stays open
            QFile manifest(QDir(v.run).filePath("manifest.json"));
            ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
            // The reversed run stays in its folder with its manifest, marked as undone, so it can
            // be told from one that is still applied.
            EXPECT_TRUE(manifest.readAll().contains("\"undone\""));
            w->close_window();
        }
    }
}

// The section-rule search over the review fixture's files, A..E all free: A scores 95 on (1, 1),
// B 92 on (1, 2), everything else 10.
TEST(SectionVisualSearchWindow, ProposesUniqueMatchesAndAppliesThemToTheWorkflow) {
    Review v;
    // With no assignments, all five files are candidates for all five frames.
    v.r.host.map.clear();
    // All 25 pairs get a low score first, because a pair missing from the table would throw; the
    // entries below then replace three of them.
    for (const WorkflowSource &s : v.r.host.range_sources)
        for (const BookTarget &t : v.r.host.frames) v.scores[{s.file_name(), {t.page, t.position}}] = 10.0;
    v.scores[{"A.DGR", {1, 1}}] = 95.0;
    v.scores[{"B.DGR", {1, 2}}] = 92.0;
    v.scores[{"C.DGR", {2, 1}}] = std::nullopt; // a failing candidate rules its frame out
    // The same waiting loop as in Review::open, tied to the status text of the search window
    // instead.
    const auto run_to_end = [&](SectionVisualSearchWindow *w) {
        while (w->status().startsWith(QStringLiteral("Compar"))) {
            v.clock.advance(50);
            std::this_thread::yield();
        }
    };
    toolkit::WindowOpeners openers;
    openers.add("SectionVisualSearchWindow", [&] { run_to_end(open_visual_search(v.r.host, v.sources)); });
    toolkit::testing::smoke_test_windows(openers);

    SectionVisualSearchWindow *w = open_visual_search(v.r.host, v.sources);
    run_to_end(w);
    // 95 and 92 reach the limit of 90 and have no rival on their file or frame. The 10s are far
    // below it, so two matches remain.
    EXPECT_EQ(w->status(), "2 unique matches at 90%+. Ambiguous matches remain for manual review.");
    const QStringList rows = w->table().children();
    // There is a row for each frame, including those without a match; the third one is therefore
    // (2, 1), where comparing C.DGR failed.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(w->table().values(rows[0]).mid(0, 4), (QStringList{"(1, 1)", "A.DGR", "95", "Confirmed (90%+)"}));
    EXPECT_TRUE(w->table().values(rows[2]).value(3).startsWith("C.DGR: "))
        << w->table().values(rows[2]).join("|").toStdString();
    const auto before = folder_bytes(v.r.folder);
    w->apply_button()->click();
    EXPECT_EQ(v.r.host.map.value("A.DGR").toMap(), (QVariantMap{{"page", 1}, {"position", 1}}));
    EXPECT_EQ(v.r.host.map.value("B.DGR").toMap(), (QVariantMap{{"page", 1}, {"position", 2}}));
    // The score is stored along with the assignment, so an applied match also counts as a visual
    // result of the workflow.
    EXPECT_EQ(v.r.host.visual_result_map().value("B.DGR").score, 92.0);
    EXPECT_EQ(v.r.host.status_line.get(), "Applied 2 visual assignments. Review/import to update the book.");
    // Applying a search changes the assignments and their scores but moves no files, unlike a
    // sequence repair.
    EXPECT_EQ(folder_bytes(v.r.folder), before);
}

} // namespace
} // namespace eklo::book::editor::dgr_workflows
