// The three DGR opens offscreen: the unsaved-change question first, the tree replaced and tied
// beside the diagram, the family as one framed tree, and damaged files in the error box.
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace eklo::problems::input;
using eklo::problems::dgr::testing::DgrBuilder;
using eklo::problems::dgr::testing::write_bytes;
using eklo::toolkit::testing::DialogCall;

namespace {

// Each test gets its own temporary folder, which holds the settings as well as the diagrams, so
// nothing is shared on disk. The clock and the scripted boxes are members and the window is made
// in the constructor body, so they exist before the window does and outlive it.
struct DgrWindow {
    QTemporaryDir dir;
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    VedavAdaredidWindow *window = nullptr;
    ProblemEditor *e = nullptr;

    DgrWindow() {
        window = new VedavAdaredidWindow(nullptr,
                                         QVariantMap{{"ask_variant_name_on_new", false}, {"confirm_game_save", false}},
                                         SettingsLocation{dir.filePath("data"), dir.filePath("work")});
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        e = &window->editor();
        // The one first-level node with the comment "mine" is the marker: while it is there, the
        // tree has not been replaced.
        e->import_sgf_full("(;SZ[19]AB[pp];W[qq]C[mine])");
    }
    ~DgrWindow() {
        // A window that has already destroyed itself must not be deleted twice. The flush after it
        // runs the deletes that closing only posted, which no running event loop would pick up
        // here.
        if (window && !window->is_destroyed()) delete window;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QString diagram(const QString &name, const DgrBuilder &builder) const {
        return write_bytes(dir.path(), name, builder.bytes());
    }
};

// Two plain setup stones and two numbered ones. The same bytes serve both openings: the dynamic
// one turns numbers 1 and 2 into moves, the converter turns them into labels.
DgrBuilder task() {
    DgrBuilder b(19, 19);
    b.stone("aa", 'B').stone("ba", 'W').stone("cc", 'B', 1).stone("dd", 'W', 2);
    return b;
}

} // namespace

TEST(ProblemEditorDgrOpen, UnsavedChangesAreAskedAboutBeforeTheTreeIsReplaced) {
    DgrWindow w;
    const QString path = w.diagram("12.dgr", task());
    // Set by hand to make the question due; the family test below leaves the flag alone and
    // expects no question.
    w.e->diagram_modified = true;
    // Cancel keeps the edited tree.
    w.boxes.expect(DialogCall::OpenFile, "Open DGR (dynamic)").answer_with(path);
    // No answer is scripted here, which stands for Cancel; answer_with(false) further down stands
    // for No.
    w.boxes.expect(DialogCall::YesNoCancel, "Unsaved changes");
    w.window->open_dgr_dynamic();
    EXPECT_EQ(w.e->root_node->children.at(0)->comment, "mine");
    EXPECT_TRUE(w.e->diagram_modified);
    // No: replaced, numbered stones as moves, tied beside the diagram.
    w.boxes.expect(DialogCall::OpenFile).answer_with(path);
    w.boxes.expect(DialogCall::YesNoCancel, "Unsaved changes").answer_with(false);
    w.boxes.allow_messages();
    w.window->open_dgr_dynamic();
    // Asserted before the tree is read: a dialog left over would mean that the open stopped early,
    // and the at(0) calls below rely on the new children.
    ASSERT_EQ(w.boxes.remaining(), 0);
    // Stone 1 becomes the first-level move and stone 2 its child, so the numbers give the order of
    // one line, not two variants.
    EXPECT_EQ(w.e->root_node->children.at(0)->move_pt, QString("cc"));
    EXPECT_EQ(w.e->root_node->children.at(0)->children.at(0)->move_pt, QString("dd"));
    // The tree is tied to the diagram's folder and base name with the suffix changed: 12.dgr gives
    // 12.sgf.
    EXPECT_EQ(w.e->last_sgf_path, w.dir.filePath("12.sgf"));
    EXPECT_FALSE(w.e->diagram_modified);
    EXPECT_EQ(w.e->mode, "view");
}

TEST(ProblemEditorDgrOpen, TheConverterGivesNumberedStonesAsLabelledSetup) {
    DgrWindow w;
    const QString path = w.diagram("7.dgr", task());
    w.boxes.expect(DialogCall::OpenFile, "Open DGR").answer_with(path);
    w.boxes.allow_messages();
    w.window->open_dgr();
    EXPECT_TRUE(w.e->root_node->children.empty());
    // Points count from one, so "cc" is (3, 3). The numbered stone stands on the root's board and
    // its number survives as the mark "Label:1", with no move node made.
    EXPECT_EQ(w.e->root_node->board_state.stones.color_at({3, 3}), eklo::go::Color::Black);
    EXPECT_EQ(w.e->root_node->board_state.mark_at({3, 3}), "Label:1");
    EXPECT_EQ(w.e->last_sgf_path, w.dir.filePath("7.sgf"));
}

TEST(ProblemEditorDgrOpen, AFamilyOpensAsOneFramedTreeAndDamagedFilesAreReported) {
    DgrWindow w;
    DgrBuilder base(19, 19);
    base.stone("aa", 'B').stone("ba", 'W');
    // Both variants are copies of the base and differ only in their numbered stones, so they share
    // the setup that the common root shows.
    DgrBuilder first = base, second = base;
    first.stone("bb", 'B', 1);
    second.stone("cb", 'B', 1).stone("cc", 'W', 2);
    const QString path = w.diagram("12.dgr", base);
    // Only 12.dgr is picked in the dialog. The variants carry its name plus a letter and lie in
    // the same folder, which is how the opening finds them.
    w.diagram("12a.dgr", first);
    w.diagram("12b.dgr", second);
    w.boxes.expect(DialogCall::OpenFile, "Open DGR tree (base file)").answer_with(path);
    w.boxes.allow_messages();
    w.window->open_dgr_tree(); // no continuation: no question
    ASSERT_EQ(w.boxes.count(DialogCall::YesNoCancel), 0);
    // One first-level line for each variant file: "bb" from 12a, and the line starting at "cb"
    // from 12b.
    ASSERT_EQ(w.e->root_node->children.size(), 2u);
    EXPECT_EQ(w.e->root_node->children[0]->move_pt, QString("bb"));
    EXPECT_EQ(w.e->last_sgf_path, w.dir.filePath("12.sgf"));

    const QString broken = write_bytes(w.dir.path(), "broken.dgr", "tiny");
    // Ends the general leave for messages given above, before the error boxes are scripted one by
    // one.
    w.boxes.allow_messages(false);
    w.boxes.expect(DialogCall::OpenFile).answer_with(broken);
    w.boxes.expect(DialogCall::Error, "Open DGR dynamic");
    w.window->open_dgr_dynamic();
    EXPECT_EQ(w.boxes.calls().back().message, "Error: Файл DGR слишком короткий");
    w.boxes.expect(DialogCall::OpenFile).answer_with(broken);
    w.boxes.expect(DialogCall::Error, "DGR");
    w.window->open_dgr();
    // The converter words its errors differently from the dynamic opening, so only the prefix is
    // compared.
    EXPECT_TRUE(w.boxes.calls().back().message.startsWith("Ошибка: "));
    // No such file is written, and its name belongs to no family.
    w.boxes.expect(DialogCall::OpenFile).answer_with(w.dir.filePath("notes.txt"));
    w.boxes.expect(DialogCall::Error, "Open DGR tree");
    w.window->open_dgr_tree();
    EXPECT_EQ(w.boxes.calls().back().message, "Error: Файлы вариантов не найдены");
    // The two lines come from the family opened before the three failures.
    EXPECT_EQ(w.e->root_node->children.size(), 2u) << "a failed open leaves the tree";
}
