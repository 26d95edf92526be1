// The workflow window's assignments by hand and its mapping files offscreen: Clear and Unassign
// range with their undo, Save mapping… with its sidecars and the scores it brings back, Open
// mapping… refusing before it takes anything or restoring a working copy's folder, and Visual
// mapping… handing the chapter or the workflow mapping window its work and taking its save back.
#include "eklo_book/editor/dgr/mapping/dgr_mapping_window.h"
#include "eklo_book/editor/dgr/mapping/dgr_workflow_mapping.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_dialog.h"
#include "eklo_book/editor/dgr/workflow/tests/dgr_workflow_test_window.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eklo::book::editor::dgr_workflows {
namespace {

using toolkit::testing::DialogCall;
using toolkit::testing::ScriptedDialogs;

using testing::at;
using testing::frame;

// Each entry is a file name, a colon and the digest of its content, in name order. Two equal
// listings therefore mean that no file was added, removed, renamed or rewritten in between.
// Subfolders are not looked into.
QStringList listing(const QString &folder) {
    QStringList out;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files, QDir::Name))
        out << info.fileName() + ":" + dgr::digest(info.filePath());
    return out;
}

// Gives each test its own temporary directory with a settings file and a DGR folder of four files,
// against four frames on pages 1 and 2. In filename order the files fill the frames one to one:
// 1.dgr on p1 / #1, 2.dgr on p1 / #2, 3.dgr on p2 / #1 and 4.dgr on p2 / #2. The expected frames
// in the tests rest on this.
class MappingFiles : public ::testing::Test {
protected:
    // The stone sits on a different point in each file, so the files differ in content as well as
    // in name.
    void SetUp() override {
        settings = std::make_unique<BookEditorSettings>(dir.filePath("editor.json"));
        folder = dir.filePath("DGR");
        QDir().mkpath(folder);
        const QStringList points{"cc", "dd", "ee", "ff"};
        for (int i = 0; i < 4; ++i) write_dgr(folder, QStringLiteral("%1.dgr").arg(i + 1), points[i]);
    }
    // Also used to replace a file under its old name with other content, which is how the score
    // test makes a saved score stale.
    static void write_dgr(const QString &where, const QString &name, const QString &point) {
        QDir().mkpath(where);
        problems::dgr::testing::DgrBuilder board(19, 19);
        board.corners(19, 19).stone(point, 'B');
        problems::dgr::testing::write_bytes(where, name, board.bytes());
    }
    // Builds a new window over the same settings and folder. The old window is destroyed only
    // after the new one is built, because the assignment replaces it last; a test that needs it
    // gone first calls window.reset(). The returned pointer does not own the window and dangles
    // after the next open() or reset.
    testing::FramedWindow *open(const QString &workflow = QStringLiteral("Independent diagrams")) {
        WorkflowViewer viewer;
        viewer.book_id = 12;
        viewer.settings_manager = settings.get();
        // The callback is copied here, so a test has to set mapping_viewer before it calls open().
        viewer.mapping_viewer = mapping_viewer;
        window = std::make_unique<testing::FramedWindow>(viewer);
        window->book.targets = {frame(1, 1, "Diagram 1"), frame(1, 2, "Diagram 2"), frame(2, 1, "Diagram 3"),
                                frame(2, 2, "Diagram 4")};
        // The variables are set after the switch, so whatever the switch loads into them cannot
        // override the values of the test.
        window->switch_workflow(workflow);
        window->vars.at("folder").set(folder);
        window->vars.at("scope").set("pages");
        window->vars.at("first").set("1");
        window->vars.at("last").set("2");
        return window.get();
    }
    // A chapters workflow over the files renamed "b-1-<n>.DGR", chapter 1 starting at p1 / #1.
    testing::FramedWindow *open_chapters() {
        for (int i = 1; i <= 4; ++i)
            QFile::rename(QDir(folder).filePath(QStringLiteral("%1.dgr").arg(i)),
                          QDir(folder).filePath(QStringLiteral("b-1-%1.DGR").arg(i)));
        testing::FramedWindow *w = open(DEFAULT_WORKFLOW);
        w->book.starts = {{1, 1}};
        w->vars.at("folder").set(folder);
        w->vars.at("template").set("{prefix}-{H1}-{number}.DGR");
        // Replaces the scope by pages that open() has set. The range now counts chapters, so first
        // and last are both 1, yet it still covers both pages because chapter 1 is the only start.
        w->vars.at("scope").set("H1");
        w->vars.at("first").set("1");
        w->vars.at("last").set("1");
        return w;
    }
    // File name -> (frame, state, Match %) of the review list.
    std::map<QString, QStringList> rows() const {
        // Rows of empty frames are children of the list too and land here under their own first
        // column. Asking at() for a file without a row throws and so fails the test.
        std::map<QString, QStringList> out;
        for (const QString &iid : window->list().children()) {
            const QStringList v = window->list().values(iid);
            out[v.value(0)] = {v.value(2), v.value(3), v.value(4)};
        }
        return out;
    }
    // File rows are identified by their index in sources(), written as text, while rows of empty
    // frames use "frame:page:position". An unknown name gives an empty string.
    QString row_of(const QString &name) const {
        for (qsizetype i = 0; i < window->sources().size(); ++i)
            if (window->sources()[i].file_name() == name) return QString::number(i);
        return {};
    }
    // A current result of a check for the file on its present frame.
    void score(const QString &name, double value) {
        // Stands in for a real check. The key is made from the file on disk and its present frame,
        // so call this after analyze() and only for a file that is mapped: a missing entry would
        // read as page 0, position 0.
        const QVariantMap entry = window->mapping().value(name).toMap();
        dgr::VisualResult r;
        r.key = *dgr::assignment_key(QDir(window->values().value("folder")).filePath(name),
                                     dgr::FrameEntry{entry["page"].toInt(), entry["position"].toInt()});
        r.score = value;
        window->visual_result_map().insert(name, r);
    }

