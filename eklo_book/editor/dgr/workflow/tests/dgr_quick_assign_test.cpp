// Quick assignment of a picked DGR to a free frame from the three owner windows, and the row drag
// gesture with its buttons, offscreen with scripted boxes and a virtual clock.
#include "dgr_workflow_test_host.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/dgr/mapping/dgr_auto_sequence.h"
#include "eklo_book/editor/dgr/mapping/dgr_external_files.h"
#include "eklo_book/editor/dgr/mapping/dgr_json.h"
#include "eklo_book/editor/dgr/workflow/dgr_drag_order.h"
#include "eklo_book/editor/dgr/workflow/dgr_quick_assign.h"
#include "eklo_core/testing/test_files.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// GoogleTest finds PrintTo by looking in the namespace of the argument's type, so the overload has
// to sit in Qt's own namespace when Qt is built with one. Without it a failed comparison would
// list a QString character by character.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace eklo::book::editor::dgr_workflows {
namespace {

using toolkit::testing::DialogCall;
using toolkit::testing::ScriptedDialogs;

// Fills in the place and the link id only. The diagram and SGF fields keep their defaults, which
// the viewer accepts as a free frame; a test that needs a taken one sets them on its copy.
BookTarget frame(int page, int position, qint64 link) {
    BookTarget t;
    t.page = page;
    t.position = position;
    t.link_id = link;
    return t;
}

using eklo::testing::write_file;

// The common start is a workflow folder with two files, of which 3-1.dgr already holds page 20,
// frame 1, and a separate "picked" folder with the file to be assigned. Frames 25/1, 25/2 and 31/1
// are still free.
class QuickAssign : public ::testing::Test {
protected:
    void SetUp() override {
        folder = dir.filePath("DGR");
        write_file(folder + "/3-1.dgr", "one");
        write_file(folder + "/3-4.dgr", "four");
        problems::dgr::testing::DgrBuilder board(9, 9);
        board.stone("cc", 'B');
        write_file(dir.filePath("picked/5.dgr"), board.bytes());
        // Tests replace entries by index, so the order counts: index 1 is page 25, frame 1 and
        // index 3 is page 31, frame 1.
        host.frames = {frame(20, 1, 201), frame(25, 1, 251), frame(25, 2, 252), frame(31, 1, 311)};
        host.range_sources = {{folder + "/3-1.dgr", 3, 1, {}, {}, {}, {}}, {folder + "/3-4.dgr", 3, 4, {}, {}, {}, {}}};
        host.map = {{"3-1.dgr", QVariantMap{{"page", 20}, {"position", 1}}}};
        host.form = {{"folder", folder}};
        // Pairs of chapter number and first page. Chapter 2 is absent, so the number has to come
        // from the pair and not from its place in the list: page 25 belongs to the second entry,
        // which is chapter 3.
        host.chapter_starts = {{1, 1}, {3, 20}, {4, 30}};
        // A plan is put in place so that its removal by an assignment can be observed.
        host.cached_plan = ImportPlan{};
        // The table must be filled after the frames and the map are set, because open() selects
        // rows by ids such as "frame:25:2".
        host.fill();
        host.show();
    }
    // Returns null when the selected row is refused; the refusal itself arrives as an error box,
    // which the test has to script beforehand.
    DgrViewer *open(const QString &row) {
        host.table->selection_set({row});
        return open_quick_assign(host);
    }
    // Looks the file up by its shown name, since the row ids are the viewer's own. A name that is
    // not listed leaves the selection as it was, and the button is clicked all the same. After a
    // successful assignment the viewer may already be deleted, so callers must not use the pointer
    // again without a guard.
    static void pick(DgrViewer *viewer, const QString &name) {
        for (const QString &iid : viewer->files()->children())
            if (viewer->files()->value(iid, "name") == name) viewer->files()->selection_set({iid});
        QTest::mouseClick(viewer->assign_button(), Qt::LeftButton);
    }

