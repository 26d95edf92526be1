/*
 * Drives the import of split full-board SGF files through a real editor window and database, then
 * reads back the dialog texts and the stored source rows. A test writes small SGF files to a
 * temporary folder, queues its replies to the dialogs, and only then runs the action, because the
 * action does not return before its dialogs are closed. One test uses the preview dialog without
 * the action, and the last one needs neither window nor database.
 */
#include "eklo_problems/unified_editor/split_imports.h"
#include "eklo_problems/unified_editor/split_preview_dialog.h"
#include "eklo_problems/unified_editor/unified_problems_editor.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_problems/ingest/tests/problem_rows_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

using namespace eklo::problems;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// The scripted dialogs and the temporary folder are members, so they outlive the window, which
// TearDown deletes before any member is destroyed.
class SplitImports : public eklo::problems::testing::ProblemRowsTest {
protected:
    eklo::toolkit::VirtualScheduler clock;
    ScriptedDialogs boxes;
    QTemporaryDir dir;
    UnifiedProblemsEditor *w = nullptr;

    void SetUp() override {
        // A fatal failure inside the base SetUp only returns from that function. The macro makes
        // this one stop as well, so no window is opened on a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(eklo::problems::testing::ProblemRowsTest::SetUp());
        w = UnifiedProblemsEditor::open(nullptr, params(), {}, schemas);
        ASSERT_TRUE(w);
    }
    void TearDown() override {
        // The window goes first, while the base fixture it was opened on is still up. After a
        // failed open the pointer is null and the delete does nothing.
        delete w;
        eklo::problems::testing::ProblemRowsTest::TearDown();
    }
    // The name may contain folders, which are created on the way: "a/p.sgf" makes "a" first. The
    // QFile closes when the function returns, so the content is on disk before the path is used.
    QString file(const QString &name, const QByteArray &sgf) {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(sgf);
        return path;
    }
    // Call this before run_action. The zero timer cannot fire until an event loop runs, and that
    // is the loop of the modal dialog the action opens. The callback is captured by value because
    // it runs after this function has returned. If another kind of dialog is active, the cast
    // gives null and the test fails.
    void answer(std::function<void(HorizontalSplitPreviewDialog *)> fn) {
        QTimer::singleShot(0, [fn] {
            auto *d = qobject_cast<HorizontalSplitPreviewDialog *>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            fn(d);
        });
    }
};

// The second letter of a point is its row from the top, so c, d and e lie in the upper half and p
// and q in the lower. The top part gets stones cc and dc with moves dd and ed; the bottom gets cq
// and dq with the single move dp.
constexpr const char *TWO_PROBLEMS = "(;SZ[19]AB[cc][cq]AW[dc][dq];B[dd];W[ed];B[dp])";

TEST_F(SplitImports, PartsOfFilesInTwoFoldersShareOneSourceAndKeepTheirPaths) {
    // The two p.sgf files yield four parts, the empty board adds two empty halves, and the file
    // with variations is rejected while reading. These are the counts in the dialog's heading.
    const QStringList paths{file("a/p.sgf", TWO_PROBLEMS), file("b/p.sgf", TWO_PROBLEMS),
                            file("empty.sgf", "(;SZ[19])"), file("v.sgf", "(;SZ[19]AB[cc](;B[dd])(;B[ed]))")};
    boxes.expect(DialogCall::OpenFiles, "Select Full-Board SGFs to Split").answer_with(paths);
    answer([](HorizontalSplitPreviewDialog *d) {
        EXPECT_EQ(d->head()->text(), "Each SGF is split at the horizontal midline. Select the parts to import. "
                                     "B[zz] and W[zz] are discarded as separators.  Empty parts skipped: 2.  "
                                     "Files rejected while reading: 1.");
        const QStringList iids = d->table()->children();
        ASSERT_EQ(iids.size(), 4);
        // The first column is left out of the comparison. The others are half, setup stones, moves
        // and status.
        EXPECT_EQ(d->table()->values(iids[0]).mid(1), (QStringList{"Top", "2", "2", "Ready"}));
        EXPECT_EQ(d->table()->values(iids[1]).mid(1), (QStringList{"Bottom", "2", "1", "Ready"}));
        EXPECT_EQ(d->table()->selection().size(), 4);
        // The preview shows the first row, a top half: two setup stones plus two played moves make
        // four stones on the canvas, and only the moves carry numbers.
        EXPECT_EQ(d->legend()->text(), "Top: 2 setup stones, 2 answer moves");
        EXPECT_EQ(d->canvas()->find_withtag("stone").size(), 4);
        EXPECT_EQ(d->canvas()->find_withtag("move_number").size(), 2);
        d->grab().save("/tmp/split_preview_dialog.png");
        // An import with nothing selected must warn and leave the dialog open, otherwise the
        // second attempt below could not succeed.
        d->clear_selection();
        d->import_selected(); // the warning below
        d->select_all();
        d->import_selected();
    });
    boxes.expect(DialogCall::Warning, "Split SGF");
    boxes.expect(DialogCall::Info, "Split SGF Import");
    w->run_action("split_full_board", "");
    // Call 0 is the file chooser, so the warning is call 1 and the summary comes last.
    EXPECT_EQ(boxes.calls()[1].message, "Select at least one part to import.");
    // The four parts are one position once normalised to the lower-left corner: one problem with
    // four source rows that keep their paths apart.
    EXPECT_EQ(boxes.calls().back().message, "Selected parts: 4\nNew problems: 1\nLinked to existing: 3\n"
                                            "Skipped unchanged: 0\nRejected: 0\nEmpty parts skipped: 2\n"
                                            "Files rejected before preview: 1");
    // Sorting by external_id puts "#bottom" before "#top" within each file. The ids are paths
    // relative to the common folder, and the source code and name are both derived from that
    // folder, which is why all four rows share one source.
    EXPECT_EQ(rows("SELECT s.code, s.name, si.external_id, si.raw_payload ->> 'split_direction' "
                   "FROM {staging}.source_item si JOIN {problems}.source s USING (source_id) ORDER BY 3"),
              (QStringList{
                  _archive_source_code("split_sgf", dir.path()) + "|Split SGF — " + _short_source_path(dir.path(), 1) +
                      "|a/p.sgf#bottom|bottom",
                  _archive_source_code("split_sgf", dir.path()) + "|Split SGF — " + _short_source_path(dir.path(), 1) +
                      "|a/p.sgf#top|top",
                  _archive_source_code("split_sgf", dir.path()) + "|Split SGF — " + _short_source_path(dir.path(), 1) +
                      "|b/p.sgf#bottom|bottom",
                  _archive_source_code("split_sgf", dir.path()) + "|Split SGF — " + _short_source_path(dir.path(), 1) +
                      "|b/p.sgf#top|top",
              }));
}

