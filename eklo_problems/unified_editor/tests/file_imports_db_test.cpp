/*
 * Tests importing SGF and DGR files into a real test database, both through the editor's menu
 * actions with scripted dialogs and by calling the import function directly. The editor tests
 * write files to a temporary folder, queue the answers to the coming dialogs, run the action, and
 * then check the summary message and the stored rows. Answers must be queued first because the
 * actions block in modal dialogs. Repeated imports of the same folder show how unchanged, forced
 * and missing files are counted.
 */
#include "eklo_core/testing/test_files.h"
#include "eklo_problems/unified_editor/file_import_actions.h"
#include "eklo_problems/unified_editor/file_imports.h"
#include "eklo_problems/unified_editor/import_dialogs.h"
#include "eklo_problems/unified_editor/unified_problems_editor.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"
#include "eklo_problems/ingest/tests/problem_rows_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

using namespace eklo::problems;
using eklo::problems::dgr::testing::DgrBuilder;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

using eklo::testing::write_file;

// Opens the editor on the fixture's schemas and gives each test its own temporary folder. The
// editor is deleted before the base fixture is torn down.
class FileImports : public eklo::problems::testing::ProblemRowsTest {
protected:
    eklo::toolkit::VirtualScheduler clock;
    ScriptedDialogs boxes;
    QTemporaryDir dir;
    UnifiedProblemsEditor *w = nullptr;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(eklo::problems::testing::ProblemRowsTest::SetUp());
        w = UnifiedProblemsEditor::open(nullptr, params(), {}, schemas);
        ASSERT_TRUE(w);
    }
    void TearDown() override {
        delete w;
        eklo::problems::testing::ProblemRowsTest::TearDown();
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    // Answers the next modal dialog of type D once it is shown.
    template <class D>
    void answer(std::function<void(D *)> fn) {
        // The timer fires within the event loop of the modal dialog, so this must be called before
        // the action that shows it. If another kind of dialog is active, or none, the assertion
        // fails and fn is not run.
        QTimer::singleShot(0, [fn] {
            auto *d = qobject_cast<D *>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            fn(d);
        });
    }
    // Runs one whole batch import through the menu action: it fills in the folder dialog, accepts
    // it, and expects the closing message, which summary() then returns.
    void batch(const QString &folder, bool force = false, bool remove_missing = false, const QString &format = "SGF") {
        answer<BatchImportDialog>([=](BatchImportDialog *d) {
            EXPECT_EQ(d->windowTitle(), "Batch " + format + " Import");
            // The extra spaces check that the dialog trims the folder it is given.
            d->folder()->setText("  " + folder + " ");
            const_cast<QCheckBox *>(d->fields().force)->setChecked(force);
            d->remove_missing()->setChecked(remove_missing);
            d->accept();
        });
        boxes.expect(DialogCall::Info, "Batch " + format + " Import");
        w->run_action(format == "SGF" ? "batch_sgf" : "batch_dgr", "");
    }
    // Returns the message of the latest scripted dialog, so it has to be read before another
    // dialog is shown.
    QString summary() const { return boxes.calls().back().message; }
};

TEST_F(FileImports, BatchSgfCountsNewSkippedAndReprocessedFiles) {
    // The folder holds a file that starts with a UTF-8 byte order mark, a file in a subfolder with
    // an upper-case extension and a declared older encoding, and a text file. Only the first two
    // are counted.
    write_file(path("a.sgf"), "\xEF\xBB\xBF(;SZ[19]AB[pd][qd]AW[pc];B[qc])");
    write_file(path("sub/b.SGF"), "(;CA[windows-1251]SZ[19]C[\xC7\xE0\xE4\xE0\xF7\xE0]AB[dp]AW[cp])");
    write_file(path("notes.txt"), "(;SZ[19]AB[aa])");
    batch(dir.path());
    EXPECT_EQ(summary(), "Files: 2\nNew problems: 2\nLinked to existing: 0\nSkipped unchanged: 0\nRejected: 0\n"
                         "Removed stale source rows: 0\nMoved orphan problems to Trash: 0");
    // The external id is the path relative to the chosen folder, with the folder itself as the
    // parent id.
    EXPECT_EQ(rows("SELECT si.external_id, si.parent_external_id = ?, s.name, si.raw_payload ->> 'source_encoding' "
                   "FROM {staging}.source_item si JOIN {problems}.source s USING (source_id) ORDER BY 1",
                   {dir.path()}),
              (QStringList{"a.sgf|true|SGF Archive|utf-8", "sub/b.SGF|true|SGF Archive|windows-1251"}));
    EXPECT_EQ(w->total(), 2);
    batch(dir.path());
    EXPECT_TRUE(summary().contains("New problems: 0\nLinked to existing: 0\nSkipped unchanged: 2\n"));
    // Forcing processes both unchanged files again. They match the problems already stored and
    // count as linked, so the total stays at 2.
    batch(dir.path(), true);
    EXPECT_TRUE(summary().contains("New problems: 0\nLinked to existing: 2\nSkipped unchanged: 0\n"));
    EXPECT_EQ(w->status_text(), "Problems 1–2 of 2");
}