    // Members are destroyed in reverse order, so the data home and the temporary folder outlast
    // the host declared below them.
    const book::testing::TemporaryDataHome home; // the viewer keeps its settings there
    QTemporaryDir dir;
    QString folder;
    testing::TestWorkflowHost host;
};

TEST_F(QuickAssign, APickedFileIsRegisteredAndAssignedToTheFrame) {
    ScriptedDialogs boxes;
    DgrViewer *viewer = open("frame:25:2");
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->assign_button()->text(), QStringLiteral("Assign to page 25 / frame 2"));
    EXPECT_EQ(viewer->folder(), folder);
    viewer->show_folder(dir.filePath("picked"));
    // The guard is taken before the click because success closes the viewer. Both outcomes are
    // accepted: the object is already deleted, or it is marked as destroyed and still waits for
    // its deletion.
    QPointer<DgrViewer> watch(viewer);
    pick(viewer, "5.dgr");
    EXPECT_TRUE(!watch || watch->is_destroyed());

    ASSERT_TRUE(QFile::exists(folder + "/5.dgr"));
    const auto records = dgr::records(folder);
    // The folder holds three DGR files by now, but only the picked one gets a record.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].group, 3); // page 25 lies in chapter 3 (pages 20 to 29)
    // Chapter 3 already has numbers 1 and 4, so 5 is one past the highest as well as the number in
    // the file name. The chapters window test below tells the two apart: there the same file gets
    // 2.
    EXPECT_EQ(records[0].number, 5);
    EXPECT_EQ(host.map.value("5.dgr").toMap(), (QVariantMap{{"page", 25}, {"position", 2}}));
    const QJsonObject settings = host.active_settings();
    EXPECT_TRUE(settings.value("saved_sequence").toBool());
    EXPECT_TRUE(settings.value("authoritative_map").toBool());
    // The map's keys are bare file names, so the settings also keep the folder in which those
    // names are valid.
    EXPECT_EQ(settings.value("saved_sequence_folder").toString(), folder);
    // The old plan was made from the map before this assignment and would not contain 5.dgr.
    EXPECT_FALSE(host.cached_plan);
    // The counters ask for exactly one round of invalidating, remembering and analyzing per
    // assignment; a second round would fail here too.
    EXPECT_EQ(host.invalidated, 1);
    EXPECT_EQ(host.remembered, 1);
    EXPECT_EQ(host.analyzed, 1);
    EXPECT_EQ(host.status_line.get(),
              QStringLiteral("5.dgr assigned to page 25, frame 2. Use Import to update the book."));
}

TEST_F(QuickAssign, FramesThatAreNotFreeAreRefusedOnOpening) {
    BookTarget header_only = frame(31, 1, 311);
    header_only.diagram_id = 9;
    // This frame has a diagram and an SGF, yet no stones or moves in it. The check therefore has
    // to look into the SGF, as the flag alone would make the frame look taken.
    header_only.has_book_sgf = true;
    header_only.book_sgf = "(;GM[1]FF[4]SZ[19]CA[UTF-8])";
    host.frames[3] = header_only;
    BookTarget linked = frame(25, 1, 251);
    linked.diagram_id = 8;
    linked.has_book_sgf = true;
    // One black stone at dd is enough to make the frame count as linked.
    linked.book_sgf = "(;GM[1]SZ[19]AB[dd])";
    host.frames[1] = linked;
    host.fill();
    ScriptedDialogs boxes;
    for (int i = 0; i < 3; ++i) boxes.expect(DialogCall::Error, "DGR Quick Viewer");
    EXPECT_EQ(open("0"), nullptr);
    // One of these two frames is linked, yet the expected message is the one about the selection,
    // so the number of selected rows is judged before the state of a frame.
    host.table->selection_set({"frame:25:1", "frame:25:2"});
    EXPECT_EQ(open_quick_assign(host), nullptr);
    EXPECT_EQ(open("frame:25:1"), nullptr);
    ASSERT_EQ(boxes.calls().size(), 3u);
    EXPECT_EQ(boxes.calls()[0].message, QStringLiteral("Select one frame without a DGR assignment in the list."));
    EXPECT_EQ(boxes.calls()[1].message, QStringLiteral("Select one frame without a DGR assignment in the list."));
    EXPECT_EQ(boxes.calls()[2].message, QStringLiteral("This frame is already linked in the book."));
    // A diagram row holding only the header counts as free.
    DgrViewer *viewer = open("frame:31:1");
    ASSERT_TRUE(viewer);
    viewer->destroy_window();
}