    // Members are destroyed in reverse order: the window goes first, then the settings it points
    // to, and the directory with the files last. Keep this order when adding members.
    QTemporaryDir dir;
    QString folder;
    std::unique_ptr<BookEditorSettings> settings;
    // Fills in what a mapping window needs to open, such as page images. It stays empty in the
    // tests that open no real mapping window.
    std::function<void(MappingViewer &)> mapping_viewer;
    std::unique_ptr<testing::FramedWindow> window;
};

TEST_F(MappingFiles, ClearThenUndoUnassignRestoresTheMappingExactly) {
    testing::FramedWindow *w = open();
    w->analyze();
    // A copy, so that undo can be compared with the complete mapping and not just with the cleared
    // file.
    const SourceMapping before = w->mapping();
    ASSERT_EQ(rows().at("2.dgr").value(0), "p1 / #2");
    ScriptedDialogs boxes;
    w->list().selection_set({row_of("2.dgr")}, toolkit::Notify::No);
    w->clear();
    EXPECT_FALSE(w->mapping().contains("2.dgr"));
    EXPECT_EQ(rows().at("2.dgr").value(1), "Needs mapping");
    const WorkflowSettings record = w->active_settings();
    // Clearing leaves a record beside the changed mapping: the map counts as authoritative, the
    // next analysis is asked to refill, and the cleared file is listed as handled by hand. Only
    // 2.dgr was selected, so it is the only name in the list.
    EXPECT_TRUE(record.value("authoritative_map").toBool());
    EXPECT_TRUE(record.value("refill_after_clear").toBool());
    EXPECT_EQ(record.value("manual_sources").toArray(), QJsonArray{"2.dgr"});
    EXPECT_EQ(w->status().get(), "Selected assignments cleared. Analyze links free files to free frames again; "
                                 "Undo unassign restores the previous mapping.");
    // Remembered at once: a window opened now starts from the cleared mapping.
    EXPECT_FALSE(settings->get("dgr_workflows_12")
                     .toObject()
                     .value("profiles")
                     .toObject()
                     .value("Independent diagrams")
                     .toObject()
                     .value("mapping")
                     .toObject()
                     .contains("2.dgr"));

    w->undo_unassign();
    EXPECT_EQ(w->mapping(), before);
    // Undo has to take back the refill request as well. The key is gone, not merely false.
    EXPECT_FALSE(w->active_settings().contains("refill_after_clear"));
    EXPECT_EQ(rows().at("2.dgr").value(0), "p1 / #2");
    EXPECT_THROW(w->undo_unassign(), core::ValueError); // only the last one is kept
    // Neither clearing nor undoing asks a question, unlike unassigning a range.
    EXPECT_EQ(boxes.calls().size(), 0u);
}