// No reply is queued for a preview, since with no part left the action goes from the file chooser
// straight to the error. The message gives the number of empty halves and then each rejected file
// with its reason.
TEST_F(SplitImports, NoPartLeftIsAnErrorNamingWhatWasDropped) {
    const QStringList paths{file("empty.sgf", "(;SZ[19])"), file("v.sgf", "(;SZ[19]AB[cc](;B[dd])(;B[ed]))")};
    boxes.expect(DialogCall::OpenFiles).answer_with(paths);
    boxes.expect(DialogCall::Error, "Split SGF");
    w->run_action("split_full_board", "");
    EXPECT_EQ(boxes.calls().back().message, "No non-empty problem parts were found.\n\nEmpty parts skipped: 2.\n\n"
                                            "v.sgf: SGF variations are not supported by horizontal splitting");
}

// Works on the dialog directly, calling import_selected without running it modally, so the result
// can be checked after each reply.
TEST_F(SplitImports, APartWithoutMovesNeedsAYes) {
    const SplitRows found = collect_split_rows({file("setup.sgf", "(;SZ[19]AB[cc]AW[dc];B[dd])")});
    ASSERT_EQ(found.rows.size(), 1); // the bottom half is empty
    EXPECT_EQ(found.empty, 1);
    auto found_rows = found.rows;
    // The collected part has one move, so the count is cleared by hand to get the case under test.
    found_rows[0].part.move_count = 0; // a part with setup stones alone
    auto *d = new HorizontalSplitPreviewDialog(w, found_rows, {}, {});
    EXPECT_EQ(d->table()->values(d->table()->children()[0]).back(), "Check empty part");
    boxes.expect(DialogCall::YesNo, "Split SGF").answer_with(false);
    d->import_selected();
    // A No leaves the result unset and the dialog alive, so the same dialog can be asked again.
    EXPECT_FALSE(d->result());
    EXPECT_FALSE(d->is_destroyed());
    boxes.expect(DialogCall::YesNo, "Split SGF").answer_with(true);
    d->import_selected();
    ASSERT_TRUE(d->result());
    // The result holds indexes into the rows the dialog was given, not the parts themselves.
    EXPECT_EQ(d->result()->rows, QList<int>{0});
}

TEST(SplitCommonParent, LongestCommonFolderOfTheFiles) {
    QTemporaryDir dir;
    for (const char *name : {"x/a/1.sgf", "x/b/c/2.sgf", "x/a/3.sgf"}) {
        QDir().mkpath(QFileInfo(dir.filePath(name)).absolutePath());
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The expected root has its symbolic links resolved, so the comparison also holds where the
    // temporary folder is reached through a link.
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    // Two files in the same folder give that folder; x/a and x/b/c have only x in common.
    EXPECT_EQ(split_common_parent({dir.filePath("x/a/1.sgf"), dir.filePath("x/a/3.sgf")}), root + "/x/a");
    EXPECT_EQ(split_common_parent({dir.filePath("x/a/1.sgf"), dir.filePath("x/b/c/2.sgf")}), root + "/x");
}

} // namespace