// The viewer does not block the workflow window, so the conditions tested on opening are tested
// again on the click. Each refusal must leave the viewer open and the folder and map untouched.
TEST_F(QuickAssign, ChangesWhileTheViewerIsOpenAreCaughtOnAssigning) {
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Assign DGR");
    boxes.expect(DialogCall::Error, "Assign DGR");
    DgrViewer *viewer = open("frame:25:2");
    ASSERT_TRUE(viewer);
    viewer->show_folder(dir.filePath("picked"));
    // Another file takes the very frame the viewer was opened for.
    host.map["3-4.dgr"] = QVariantMap{{"page", 25}, {"position", 2}};
    pick(viewer, "5.dgr");
    // The frame is freed again so that the second refusal can come only from the changed folder.
    host.map.remove("3-4.dgr");
    host.form["folder"] = dir.filePath("other");
    pick(viewer, "5.dgr");
    ASSERT_EQ(boxes.calls().size(), 2u);
    EXPECT_EQ(boxes.calls()[0].message, QStringLiteral("This frame already has a DGR assignment."));
    EXPECT_EQ(boxes.calls()[1].message, QStringLiteral("Workflow folder changed. Open Quick Viewer again."));
    EXPECT_FALSE(viewer->is_destroyed());
    EXPECT_FALSE(QFile::exists(folder + "/5.dgr"));
    EXPECT_FALSE(host.map.contains("5.dgr"));
    viewer->files()->selection_set({});
    // The form still names the other folder, but the caption asks for a file: an empty selection
    // is noticed first, and it is reported in the viewer instead of a box.
    viewer->assign_selected();
    EXPECT_EQ(viewer->caption()->text(), QStringLiteral("Select a DGR file first."));
    viewer->destroy_window();
}

// In the working copy of an automatic run, the run takes the new file into its manifest mapping.
TEST_F(QuickAssign, ARunsWorkingCopyAdoptsTheNewAssignment) {
    ScriptedDialogs boxes;
    const QString user = dir.filePath("run-source");
    std::vector<dgr::SequenceSource> run_sources;
    // Two files for three frames, so the run cannot fill every frame.
    for (int i = 1; i <= 2; ++i) {
        write_file(QStringLiteral("%1/%2.dgr").arg(user).arg(i), QByteArray("diagram ") + QByteArray::number(i));
        run_sources.push_back({QStringLiteral("%1/%2.dgr").arg(user).arg(i), {}});
    }
    const std::vector<dgr::Slot> run_frames{{20, 1}, {25, 1}, {25, 2}};
    dgr::WorkingSequence run(user, dgr::linking_context(run_sources, run_frames, {}), {});
    // The form points at the run's working copy and not at the user's folder; this is what makes
    // the assignment belong to the run.
    host.form["folder"] = run.work;
    host.map = {};
    host.range_sources = {};
    host.fill();
    DgrViewer *viewer = open("frame:25:2");
    ASSERT_TRUE(viewer);
    viewer->show_folder(dir.filePath("picked"));
    pick(viewer, "5.dgr");
    // QFileInfo::dir() gives the parent directory, so the manifest is read from beside the working
    // folder and not from inside it.
    const QJsonObject manifest = dgr::read_json(QFileInfo(run.work).dir().filePath("manifest.json"), "Run manifest")
                                     .toObject();
    EXPECT_EQ(manifest.value("mapping").toObject().value("5.dgr").toObject(),
              (QJsonObject{{"page", 25}, {"position", 2}}));
    EXPECT_EQ(host.active_settings().value("saved_sequence_folder").toString(), run.work);
}