TEST_F(MappingFiles, ClearOnAnEmptyFrameStillAsksTheNextAnalysisToRefillIt) {
    testing::FramedWindow *w = open_chapters();
    w->analyze();
    ASSERT_EQ(rows().at("b-1-4.DGR").value(0), "p2 / #2");
    // Taking the file out by hand and refreshing turns p2 / #2 into an empty row without going
    // through clear(), so no refill request exists yet.
    w->mapping().remove("b-1-4.DGR");
    w->refresh();
    ASSERT_TRUE(w->list().exists("frame:2:2"));
    w->list().selection_set({"frame:2:2"}, toolkit::Notify::No);
    w->clear();
    // The selected frame holds no assignment that could be removed, but the request is recorded
    // all the same. Without it the next analysis would have no order to fill p2 / #2 again.
    EXPECT_TRUE(w->active_settings().value("refill_after_clear").toBool());
    EXPECT_TRUE(w->active_settings().value("saved_sequence").toBool());
    EXPECT_EQ(w->mapping().value("b-1-3.DGR"), at(2, 1));
    w->analyze();
    EXPECT_EQ(rows().at("b-1-4.DGR").value(0), "p2 / #2");
    // The analysis uses the request up, so one clear leads to one refill.
    EXPECT_FALSE(w->active_settings().contains("refill_after_clear"));
}

TEST_F(MappingFiles, UnassignRangeNamesItsPagesAndKeepsTheFiles) {
    testing::FramedWindow *w = open_chapters();
    w->analyze();
    // Taken before the range is unassigned, to prove afterwards that the DGR files were left
    // alone.
    const QStringList files = listing(folder);
    ScriptedDialogs boxes;
    // Answers are queued before the call that opens the box. The first one is No, and the
    // assignments must survive it.
    boxes.expect(DialogCall::YesNo, "Unassign range").answer_with(false);
    w->unassign_range();
    EXPECT_EQ(rows().at("b-1-1.DGR").value(0), "p1 / #1");
    boxes.expect(DialogCall::YesNo, "Unassign range").answer_with(true);
    w->unassign_range();
    // The question names pages although the scope is by chapter: first and last are both 1, but
    // the frames of chapter 1 lie on pages 1 and 2.
    EXPECT_EQ(boxes.calls().back().message,
              QString::fromUtf8("Remove all mapping assignments on pages 1\u20132 in the current scope?\nBook database "
                                "diagrams and DGR files are kept."));
    for (int i = 1; i <= 4; ++i) EXPECT_FALSE(w->mapping().contains(QStringLiteral("b-1-%1.DGR").arg(i))) << i;
    const WorkflowSettings record = w->active_settings();
    EXPECT_TRUE(record.value("saved_sequence").toBool());
    // The saved sequence is recorded together with the folder it belongs to.
    EXPECT_EQ(record.value("saved_sequence_folder").toString(), folder);
    EXPECT_EQ(listing(folder), files);
    // The next analysis refills the range from the free files in filename order.
    w->analyze();
    EXPECT_EQ(rows().at("b-1-1.DGR").value(0), "p1 / #1");
    EXPECT_EQ(rows().at("b-1-4.DGR").value(0), "p2 / #2");
}