TEST_F(FileImports, RemovingMissingFilesPrunesOnlyTheFilesThatAreGone) {
    write_file(path("a.sgf"), "(;SZ[19]AB[pd][qd]AW[pc])");
    write_file(path("b.sgf"), "(;SZ[19]AB[dp]AW[cp][dq])");
    batch(dir.path());
    QFile::remove(path("b.sgf"));
    // The file a.sgf is unchanged and skipped. The row of the deleted b.sgf is removed, and its
    // problem, left without a source, goes to the Trash.
    batch(dir.path(), false, true);
    EXPECT_EQ(summary(), "Files: 1\nNew problems: 0\nLinked to existing: 0\nSkipped unchanged: 1\nRejected: 0\n"
                         "Removed stale source rows: 1\nMoved orphan problems to Trash: 1");
    EXPECT_EQ(w->total(), 1);
}

// A file that is there but cannot be read is still seen: pruning must not drop its earlier row.
TEST_F(FileImports, AnUnreadableBatchFileIsRejectedButSeen) {
    write_file(path("a.sgf"), "(;SZ[19]AB[pd])");
    // A directory with this name cannot be read as a file whatever the user's permissions are, so
    // the test does not depend on the account that runs it.
    QDir().mkpath(path("locked.sgf")); // exists, cannot be read as a file
    const ImportTarget target{"sgf_archive_x", "X", dir.path()};
    QStringList progress;
    const ImportStats stats = import_sgf_files(
        *repo, {path("a.sgf"), path("locked.sgf"), path("gone.sgf")}, target, ImportChoice{},
        [&](int i, int n, const ImportStats &s) { progress << batch_progress_text("Batch SGF", i, n, s); });
    EXPECT_EQ(stats.created, 1);
    // The two rejections are the directory and the file that does not exist. Only the directory is
    // also listed as seen, because something is still there under that name.
    EXPECT_EQ(stats.rejected, 2);
    EXPECT_EQ(stats.seen, (QStringList{"a.sgf", "locked.sgf"}));
    EXPECT_EQ(progress, QStringList{"Batch SGF: 3/3, 1 new, 0 skipped, 2 rejected"});
}

// Files are stored a report's worth at a time: a file the repository rejects and a second file of
// one tree inside a group are counted as they are one by one, and every report sees its files.
TEST_F(FileImports, ABatchOfSeveralReportsCountsEveryFile) {
    QStringList paths;
    for (int i = 0; i < 27; ++i) {
        // Gives each file its own second black stone: files 0 to 15 use cb to rb, and files 16 to
        // 26 use cd to md. Different positions keep the files from being linked to each other by
        // accident.
        const QByteArray stone = i < 16 ? QByteArray(1, char('c' + i)) + 'b' : QByteArray(1, char('c' + i - 16)) + 'd';
        QByteArray sgf = "(;SZ[19]AB[aa][" + stone + "]AW[ab])";
        if (i == 3) sgf = "(;SZ[53])";                        // refused by the repository
        // File 10 has its stone at 'c' + 10, which is mb, so this position equals it. The added
        // move makes the record different while the position stays the same.
        if (i == 20) sgf = "(;SZ[19]AB[aa][mb]AW[ab];B[ba])"; // the position of file 10
        paths << path(QStringLiteral("f%1.sgf").arg(i, 2, 10, QChar(u'0')));
        if (i == 26) QDir().mkpath(paths.last()); // never read
        else write_file(paths.last(), sgf);
    }
    const ImportTarget target{"sgf_archive_x", "X", dir.path()};
    QStringList progress;
    const ImportStats stats = import_sgf_files(
        *repo, paths, target, ImportChoice{},
        [&](int i, int n, const ImportStats &s) { progress << batch_progress_text("Batch SGF", i, n, s); });
    // Reports come after 25 files and at the end. Of the first 25, file 3 is rejected and file 20
    // is linked, which leaves 23 new. File 25 then makes 24, and the unreadable file 26 is the
    // second rejection.
    EXPECT_EQ(progress, (QStringList{"Batch SGF: 25/27, 23 new, 0 skipped, 1 rejected",
                                     "Batch SGF: 27/27, 24 new, 0 skipped, 2 rejected"}));
    EXPECT_EQ(scalar("SELECT count(*) FROM {problems}.problem").toInt(), 24);
    EXPECT_EQ(stats.linked, 1);
    EXPECT_EQ(stats.seen.size(), 27);
    // The 25 normalized rows are the 24 new problems and the linked one. File 26 has no row
    // because its content was never read, so just one rejected row is stored.
    EXPECT_EQ(rows("SELECT ingest_status, count(*) FROM {staging}.source_item GROUP BY 1 ORDER BY 1"),
              (QStringList{"normalized|25", "rejected|1"}));
    const ImportStats again = import_sgf_files(*repo, paths, target, ImportChoice{});
    // A second import skips the 25 stored files, while the two bad files are tried and rejected
    // again.
    EXPECT_EQ(again.skipped, 25);
    EXPECT_EQ(again.rejected, 2);
}