// A small DGR mapping window: its model, files and chapter groups.
class ChaptersWindow : public QWidget, public ChaptersMappingWindow {
public:
    explicit ChaptersWindow(std::vector<BookTarget> frames) : state(frames) {}
    QWidget *window() override { return this; }
    std::optional<Slot> selected_slot() override { return slot; }
    dgr::MappingState &model() override { return state; }
    QString dgr_folder() override { return folder; }
    QMap<QString, std::tuple<int, int, QString>> &files() override { return file_map; }
    QMap<int, QList<std::pair<int, QString>>> &groups() override { return group_map; }
    // Chapter 2 starts on page 10, which puts the test's frames on page 12 into group 2.
    ChapterStarts starts() override { return {{1, 1}, {2, 10}}; }
    void set_file_order(bool on) override { file_order = on; }
    void mark_changed() override { changed = true; }
    void refresh() override {}
    toolkit::StringVar &status() override { return line; }

    dgr::MappingState state;
    std::optional<Slot> slot;
    QString folder;
    // Maps a file name to its group, number and path. The group map below holds the same facts by
    // group, so both must change together.
    QMap<QString, std::tuple<int, int, QString>> file_map;
    QMap<int, QList<std::pair<int, QString>>> group_map;
    // Both flags start at the opposite of what an assignment should leave, so an untouched flag is
    // noticed.
    bool file_order = true, changed = false;
    toolkit::StringVar line;
};

TEST_F(QuickAssign, TheChaptersWindowTakesTheFileIntoItsGroups) {
    ScriptedDialogs boxes;
    ChaptersWindow window({frame(12, 1, 121), frame(12, 2, 122)});
    window.folder = folder;
    // 5.dgr is already known as number 3 of chapter 1, under another path. Assigning the picked
    // file of that name must move the entry, not add a second one.
    window.file_map = {{"3-1.dgr", {2, 1, folder + "/3-1.dgr"}}, {"5.dgr", {1, 3, dir.filePath("old/5.dgr")}}};
    window.group_map = {{1, {{3, dir.filePath("old/5.dgr")}}}, {2, {{1, folder + "/3-1.dgr"}}}};
    window.slot = Slot{12, 2};
    DgrViewer *viewer = open_quick_assign(std::make_shared<ChaptersQuickAssign>(window));
    ASSERT_TRUE(viewer);
    viewer->show_folder(dir.filePath("picked"));
    pick(viewer, "5.dgr");
    // Group 2 comes from page 12, number 2 follows the 1 already in that group, and the path is
    // now the one in the workflow folder.
    EXPECT_EQ(window.file_map.value("5.dgr"), std::make_tuple(2, 2, folder + "/5.dgr"));
    EXPECT_TRUE(window.group_map.value(1).isEmpty());
    EXPECT_EQ(window.group_map.value(2).size(), 2);
    EXPECT_FALSE(window.file_order);
    EXPECT_TRUE(window.changed);
    EXPECT_EQ(window.state.data().value("5.dgr").toObject().value("page").toInt(), 12);
    EXPECT_EQ(window.line.get(),
              QStringLiteral("5.dgr assigned to page 12, frame 2. Save mapping to keep this assignment."));
}

