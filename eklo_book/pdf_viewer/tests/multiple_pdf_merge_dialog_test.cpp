// The merge dialog: its list, its checks in order, the merge with passwords, and the hand-over of
// the result after it has closed.
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_book/pdf_viewer/multiple_pdf_merge_dialog.h"
#include "eklo_book/pdf_viewer/tests/pdf_viewer_fixtures.h"
#include "eklo_book/pdf_viewer/tests/pdf_viewer_test_peer.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::pdf_viewer;
using namespace eklo::book::pdf_viewer::testing;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// Every test gets its own clock, directory and script of boxes. A dialog held as a local in a test
// body is destroyed before these members, so it can still use them while it closes.
class MergeDialogTest : public ::testing::Test {
protected:
    eklo::toolkit::VirtualScheduler clock;
    QTemporaryDir dir;
    ScriptedDialogs boxes;
    QString path(const QString &name) const { return dir.filePath(name); }
    // Clearing first makes the selection exactly the given rows, whatever an earlier step left
    // selected. The rows must exist: item() returns null for a row outside the list.
    void select(MultiplePdfMergeDialog &d, const QList<int> &rows) {
        d.path_list()->clearSelection();
        for (int r : rows) d.path_list()->item(r)->setSelected(true);
    }
};

} // namespace

TEST_F(MergeDialogTest, KeepsItsListInOrder) {
    // The repeated a.pdf and the empty string are both dropped, so four arguments leave a list of
    // two. None of these files exists on disk; building and editing the list does not need them.
    MultiplePdfMergeDialog d(nullptr, {path("a.pdf"), path("a.pdf"), QString(), path("b.pdf")});
    EXPECT_EQ(d.windowTitle(), "Merge Multiple PDFs");
    EXPECT_EQ(d.size(), QSize(760, 520));
    EXPECT_EQ(d.status_text(), "Add at least two PDFs in the required order.");
    EXPECT_EQ(d.paths(), QStringList({path("a.pdf"), path("b.pdf")}));
    // Nobody has chosen an output yet: the default takes the first path, a.pdf, and turns it into
    // a_merged.pdf beside it.
    EXPECT_EQ(d.output_path(), path("a_merged.pdf"));

    // A box has to be announced before the call that opens it. The answer includes b.pdf, which is
    // already listed, so only c.pdf and d.pdf are appended.
    boxes.expect(DialogCall::OpenFiles, "Select PDF files to merge")
        .answer_with(QStringList{path("c.pdf"), path("b.pdf"), path("d.pdf")});
    MultiplePdfMergeDialogTestPeer(d).add_pdfs();
    EXPECT_EQ(d.paths(), QStringList({path("a.pdf"), path("b.pdf"), path("c.pdf"), path("d.pdf")}));

    // The rows work on one dialog, each starting from the order the previous one left. From a b c
    // d, row 3 goes up to give a b d c; row 0 cannot go up and nothing changes; row 0 goes down to
    // give b a d c; row 3 cannot go down.
    const std::tuple<QList<int>, int, QStringList> moves[] = {{{3}, -1, {"a", "b", "d", "c"}},
                                                              {{0}, -1, {"a", "b", "d", "c"}},
                                                              {{0}, 1, {"b", "a", "d", "c"}},
                                                              {{3}, 1, {"b", "a", "d", "c"}}};
    for (const auto &[rows, direction, order] : moves) {
        select(d, rows);
        MultiplePdfMergeDialogTestPeer(d).move_selected(direction);
        QStringList expected;
        for (const QString &n : order) expected.append(path(n + ".pdf"));
        EXPECT_EQ(d.paths(), expected);
        // One row is still selected even when the move was stopped at an end, so the button can be
        // pressed again without a new selection.
        EXPECT_EQ(d.path_list()->selectedItems().size(), 1);
    }
    // Moving needs exactly one row. None and two are both answered with a message, and the order
    // stays b a d c.
    for (const QList<int> &rows : {QList<int>{}, QList<int>{0, 1}}) {
        boxes.expect(DialogCall::Info, "Merge Multiple PDFs");
        select(d, rows);
        MultiplePdfMergeDialogTestPeer(d).move_selected(1);
        EXPECT_EQ(boxes.calls().back().message, "Select one file to move.");
    }
    // Rows 1 and 2 of b a d c are a and d, so b and c remain in their order.
    select(d, {1, 2});
    MultiplePdfMergeDialogTestPeer(d).remove_selected();
    EXPECT_EQ(d.paths(), QStringList({path("b.pdf"), path("c.pdf")}));

    boxes.expect(DialogCall::SaveFile, "Save merged PDF as").answer_with(path("chosen.pdf"));
    MultiplePdfMergeDialogTestPeer(d).browse_output();
    // The proposal is the bare file name, without its directory. It still comes from a.pdf,
    // although that file has been moved and removed since: editing the list does not rename the
    // output.
    EXPECT_EQ(boxes.calls().back().file.initial_file, "a_merged.pdf");
    EXPECT_EQ(d.output_path(), path("chosen.pdf"));
}