TEST_F(MappingFiles, SaveWritesTheSidecarsAndAScoreComesBackOnlyForTheUnchangedFile) {
    testing::FramedWindow *w = open();
    w->analyze();
    // 91.24 has more decimals than the list shows, so it also covers the rounding: the row reads
    // 91.2.
    score("1.dgr", 91.24);
    score("2.dgr", 60.0);
    const QString path = dir.filePath("book_12_dgr_mapping.json");
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::SaveFile, QString::fromUtf8("Save mapping\u2026")).answer_with(path);
    w->save_mapping();
    EXPECT_EQ(boxes.calls().back().file.initial_file, "book_12_dgr_mapping.json");
    // The empty suffix is the mapping file itself; the other three are its sidecars, named by
    // appending to the full file name.
    for (const char *suffix : {"", ".sources.json", ".frames.json", ".scores.json"})
        EXPECT_TRUE(QFileInfo::exists(path + suffix)) << suffix;
    EXPECT_EQ(w->active_settings().value("mapping_path").toString(), path);
    EXPECT_FALSE(w->active_settings().contains("authoritative_map")); // saving sets no other flag

    // Reopened, the scores come back after the analysis while file and frame are as saved.
    window.reset();
    // Nothing is scored in this new window, so the values in its list can only come from what the
    // first one saved.
    w = open();
    w->analyze();
    EXPECT_EQ(rows().at("1.dgr").value(2), "91.2");
    EXPECT_EQ(rows().at("2.dgr").value(2), "60.0");
    // Runs only when the environment variable names a folder. Events are processed after show() so
    // that the window is laid out before it is grabbed.
    if (const QString out = qEnvironmentVariable("EKLO_SCREENSHOT_DIR"); !out.isEmpty()) {
        w->resize(1360, 960);
        w->show();
        QApplication::processEvents();
        w->grab().save(QDir(out).filePath("dgr_workflow_restored_scores.png"));
        w->hide();
    }
    write_dgr(folder, "1.dgr", "qq"); // new content
    // The other way to make a score stale: 2.dgr keeps its content but moves from p1 / #2 to p2 /
    // #2. 4.dgr takes the frame left behind, so that no two files share one.
    w->mapping()["2.dgr"] = at(2, 2);
    w->mapping()["4.dgr"] = at(1, 2);
    w->analyze(false);
    // The dash is what the list shows for a file without a current score.
    EXPECT_EQ(rows().at("1.dgr").value(2), QString::fromUtf8("\u2014"));
    EXPECT_EQ(rows().at("2.dgr").value(2), QString::fromUtf8("\u2014"));
}

TEST_F(MappingFiles, SavingTwoFilesOnOneFrameWritesNothing) {
    testing::FramedWindow *w = open();
    w->analyze();
    // 1.dgr is already on p1 / #1, so this makes two files claim the same frame.
    w->mapping()["2.dgr"] = at(1, 1);
    const QString path = dir.filePath("map.json");
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::SaveFile).answer_with(path);
    boxes.expect(DialogCall::Error, "DGR workflow");
    // The path is asked for first and the refusal follows, here as an error box because the call
    // goes through guard().
    w->guard([w] { w->save_mapping(); });
    EXPECT_EQ(boxes.calls().back().message, "Resolve conflicting or missing frames before saving");
    // The pattern also matches the sidecars, so not even a part of the set may be left on disk.
    EXPECT_TRUE(QDir(dir.path()).entryList({"map.json*"}, QDir::Files).isEmpty());
    EXPECT_FALSE(w->active_settings().contains("mapping_path"));
}