// Rows r0..r29 in a short tree, and the drops it reports.
class RowDrag : public ::testing::Test {
protected:
    void SetUp() override {
        tree = new toolkit::TreeTable({{"name", "Name", 200}}, false, &window);
        tree->set_select_mode(toolkit::SelectMode::Extended);
        for (int i = 0; i < 30; ++i)
            tree->insert("", -1, QStringLiteral("r%1").arg(i), QStringLiteral("row %1").arg(i));
        drag = new TreeRowDrag(tree, [this](const QString &s, const QString &t) { drops << s + "->" + t; });
        window.resize(300, 240);
        // No layout is involved, so the tree needs its own size; at 240 pixels it cannot show all
        // 30 rows and has something to scroll.
        tree->resize(300, 240);
        bar = drag->add_buttons(&window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QPoint centre(const QString &iid) const { return tree->row_rect(iid).center(); }
    // Mirrors how Qt reports the mouse: a move has no button of its own, only the held ones, and a
    // release no longer lists the released button as held. Sending straight to the viewport also
    // allows points outside it, as during a real drag with the mouse grabbed.
    void send(QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent event(type, at, tree->viewport()->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &event);
    }
    void gesture(const QString &from, QPoint to) {
        send(QEvent::MouseButtonPress, centre(from), Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    // Time passes only through advance(), so scroll ticks come when a test asks for them. Declared
    // first, the clock also outlives the window.
    toolkit::VirtualScheduler clock;
    QWidget window;
    toolkit::TreeTable *tree = nullptr;
    TreeRowDrag *drag = nullptr;
    QWidget *bar = nullptr;
    QStringList drops;
};

TEST_F(RowDrag, AGestureDropsTheDraggedRowOnTheRowUnderThePointer) {
    gesture("r1", centre("r4"));
    EXPECT_EQ(drops, QStringList{"r1->r4"});
    // Less than 5 pixels: an ordinary click that selects.
    gesture("r2", centre("r2") + QPoint(0, 3));
    gesture("r3", centre("r3") + QPoint(0, 4));
    EXPECT_EQ(drops.size(), 1);
    // Released on its own row, or after Escape: no drop.
    send(QEvent::MouseButtonPress, centre("r2"), Qt::LeftButton);
    send(QEvent::MouseMove, centre("r3"), Qt::LeftButton);
    QTest::keyClick(tree, Qt::Key_Escape);
    send(QEvent::MouseButtonRelease, centre("r3"), Qt::NoButton);
    gesture("r2", centre("r2") + QPoint(0, 20) - QPoint(0, tree->row_rect("r2").height()));
    EXPECT_EQ(drops.size(), 1);
    // Below the tree: the row at its height less 5 pixels.
    const int bottom = tree->height() - 5 - tree->viewport()->y();
    const QString last_visible = tree->identify_row(bottom);
    ASSERT_FALSE(last_visible.isEmpty());
    // The clock is not advanced during the gesture, so the rows cannot scroll away from the one
    // worked out above.
    gesture("r0", QPoint(10, tree->viewport()->height() + 200));
    EXPECT_EQ(drops.last(), "r0->" + last_visible);
}

TEST_F(RowDrag, NearTheBottomEdgeTheTreeScrollsOneRowPerTick) {
    const int start = tree->verticalScrollBar()->value();
    send(QEvent::MouseButtonPress, centre("r1"), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(10, tree->viewport()->height() - 2), Qt::LeftButton);
    EXPECT_TRUE(drag->active());
    // Each step of 90 lets one tick run, and two ticks move the bar by two rows while the pointer
    // stays still.
    clock.advance(90);
    clock.advance(90);
    EXPECT_EQ(tree->verticalScrollBar()->value(), start + 2);
    drag->cancel();
    clock.advance(500);
    EXPECT_EQ(tree->verticalScrollBar()->value(), start + 2);
    // Cancelling must also take the repeating tick off the scheduler, or it would go on after the
    // gesture.
    EXPECT_EQ(clock.pending(), 0);
}

TEST_F(RowDrag, ButtonsFollowTheSelection) {
    const auto state = [this] { return std::pair(drag->up_button()->isEnabled(), drag->down_button()->isEnabled()); };
    tree->selection_set({"r0"});
    EXPECT_EQ(state(), std::pair(false, true));
    tree->selection_set({"r29"});
    EXPECT_EQ(state(), std::pair(true, false));
    tree->selection_set({"r3", "r4"});
    EXPECT_EQ(state(), std::pair(false, false));
    tree->selection_set({"r3"});
    EXPECT_EQ(state(), std::pair(true, true));
    // The callback only notes the drop and moves nothing, so r3 stays between r2 and r4 for both
    // clicks. The buttons report through the same callback as the drag.
    QTest::mouseClick(drag->up_button(), Qt::LeftButton);
    QTest::mouseClick(drag->down_button(), Qt::LeftButton);
    EXPECT_EQ(drops, (QStringList{"r3->r2", "r3->r4"}));
}

TEST_F(QuickAssign, OpensAtItsSizeShowsSomethingAndCloses) {
    ScriptedDialogs boxes;
    toolkit::WindowOpeners openers;
    // The row must be a free frame, as any other would bring up an error box in place of the
    // window.
    openers.add("DgrViewer", [&] { open("frame:25:2"); });
    toolkit::testing::smoke_test_windows(openers);
}

} // namespace
} // namespace eklo::book::editor::dgr_workflows
