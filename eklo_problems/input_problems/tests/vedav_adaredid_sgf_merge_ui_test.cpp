// "Merge SGF Files..." offscreen: the choice dialog and its four flows over small files, the
// editor's tree left as it was unless the merged file is opened.
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/input_problems/sgf_files.h"
#include "eklo_problems/input_problems/ui/sgf_merge_dialog.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace eklo::problems::input;
using eklo::toolkit::testing::DialogCall;

namespace {

// Runs each button of the merge dialog over small SGF files written to a temporary folder.
// MergeWindow.run opens the modal dialog and clicks a button from a queued timer; the file
// choosers and messages that follow are answered by the script in boxes, in the order queued. The
// tests then check the messages, the written file and the editor's tree. The files are built so
// that file number, static position and number of moves each decide a different outcome.
const QString TITLE = "Merge SGF Files";

struct MergeWindow {
    QTemporaryDir dir;
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    VedavAdaredidWindow *window = nullptr;
    // Points into the window, so it is valid only as long as the window lives.
    ProblemEditor *e = nullptr;

    MergeWindow() {
        window = new VedavAdaredidWindow(nullptr,
                                         QVariantMap{{"ask_variant_name_on_new", false}, {"confirm_game_save", false}},
                                         SettingsLocation{dir.filePath("data"), dir.filePath("work")});
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        e = &window->editor();
        // p12 and p12a share one position; p13 and p14 hold the same shape two columns to the
        // right. Merged onto p12, their moves must shift back by two: p13's db becomes bb and
        // p14's ec becomes cc.
        write("p12.sgf", "(;SZ[19]AB[aa][ba]AW[ab];B[bb]C[base])");
        write("p12a.sgf", "(;SZ[19]AB[aa][ba]AW[ab];W[cc])");
        write("p13.sgf", "(;SZ[19]AB[ca][da]AW[cb];B[db]C[thirteen])");
        write("p14.sgf", "(;SZ[19]AB[ca][da]AW[cb];B[ec]C[fourteen])");
        write("other.sgf", "(;SZ[19]AB[pp];W[qq];B[rr])"); // more moves than p12: never the manual base
    }
    ~MergeWindow() {
        if (window && !window->is_destroyed()) delete window;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    void write(const QString &name, const QByteArray &bytes) const {
        QFile file(path(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    // Opens the choice dialog and presses one of its buttons; returns the shown "Current SGF:" name.
    QString run(QPushButton *MergeSgfDialog::*button) {
        QString current;
        // Queued before the dialog opens, because merge_sgf_files_dialog blocks until a button is
        // pressed. That is also why capturing current by reference works.
        QTimer::singleShot(0, [&current, button] {
            auto *d = dynamic_cast<MergeSgfDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            ASSERT_EQ(d->windowTitle(), TITLE);
            const QList<QLabel *> labels = d->findChildren<QLabel *>();
            // The file name has no caption of its own, so it is taken from the label right after
            // "Current SGF:". The bound i + 1 keeps that step inside the list.
            for (qsizetype i = 0; i + 1 < labels.size(); ++i)
                if (labels[i]->text() == "Current SGF:") current = labels[i + 1]->text();
            (d->*button)->click();
        });
        window->merge_sgf_files_dialog();
        return current;
    }
};

} // namespace

TEST(ProblemEditorSgfMerge, SelectedFilesMergeIntoANewFileAndTheUntiedEditorTreeStaysAsItWas) {
    MergeWindow w;
    // Imported from text and not from a file, so the editor has no path and the base is named
    // "current editor state".
    w.e->import_sgf_full("(;SZ[19]AB[aa][ba]AW[ab];B[bb]C[mine])");
    w.e->diagram_modified = true; // unsaved, untied
    // One file for each outcome: p13 merges, other has a different position and is skipped, and
    // gone.sgf does not exist and counts as a read error. The total of 2 is the base plus p13.
    w.boxes.expect(DialogCall::OpenFiles)
        .answer_with(QStringList{w.path("p13.sgf"), w.path("other.sgf"), w.path("gone.sgf")});
    w.boxes.expect(DialogCall::SaveFile).answer_with(w.path("out.sgf"));
    w.boxes.expect(DialogCall::YesNo, TITLE); // No: the merged file is not opened
    EXPECT_EQ(w.run(&MergeSgfDialog::select_button), "current editor state");
    // Fatal, because the lines below index calls() and need all three dialogs to have happened.
    ASSERT_EQ(w.boxes.remaining(), 0);
    EXPECT_EQ(w.boxes.calls()[0].file.title, "Select SGF file(s) to merge with current");
    EXPECT_EQ(w.boxes.calls()[1].file.title, "Save Merged SGF");
    EXPECT_EQ(w.boxes.calls()[1].file.initial_file, "current_editor_merged.sgf");
    EXPECT_EQ(w.boxes.calls()[2].message,
              "Merged 2 SGF files.\nBase: current editor state\nSaved to: " + w.path("out.sgf") +
                  "\nSkipped: 1 (different static position)\nRead errors: 1\n\nOpen merged SGF now?");
    const QString merged = read_sgf_file_text(w.path("out.sgf"));
    EXPECT_TRUE(merged.contains("C[mine]")) << merged.toStdString();
    // p13's move db arrives as bb. It is the same point as the base's own move, yet both comments
    // survive, each on its own node.
    EXPECT_TRUE(merged.contains("B[bb]C[thirteen]")) << merged.toStdString();
    // The editor: the same tree, still unsaved and untied; only the merge folder is remembered.
    ASSERT_EQ(w.e->root_node->children.size(), 1u);
    EXPECT_EQ(w.e->root_node->children[0]->comment, "mine");
    EXPECT_TRUE(w.e->diagram_modified);
    EXPECT_TRUE(w.e->last_sgf_path.isEmpty());
    EXPECT_EQ(w.e->settings.value("last_sgf_merge_folder").toString(), w.dir.path());
}

TEST(ProblemEditorSgfMerge, AutoScanMergesLaterNumbersAndOpensTheResultOnYes) {
    MergeWindow w;
    w.boxes.expect(DialogCall::Info, TITLE); // nothing tied yet
    w.run(&MergeSgfDialog::auto_button);
    EXPECT_EQ(w.boxes.calls().back().message, "Open or save an SGF first, so the folder and file number are known.");

    // Loading may show messages of no interest here, so unscripted ones are allowed for this step
    // only and then forbidden again.
    w.boxes.allow_messages();
    w.e->load_sgf_file(w.path("p12.sgf"), "Open SGF", false);
    w.boxes.allow_messages(false);
    ASSERT_EQ(w.e->last_sgf_path, w.path("p12.sgf"));
    // The recorded calls pile up over the whole test, so the dialogs of this run are found
    // relative to this count.
    const size_t before = w.boxes.calls().size();
    w.boxes.expect(DialogCall::SaveFile).answer_with(w.path("p12_merged.sgf"));
    w.boxes.expect(DialogCall::YesNo, TITLE).answer_with(true);
    w.boxes.allow_messages(); // the load's notice
    EXPECT_EQ(w.run(&MergeSgfDialog::auto_button), "p12.sgf");
    EXPECT_EQ(w.boxes.calls()[before].file.initial_file, "p12_merged.sgf");
    // The three are p12, p13 and p14. p12a has the same number as the base, not a greater one, and
    // other.sgf has no number.
    EXPECT_TRUE(w.boxes.calls()[before + 1].message.startsWith("Merged 3 SGF files.\nBase: p12.sgf\n"));
    // The merged file is open: the base's variation and the two shifted ones.
    EXPECT_EQ(w.e->last_sgf_path, w.path("p12_merged.sgf"));
    ASSERT_EQ(w.e->root_node->children.size(), 3u);
    // Child 1 is p13's db moved to bb and child 2 is p14's ec moved to cc, after the base's own
    // bb.
    EXPECT_EQ(w.e->root_node->children[1]->move_pt, QString("bb"));
    EXPECT_EQ(w.e->root_node->children[2]->move_pt, QString("cc"));
}

TEST(ProblemEditorSgfMerge, TheOldWorkflowsPickTheirBaseAndSayWhyNothingMerged) {
    MergeWindow w;
    // Fewer than two files.
    w.boxes.expect(DialogCall::OpenFiles).answer_with(QStringList{w.path("p13.sgf")});
    w.boxes.expect(DialogCall::Info, TITLE);
    w.run(&MergeSgfDialog::manual_button);
    EXPECT_EQ(w.boxes.calls().back().message, "Select at least two SGF files.");
    // No shared position: the detail lines follow.
    w.boxes.expect(DialogCall::OpenFiles).answer_with(QStringList{w.path("p12.sgf"), w.path("other.sgf")});
    w.boxes.expect(DialogCall::Info, TITLE);
    w.run(&MergeSgfDialog::manual_button);
    // The counts come from the files: p12 has AB[aa][ba], AW[ab] and one move, hence B=2, W=1,
    // moves=1; other has one black stone and two moves.
    EXPECT_EQ(w.boxes.calls().back().message,
              "Selected SGF files do not share the same static position.\n\nBase p12.sgf: B=2, W=1, moves=1\n"
              "Skipped other.sgf: B=1, W=0, moves=2");
    // Base and folder: the later numbers of the folder.
    w.boxes.expect(DialogCall::OpenFile).answer_with(w.path("p13.sgf"));
    w.boxes.expect(DialogCall::Directory).answer_with(w.dir.path());
    w.boxes.expect(DialogCall::SaveFile).answer_with(w.path("p13_merged.sgf"));
    w.boxes.expect(DialogCall::YesNo, TITLE);
    w.run(&MergeSgfDialog::base_folder_button);
    ASSERT_EQ(w.boxes.remaining(), 0);
    EXPECT_TRUE(w.boxes.calls().back().message.startsWith("Merged 2 SGF files.\nBase: p13.sgf\n"));
    EXPECT_TRUE(read_sgf_file_text(w.path("p13_merged.sgf")).contains("C[fourteen]"));
    // A folder without later numbers.
    w.boxes.expect(DialogCall::OpenFile).answer_with(w.path("p14.sgf"));
    w.boxes.expect(DialogCall::Directory).answer_with(w.dir.path());
    w.boxes.expect(DialogCall::Info, TITLE);
    w.run(&MergeSgfDialog::base_folder_button);
    EXPECT_TRUE(w.boxes.calls().back().message.startsWith("No candidate SGF files with a greater number were found."));
    // Cancel runs nothing.
    const size_t count = w.boxes.calls().size();
    w.run(&MergeSgfDialog::cancel_button);
    // An unchanged count shows that no chooser or message appeared after cancelling.
    EXPECT_EQ(w.boxes.calls().size(), count);
}