TEST_F(MappingFiles, OpenRefusedByItsFrameOptionsLeavesTheWindowAsItWas) {
    testing::FramedWindow *w = open();
    w->analyze();
    const QString path = dir.filePath("map.json");
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::SaveFile).answer_with(path);
    w->save_mapping();
    // The mapping points elsewhere now, and its frame options belong to another book.
    QFile frames(path + ".frames.json");
    ASSERT_TRUE(frames.open(QIODevice::WriteOnly));
    // The digest is that of the real mapping file, so the options do match the mapping. What
    // remains to be refused is the book: 13, while the window was opened for 12.
    frames.write(
        QJsonDocument(
            QJsonObject{{"book_id", 13}, {"mapping_sha256", dgr::digest(path)}, {"frame_options", QJsonObject{}}})
            .toJson());
    frames.close();
    // The window's mapping has moved on since.
    w->mapping()["1.dgr"] = at(2, 2);
    // Completes a swap of 1.dgr and 4.dgr. The live mapping now differs from the file, so taking
    // over the file before the check would show up below.
    w->mapping()["4.dgr"] = at(1, 1);
    const SourceMapping before = w->mapping();
    const WorkflowSettings record = w->active_settings();
    boxes.expect(DialogCall::OpenFile).answer_with(path);
    boxes.expect(DialogCall::Error, "DGR workflow");
    w->guard([w] { w->open_mapping(); });
    EXPECT_EQ(boxes.calls().back().message, "Frame options belong to another book.");
    EXPECT_EQ(w->mapping(), before);
    EXPECT_EQ(w->values().value("folder"), folder);
    // Compares the whole record, so a flag or path set before the refusal would fail here too.
    EXPECT_EQ(w->active_settings(), record);
}

TEST_F(MappingFiles, OpenBesideAWorkingCopyRestoresItsFolder) {
    const QString working = dir.filePath("DGR/_sequence_review/run1/working");
    // The comma expression creates the folder while the arguments are evaluated, so it exists
    // before the copy starts. Repeating it for the later files does no harm.
    for (int i = 1; i <= 4; ++i)
        QFile::copy(QDir(folder).filePath(QStringLiteral("%1.dgr").arg(i)),
                    (QDir().mkpath(working), QDir(working).filePath(QStringLiteral("%1.dgr").arg(i))));
    testing::FramedWindow *w = open();
    w->vars.at("folder").set(working);
    w->analyze();
    const QString path = dir.filePath("map.json");
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::SaveFile).answer_with(path);
    w->save_mapping();
    const SourceMapping saved = w->mapping();
    w->vars.at("folder").set(folder); // the workflow moved on to the original folder
    w->analyze();
    QFile::remove(QDir(folder).filePath("1.dgr")); // not every file is there by name or content
    boxes.expect(DialogCall::OpenFile).answer_with(path);
    w->open_mapping();
    // Compared as file infos, so that a different spelling of the same path does not fail the
    // test.
    EXPECT_TRUE(QFileInfo(w->values().value("folder")) == QFileInfo(working))
        << w->values().value("folder").toStdString();
    EXPECT_EQ(w->vars.at("template").get(), "{*}.DGR");
    EXPECT_EQ(w->mapping().value("1.dgr"), saved.value("1.dgr"));
    EXPECT_TRUE(w->status().get().startsWith("Mapping opened. Source folder restored: "))
        << w->status().get().toStdString();
    const WorkflowSettings record = w->active_settings();
    EXPECT_EQ(record.value("mapping_path").toString(), path);
    // Opening makes the mapping authoritative and marks its sequence as saved, whereas saving
    // leaves the authoritative flag alone.
    EXPECT_TRUE(record.value("authoritative_map").toBool());
    EXPECT_TRUE(record.value("saved_sequence").toBool());
}