TEST_F(FileImports, AddSgfTakesTheDialogsClassification) {
    write_file(path("one.sgf"), "(;SZ[19]AB[pd][qd]AW[pc];B[qc])");
    boxes.expect(DialogCall::OpenFiles, "SGF Problems").answer_with(QStringList{path("one.sgf")});
    // Checks the values the dialog starts with and then changes each one, so that the stored row
    // can only come from the dialog's choice.
    answer<RegionDialog>([](RegionDialog *d) {
        EXPECT_EQ(d->windowTitle(), "Imported Problem");
        EXPECT_EQ(d->region()->currentText(), "corner");
        EXPECT_EQ(d->fields().rank->currentText(), "10k");
        d->region()->setCurrentText("side");
        d->fields().rank->setCurrentText("1d");
        d->fields().uncertain->setChecked(false);
        d->accept();
    });
    boxes.expect(DialogCall::Info, "SGF Import");
    w->run_action("add_sgf", "");
    EXPECT_EQ(summary(), "New: 1\nLinked to existing: 0\nSkipped unchanged: 0\nRejected: 0\n"
                         "Moved orphan problems to Trash: 0");
    // The rank 1d is stored as rating 3050. A file added singly has its canonical full path as
    // external id, unlike a batch file, whose id is relative to the folder.
    EXPECT_EQ(rows("SELECT p.region_kind, p.rating, p.rating_uncertain, si.external_id = ?, s.code, s.name "
                   "FROM {problems}.problem p JOIN {problems}.problem_origin o USING (problem_id) "
                   "JOIN {staging}.source_item si USING (source_item_id) JOIN {problems}.source s USING (source_id)",
                   {QFileInfo(path("one.sgf")).canonicalFilePath()}),
              QStringList{"side|3050|false|true|file_archive|SGF files and archives"});
    // Cancelling the region question imports nothing.
    boxes.expect(DialogCall::OpenFiles).answer_with(QStringList{path("one.sgf")});
    // No closing message is scripted here, so the zero remaining calls show that the file question
    // was used up and that nothing else was awaited.
    answer<RegionDialog>([](RegionDialog *d) { d->close(); });
    w->run_action("add_sgf", "");
    EXPECT_EQ(boxes.remaining(), 0);
}

TEST_F(FileImports, TheBatchDialogChecksTheFolder) {
    const auto *d = new BatchImportDialog(w, "SGF", {}, {});
    auto *dialog = const_cast<BatchImportDialog *>(d);
    EXPECT_EQ(dialog->source_code()->text(), "Select a folder");
    EXPECT_EQ(dialog->source_name()->text(), "SGF Archive");
    EXPECT_EQ(dialog->region()->currentText(), "auto");
    EXPECT_EQ(dialog->fields().type->currentText(), "Unspecified");
    dialog->folder()->setText(path("missing"));
    boxes.expect(DialogCall::Warning, "Batch SGF Import");
    dialog->accept();
    EXPECT_EQ(summary(), "Select an existing folder.");
    // A refused accept leaves the result empty, so a caller cannot mistake it for a choice.
    EXPECT_FALSE(dialog->result());
    dialog->folder()->setText(dir.path());
    dialog->source_name()->setText("  ");
    boxes.expect(DialogCall::Warning, "Batch SGF Import");
    dialog->accept();
    EXPECT_EQ(summary(), "Source code and name are required.");
    // The source code follows the folder that was typed, although the name had been blanked by
    // hand.
    EXPECT_EQ(dialog->source_code()->text(), _archive_source_code("SGF", dir.path())); // typed, not browsed
    boxes.expect(DialogCall::Directory, "Select SGF Folder").answer_with(dir.path());
    // Browsing also replaces the blank name with one derived from the folder, and this is what
    // lets the accept below succeed.
    dialog->browse();
    EXPECT_EQ(dialog->source_name()->text(), "SGF — " + _short_source_path(dir.path(), 1));
    dialog->grab().save("/tmp/batch_import_dialog.png");
    dialog->accept();
    ASSERT_TRUE(dialog->result());
    EXPECT_EQ(dialog->result()->choice.region, "auto");
}