TEST_F(MergeDialogTest, ChecksBeforeMerging) {
    write_numbered_pdf(path("a.pdf"), 1);
    write_numbered_pdf(path("b.pdf"), 1);
    struct Case {
        QStringList paths;
        QString output;
        QString warning;
    };
    // An output of blanks counts as none. The last case spells a.pdf by way of a directory x that
    // does not exist, so comparing the raw strings would miss it.
    const Case cases[] = {
        {{path("a.pdf")}, path("out.pdf"), "Add at least two PDF files."},
        {{path("a.pdf"), path("b.pdf")}, "   ", "Select an output PDF."},
        {{path("a.pdf"), path("b.pdf")}, path("b.pdf"), "The output must differ from every source PDF."},
        {{path("a.pdf"), path("b.pdf")}, dir.path() + "/x/../a.pdf", "The output must differ from every source PDF."}};
    for (const Case &c : cases) {
        MultiplePdfMergeDialog d(nullptr, c.paths);
        d.set_output_path(c.output);
        boxes.expect(DialogCall::Warning, "Merge Multiple PDFs");
        MultiplePdfMergeDialogTestPeer(d).merge();
        EXPECT_EQ(boxes.calls().back().message, c.warning);
        // A refused merge leaves the dialog open, so the user can correct the list or the output.
        EXPECT_FALSE(d.is_destroyed());
    }
    // An existing output is replaced only when the user says so.
    write_numbered_pdf(path("out.pdf"), 3);
    MultiplePdfMergeDialog d(nullptr, {path("a.pdf"), path("b.pdf")});
    d.set_output_path(path("out.pdf"));
    boxes.expect(DialogCall::YesNo, "Merge Multiple PDFs").answer_with(false);
    MultiplePdfMergeDialogTestPeer(d).merge();
    EXPECT_EQ(boxes.calls().back().message, "Replace existing file?\n\n" + path("out.pdf"));
    // Merging a.pdf and b.pdf would give 2 pages, so finding 3 proves that the old file was left
    // alone.
    EXPECT_EQ(page_texts(path("out.pdf")).size(), 3);
}

TEST_F(MergeDialogTest, MergesAndHandsTheResultOnAfterClosing) {
    write_numbered_pdf(path("a.pdf"), 2);
    write_numbered_pdf(path("plain.pdf"), 1);
    write_encrypted_pdf(path("plain.pdf"), path("locked.pdf"), "pw", "owner");
    QStringList saved;
    // The callback holds d by reference and so sees its state at the time of the hand-over.
    // QPointer becomes null once the dialog is deleted, hence the check accepts either a deleted
    // dialog or one marked as destroyed.
    QPointer<MultiplePdfMergeDialog> d = new MultiplePdfMergeDialog(nullptr, {path("a.pdf"), path("locked.pdf")},
                                                                    [&](const QString &out) {
                                                                        EXPECT_TRUE(!d || d->is_destroyed());
                                                                        saved.append(out);
                                                                    });
    // A cancelled password fails the merge; the dialog stays.
    boxes.expect(DialogCall::String, "PDF Password");
    boxes.expect(DialogCall::Error, "Merge Multiple PDFs");
    MultiplePdfMergeDialogTestPeer(*d).merge();
    EXPECT_EQ(boxes.calls().back().message, "Could not merge PDFs:\nOpening was cancelled: " + path("locked.pdf"));
    EXPECT_EQ(d->status_text(), "Merge failed.");
    EXPECT_FALSE(QFile::exists(path("a_merged.pdf")));

    boxes.expect(DialogCall::String, "PDF Password").answer_with(QStringLiteral("pw"));
    boxes.expect(DialogCall::Info, "Merge Multiple PDFs");
    MultiplePdfMergeDialogTestPeer(*d).merge();
    EXPECT_EQ(boxes.calls().back().message, "Merged 2 PDF files successfully.\n\n" + path("a_merged.pdf"));
    EXPECT_TRUE(d->is_destroyed());
    // The merge has finished and the dialog has closed, but the callback is only queued. Advancing
    // the clock by 0 runs what is already due.
    EXPECT_TRUE(saved.isEmpty());
    clock.advance(0);
    EXPECT_EQ(saved, QStringList{path("a_merged.pdf")});
    // Two pages from a.pdf, then the single page of the locked file, whose numbering starts again
    // at P1.
    EXPECT_EQ(page_texts(path("a_merged.pdf")), QStringList({"P1", "P2", "P1"}));
}