TEST_F(MappingFiles, VisualMappingHandsTheChapterWindowItsWorkAndTakesItsSave) {
    testing::FramedWindow *w = open_chapters();
    std::optional<MappingWindowArgs> opened;
    // Takes the place of the real window: the arguments are kept, and the test later calls their
    // callbacks as that window would.
    w->open_chapter_mapping = [&](const MappingWindowArgs &args) { opened = args; };
    // No analysis is run first, although the swap further down needs b-1-1.DGR and b-1-2.DGR to be
    // mapped by the time this returns.
    w->visual_mapping();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->scope, "chapters");
    EXPECT_EQ(opened->first, 1);
    EXPECT_EQ(opened->last, 1);
    EXPECT_TRUE(opened->zero_is_base);
    EXPECT_FALSE(opened->preserve_sequence);
    ASSERT_TRUE(opened->mapping_data);
    EXPECT_EQ(opened->mapping_data->toVariantMap(), w->mapping());

    // Frame options changed in the mapping window are merged under the frame's key.
    opened->on_frame_options({{1, 2}}, {{"style", "D2"}});
    // The frame {1, 2} is stored under "1:2", page before position.
    EXPECT_EQ(w->active_settings().value("frame_options").toObject().value("1:2").toObject().value("style").toString(),
              "D2");

    // A saved file the mapping model refuses changes nothing.
    const SourceMapping current = w->mapping();
    const QString bad = dir.filePath("bad.json");
    QFile bad_file(bad);
    ASSERT_TRUE(bad_file.open(QIODevice::WriteOnly));
    // The assignment is well formed, so the refusal comes from "_excluded", which is a number
    // instead of a list.
    bad_file.write(R"({"b-1-1.DGR": {"page": 1, "position": 1}, "_excluded": 5})");
    bad_file.close();
    {
        // The braces end this script of dialogs before the next one is set up below.
        ScriptedDialogs refused;
        refused.expect(DialogCall::Error, "DGR workflow");
        // Called without guard(), so the callback has to turn the refusal into an error box
        // itself.
        opened->on_saved(bad);
        EXPECT_EQ(refused.calls().back().message, "Excluded DGR names must be a list of strings");
    }
    EXPECT_EQ(w->mapping(), current);
    EXPECT_FALSE(QFileInfo::exists(bad + ".sources.json"));

    // The mapping window saves a mapping with two files swapped.
    SourceMapping changed = w->mapping();
    // Exactly two files change frames, which is where the 2 in the status and the two selected
    // rows come from.
    std::swap(changed["b-1-1.DGR"], changed["b-1-2.DGR"]);
    const QString path = dir.filePath("chapters.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject::fromVariantMap(changed)).toJson());
    file.close();
    ScriptedDialogs boxes;
    opened->on_saved(path);
    EXPECT_EQ(boxes.calls().size(), 0u);
    EXPECT_EQ(w->mapping().value("b-1-1.DGR"), changed.value("b-1-1.DGR"));
    EXPECT_EQ(w->status().get(), "Visual Mapping saved: 2 updated correspondences highlighted. Match % requires "
                                 "Check assigned diagrams for new assignments.");
    EXPECT_EQ(w->list().selection().size(), 2);
    // Only the bare mapping was written above, so the workflow window adds these sidecars when it
    // takes the save.
    for (const char *suffix : {".sources.json", ".frames.json"}) EXPECT_TRUE(QFileInfo::exists(path + suffix));
    const WorkflowSettings record = w->active_settings();
    EXPECT_EQ(record.value("mapping_path").toString(), path);
    EXPECT_TRUE(record.value("authoritative_map").toBool());
    EXPECT_TRUE(record.value("saved_sequence").toBool());
    // All four files of the mapping taken over count as placed by hand, not just the two that were
    // swapped.
    EXPECT_EQ(record.value("manual_sources").toArray().size(), 4);

    // Other workflows open the workflow mapping window.
    bool other_window = false;
    // The chapter hook is still set, so the workflow in force is what decides which of the two
    // windows opens.
    w->switch_workflow("Independent diagrams");
    w->vars.at("folder").set(folder);
    w->open_workflow_mapping = [&] { other_window = true; };
    w->visual_mapping();
    EXPECT_TRUE(other_window);
}