TEST_F(FileImports, BatchDgrFindsUpperCaseFilesAndAttachesTheWholeFamily) {
    // T1 is the base diagram, and T1-1 and T1-2 add one stone each as its answers. The three form
    // one family and the unreadable file counts as a second, so the summary shows 4 files, 2
    // families, 1 new problem and 1 rejection.
    write_file(path("T1.DGR"), DgrBuilder(9, 9).stone("cc", 'B').stone("dc", 'W').bytes());
    write_file(path("T1-1.DGR"), DgrBuilder(9, 9).stone("cc", 'B').stone("dc", 'W').stone("dd", 'B', 1).bytes());
    write_file(path("T1-2.DGR"), DgrBuilder(9, 9).stone("cc", 'B').stone("dc", 'W').stone("ed", 'B', 1).bytes());
    write_file(path("bad.dgr"), "not a diagram");
    batch(dir.path(), false, false, "DGR");
    EXPECT_EQ(summary(), "DGR files: 4\nProblem families: 2\nNew problems: 1\nLinked to existing: 0\n"
                         "Skipped unchanged: 0\nRejected: 1\nRemoved stale source rows: 0\n"
                         "Moved orphan problems to Trash: 0");
    // The family is stored as a single source item under the name of its base file, with the file
    // names listed base first.
    EXPECT_EQ(rows("SELECT si.external_id, si.raw_payload -> 'dgr_files' FROM {staging}.source_item si "
                   "WHERE si.ingest_status <> 'rejected'"),
              QStringList{"T1.DGR|[\"T1.DGR\", \"T1-1.DGR\", \"T1-2.DGR\"]"});
    EXPECT_EQ(w->status_text(), "Problems 1–1 of 1");
}

TEST_F(FileImports, AddDgrBringsTheFamilyOfOneChosenAnswer) {
    write_file(path("k.dgr"), DgrBuilder(9, 9).stone("cc", 'B').bytes());
    write_file(path("k-1.dgr"), DgrBuilder(9, 9).stone("cc", 'B').stone("dd", 'W', 1).bytes());
    // Only the answer file is chosen. The import finds k.dgr beside it, so two files are read and
    // two attachments are stored.
    boxes.expect(DialogCall::OpenFiles, "DGR Problems").answer_with(QStringList{path("k-1.dgr")});
    answer<RegionDialog>([](RegionDialog *d) {
        EXPECT_EQ(d->windowTitle(), "Imported DGR Problem");
        d->accept();
    });
    boxes.expect(DialogCall::Info, "DGR Import");
    w->run_action("add_dgr", "");
    EXPECT_EQ(summary(), "DGR files: 2\nProblem families: 1\nNew problems: 1\nLinked to existing: 0\n"
                         "Skipped unchanged: 0\nRejected: 0\nRemoved stale source rows: 0\n"
                         "Moved orphan problems to Trash: 0");
    EXPECT_EQ(scalar("SELECT count(*) FROM {staging}.source_attachment").toInt(), 2);
}

TEST_F(FileImports, TrashOrphansAsksFirst) {
    // The problem is stored directly in the database with no import behind it, which makes it an
    // orphan. The window has to be refreshed before its total includes it.
    add_problem();
    w->refresh();
    boxes.expect(DialogCall::YesNo, "Trash Orphans").answer_with(false);
    w->run_action("trash_orphans", "");
    EXPECT_EQ(w->total(), 1);
    boxes.expect(DialogCall::YesNo, "Trash Orphans").answer_with(true);
    boxes.expect(DialogCall::Info, "Trash Orphans");
    w->run_action("trash_orphans", "");
    EXPECT_EQ(summary(), "Moved to Trash: 1");
    EXPECT_EQ(w->total(), 0);
}

TEST_F(FileImports, WhileAnImportRunsASecondOneAndCloseAreRefused) {
    // Takes the import lock without starting an import, so the refusals can be tested without any
    // timing.
    ASSERT_TRUE(w->begin_import());
    w->run_action("batch_sgf", "");
    EXPECT_EQ(w->status_text(), "An import is still running.");
    // Resets the text so that the next check cannot pass on the message left by the first refusal.
    w->set_status("Ready");
    w->close_window();
    EXPECT_EQ(w->status_text(), "An import is still running.");
    EXPECT_FALSE(w->is_destroyed());
    // Releases the lock before TearDown deletes the window. The check after it confirms that both
    // refusals used the status line and showed no dialog.
    w->end_import();
    EXPECT_EQ(boxes.calls().size(), 0u);
}

} // namespace