TEST_F(MappingFiles, TheWorkflowMappingWindowPlacesAFileAndItsSaveComesBack) {
    // Has to come before open(). A blank page image is enough for the window to draw on, so no
    // book file is needed.
    mapping_viewer = [](MappingViewer &v) {
        v.render_page = [](int) {
            QImage page(300, 450, QImage::Format_RGB888);
            page.fill(Qt::white);
            return page;
        };
    };
    testing::FramedWindow *w = open();
    w->analyze();
    // another workflow's file on a frame of the range: the frame is offered as empty, and taking it
    // asks first
    w->mapping() = {{"2.dgr", at(1, 2)}, {"elsewhere.dgr", at(2, 2)}};
    w->visual_mapping();
    // This local hides the fixture's member of the same name; the workflow window is reached
    // through w from here on.
    auto *window = w->findChild<WorkflowMappingDialog *>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Visual mapping — DGR diagrams"));
    EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(window->mode, "independent");
    EXPECT_EQ(window->sources().size(), 4);
    EXPECT_EQ(window->targets.size(), 4u);
    // There is one slot for each frame of the range, including p2 / #2, which is held by a file
    // that is not among the sources.
    EXPECT_EQ(window->model().frame_slots.size(), 4u);
    // the first file goes onto that frame
    window->list().selection_set({"1.dgr"});
    ASSERT_TRUE(window->list().exists("frame:2:2"));
    // The file is picked first and the frame second. The dialog has to remember the file, since
    // assign() puts 1.dgr on the frame selected last.
    window->list().selection_set({"frame:2:2"});
    ASSERT_EQ(window->selected_slot(), Slot(2, 2));
    const QString path = dir.filePath("book_12_independent_mapping.json");
    ScriptedDialogs boxes;
    // The question comes up because elsewhere.dgr still holds p2 / #2 in the mapping.
    boxes.expect(DialogCall::YesNo, "Replace mapping").answer_with(true);
    window->assign();
    boxes.expect(DialogCall::SaveFile, "Save mapping").answer_with(path);
    EXPECT_TRUE(window->save());
    EXPECT_EQ(boxes.remaining(), 0);
    EXPECT_EQ(w->mapping().value("1.dgr"), at(2, 2));
    // Agreeing to the replacement drops the earlier holder from the workflow window's mapping as
    // well, once the save has come back.
    EXPECT_FALSE(w->mapping().contains("elsewhere.dgr"));
    EXPECT_EQ(w->active_settings().value("mapping_path").toString(), path);
    EXPECT_TRUE(QFileInfo::exists(path + ".sources.json"));
    EXPECT_TRUE(QFileInfo::exists(path + ".frames.json"));
    window->close_window();
}

TEST_F(MappingFiles, TheChapterMappingWindowOpensOverTheEditorAndItsSaveComesBack) {
    // The same four frames as in the workflow window, with chapter 1 starting at p1 / #1. The
    // callback captures a copy, so it does not depend on this local.
    const LoadedTargets book{{{1, 1}}, {frame(1, 1), frame(1, 2), frame(2, 1), frame(2, 2)}};
    mapping_viewer = [book](MappingViewer &v) {
        v.page_count = 2;
        v.load_targets = [book] { return book; };
        v.render_page = [](int) {
            QImage page(300, 450, QImage::Format_RGB888);
            page.fill(Qt::white);
            return page;
        };
        v.placements = [](int) { return QList<Placement>{}; };
    };
    testing::FramedWindow *w = open_chapters();
    w->visual_mapping();
    auto *mapping_window = w->findChild<DgrMappingDialog *>();
    ASSERT_NE(mapping_window, nullptr);
    QPushButton *save = nullptr;
    // The button is found by its label, so renaming it breaks this test at the null check below.
    for (QPushButton *b : mapping_window->findChildren<QPushButton *>())
        if (b->text() == "Save mapping") save = b;
    ASSERT_NE(save, nullptr);
    const QString path = dir.filePath("book_12_dgr_mapping.json");
    ScriptedDialogs boxes;
    // Message boxes may appear without being scripted here; only the file dialog is required.
    boxes.allow_messages();
    boxes.expect(DialogCall::SaveFile, "Save mapping").answer_with(path);
    save->click();
    EXPECT_EQ(boxes.remaining(), 0);
    EXPECT_EQ(w->active_settings().value("mapping_path").toString(), path);
    EXPECT_TRUE(QFileInfo::exists(path + ".sources.json"));
    EXPECT_TRUE(QFileInfo::exists(path + ".frames.json"));
    // The third file in order falls on the first frame of page 2.
    EXPECT_EQ(w->mapping().value("b-1-3.DGR"), at(2, 1));
    // Deleted while its parent window and the dialog script still exist. Qt takes it off the
    // parent's list of children, so it is not deleted twice.
    delete mapping_window;
}

} // namespace
} // namespace eklo::book::editor::dgr_workflows
