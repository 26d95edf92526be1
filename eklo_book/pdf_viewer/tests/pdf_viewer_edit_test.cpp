// The viewer's page editing commands driven through their questions, with the files they write
// read back with poppler.
#include "eklo_book/pdf_viewer/page_orders.h"
#include "eklo_book/pdf_viewer/pdf_viewer_window.h"
#include "eklo_book/pdf_viewer/tests/pdf_viewer_fixtures.h"
#include "eklo_book/pdf_viewer/tests/pdf_viewer_test_peer.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace eklo::book;
using namespace eklo::book::pdf_viewer;
using namespace eklo::book::pdf_viewer::testing;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// Each test starts with its own clock, folder and dialog script, so boxes.calls() is empty at
// first and index 0 is the first question asked in that test. Viewers are locals of the test
// bodies and are gone before these members are.
class EditTest : public ::testing::Test {
protected:
    eklo::toolkit::VirtualScheduler clock;
    QTemporaryDir dir;
    ScriptedDialogs boxes;
    QString path(const QString &name) const { return dir.filePath(name); }
    // Hidden files are listed too, so a temporary file left behind under a dotted name shows up
    // when a test compares the folder's contents. Sorting by name lets that comparison be exact.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    // The viewer loads its file from a timer, so 120 ms of virtual time pass before it is handed
    // out. Without that step a command would find no document and ask for a file first.
    std::unique_ptr<PDFViewerWindow> viewer_on(const QString &file, const std::optional<QString> &password = {}) {
        auto viewer = std::make_unique<PDFViewerWindow>(nullptr, file, password);
        clock.advance(120);
        return viewer;
    }
    // The success message, then the offer to open the result (declined).
    void expect_done() {
        boxes.expect(DialogCall::Info, "Done");
        // Declining keeps the viewer on its source file, which tests running several commands in a
        // row rely on: the next command works on the source and not on the result just written.
        boxes.expect(DialogCall::YesNo, "Open Result").answer_with(false);
    }
    QString last_message(DialogCall kind) const {
        // Searches from the end, so a message that came up several times in a test is read from
        // its latest box. With no box of that kind the result is empty and the comparison fails
        // without an index error.
        for (auto it = boxes.calls().rbegin(); it != boxes.calls().rend(); ++it)
            if (it->kind == kind) return it->message;
        return {};
    }
};

// Answers the booklet order question with the layout once it is shown.
void answer_booklet_question(const QString &layout) {
    // The order question is a real window and not part of the dialog script. The command does not
    // return while it is open, so the answer has to be queued before the command is called. The
    // timer then fires inside the question's own event loop; it is a Qt timer, which the virtual
    // clock does not drive.
    QTimer::singleShot(0, [layout] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() != "booklet_layout_dialog" || !w->isVisible()) continue;
            EXPECT_EQ(w->windowTitle(), "Booklet Page Order");
            // An empty layout stands for the user closing the window without an answer.
            if (layout.isEmpty()) {
                w->close();
                return;
            }
            // The radio buttons have the layout constants as their object names, so the text
            // passed in must be one of those.
            w->findChild<QRadioButton *>(layout)->setChecked(true);
            for (QPushButton *b : w->findChildren<QPushButton *>())
                if (b->text() == "OK") b->click();
            return;
        }
        // Reached only if no visible order question was found, since both ways of answering
        // return.
        ADD_FAILURE() << "no booklet order question";
    });
}

} // namespace

// Follows a split through to the opened result. Two spreads give four pages, and accepting the
// offer moves the viewer from spreads.pdf to out.pdf, seen in its path and in the page count of 4.
TEST_F(EditTest, SplitsTheShownFileAndOffersTheResult) {
    write_spread_pdf(path("spreads.pdf"), 2);
    auto viewer = viewer_on(path("spreads.pdf"));
    boxes.expect(DialogCall::SaveFile, "Save split PDF as").answer_with(path("out.pdf"));
    // Yes puts the right half of a spread first, hence R1, L1, R2, L2 below.
    boxes.expect(DialogCall::YesNo, "Page order").answer_with(true);
    boxes.expect(DialogCall::Info, "Done");
    boxes.expect(DialogCall::YesNo, "Open Result").answer_with(true);
    PDFViewerWindowTestPeer(*viewer).edit_split_vertical_spreads();
    // The suggested name is the source's base name plus a suffix for the command, in the source's
    // own folder.
    EXPECT_EQ(boxes.calls().at(0).file.initial_file, "spreads_split_vertical.pdf");
    EXPECT_EQ(boxes.calls().at(0).file.initial_dir, dir.path());
    EXPECT_EQ(last_message(DialogCall::Info), "Split PDF saved:\n" + path("out.pdf"));
    EXPECT_EQ(page_texts(path("out.pdf")), QStringList({"R1", "L1", "R2", "L2"}));
    EXPECT_EQ(viewer->pdf_path, path("out.pdf"));
    EXPECT_EQ(viewer->total_pages, 4);
}

// Runs three refused commands on one viewer and compares only at the end, so the source's bytes
// and the folder's contents must survive all three.
TEST_F(EditTest, FailuresNameTheCommandAndWriteNothing) {
    write_numbered_pdf(path("book.pdf"), 6);
    auto viewer = viewer_on(path("book.pdf"));
    // The lambda closes the file as it returns, so the test holds no handle on the source while
    // the commands run.
    const QByteArray before = [&] {
        QFile f(path("book.pdf"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // Over the source.
    boxes.expect(DialogCall::SaveFile).answer_with(path("book.pdf"));
    // The order question still comes after the source was chosen as target: the refusal belongs to
    // the writing step, not to the save question.
    boxes.expect(DialogCall::YesNo, "Page order").answer_with(false);
    boxes.expect(DialogCall::Error, "Error");
    PDFViewerWindowTestPeer(*viewer).edit_split_vertical_spreads();
    EXPECT_EQ(last_message(DialogCall::Error),
              "Failed to split PDF:\nPlease save to a new file, not over a source PDF.");
    // Six pages cannot be sorted high page first.
    boxes.expect(DialogCall::SaveFile, "Save sorted PDF as").answer_with(path("sorted.pdf"));
    // 6 leaves a remainder of 2 when divided by 4, so the high-page-first layout picked below
    // cannot be applied.
    boxes.expect(DialogCall::Error, "Error");
    answer_booklet_question(HIGH_LEFT);
    PDFViewerWindowTestPeer(*viewer).edit_sort_booklet_pages();
    EXPECT_EQ(last_message(DialogCall::Error),
              "Failed to sort booklet pages:\nHigh-page-first booklet sorting expects a page count divisible by 4.");
    // Deleting every page.
    boxes.expect(DialogCall::SaveFile).answer_with(path("deleted.pdf"));
    // "1-6" names all six pages. No "Confirm" is scripted, because the refusal comes before the
    // question that a deletion of some pages asks.
    boxes.expect(DialogCall::String, "Delete Pages").answer_with(QStringLiteral("1-6"));
    boxes.expect(DialogCall::Error, "Error");
    PDFViewerWindowTestPeer(*viewer).edit_delete_pages();
    // The three commands made 3, 2 and 3 calls. Index 8 - 2 = 6 is therefore the page question of
    // the deletion, just before its error box.
    EXPECT_EQ(boxes.calls().at(boxes.calls().size() - 2).message, "Pages to delete (1-6), e.g. 1, 3, 7-9:");
    EXPECT_EQ(last_message(DialogCall::Error), "Failed to delete pages:\nCannot delete all pages.");
    QFile f(path("book.pdf"));
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), before);
    // The listing shows that no target file was made and no temporary one stayed behind.
    EXPECT_EQ(files(), QStringList{"book.pdf"});
}

TEST_F(EditTest, SortsAndSplitsBookletsThroughTheOrderQuestion) {
    write_spread_pdf(path("spreads.pdf"), 2);
    auto viewer = viewer_on(path("spreads.pdf"));
    boxes.expect(DialogCall::SaveFile, "Save split and sorted PDF as").answer_with(path("sorted.pdf"));
    // No keeps the left half first, so the split gives L1, R1, L2, R2. With the high page on the
    // left, the first spread holds pages 4 and 1 and the second holds 2 and 3; reading order is
    // then R1, L2, R2, L1.
    boxes.expect(DialogCall::YesNo, "Split page order").answer_with(false);
    expect_done();
    answer_booklet_question(HIGH_LEFT);
    PDFViewerWindowTestPeer(*viewer).edit_split_and_sort_booklet();
    EXPECT_EQ(page_texts(path("sorted.pdf")), QStringList({"R1", "L2", "R2", "L1"}));
    EXPECT_EQ(last_message(DialogCall::Info), "Split and sorted PDF saved:\n" + path("sorted.pdf"));

    // Closing the question ends the command quietly.
    boxes.expect(DialogCall::SaveFile).answer_with(path("never.pdf"));
    // No error or success box is scripted after this, so the command has to stop at the closed
    // question without a message.
    answer_booklet_question(QString());
    PDFViewerWindowTestPeer(*viewer).edit_sort_booklet_pages();
    EXPECT_FALSE(QFile::exists(path("never.pdf")));
}

// A page listed several times counts once: "3, 3, 3" is confirmed as one page and removes P3
// alone, leaving four of the five.
TEST_F(EditTest, DeletesTheListedPagesOnce) {
    write_numbered_pdf(path("book.pdf"), 5);
    auto viewer = viewer_on(path("book.pdf"));
    boxes.expect(DialogCall::SaveFile, "Save PDF without pages as").answer_with(path("out.pdf"));
    boxes.expect(DialogCall::String, "Delete Pages").answer_with(QStringLiteral("3, 3, 3"));
    boxes.expect(DialogCall::YesNo, "Confirm").answer_with(true);
    expect_done();
    PDFViewerWindowTestPeer(*viewer).edit_delete_pages();
    EXPECT_EQ(boxes.calls().at(2).message, "Delete 1 page(s)?");
    EXPECT_EQ(page_texts(path("out.pdf")), QStringList({"P1", "P2", "P4", "P5"}));
}

TEST_F(EditTest, SwapsAndMovesTheActivePage) {
    write_numbered_pdf(path("book.pdf"), 5);
    auto viewer = viewer_on(path("book.pdf"));
    // display_page counts from 0 while the messages count from 1, so index 4 is page 5, the last,
    // with no next page to swap with.
    PDFViewerWindowTestPeer(*viewer).display_page(4);
    boxes.expect(DialogCall::Warning, "Swap Pages");
    PDFViewerWindowTestPeer(*viewer).edit_swap_page_with_next();
    EXPECT_EQ(last_message(DialogCall::Warning), "The active page is the last page.");

    PDFViewerWindowTestPeer(*viewer).display_page(1);
    boxes.expect(DialogCall::YesNo, "Swap Pages").answer_with(true);
    boxes.expect(DialogCall::SaveFile, "Save swapped PDF as").answer_with(path("swapped.pdf"));
    expect_done();
    PDFViewerWindowTestPeer(*viewer).edit_swap_page_with_next();
    // Index 0 is the warning from the last page. The swap question is 1 and the save question 2,
    // as this command confirms before it asks for a file.
    EXPECT_EQ(boxes.calls().at(1).message, "Swap page 2 with page 3?");
    EXPECT_EQ(boxes.calls().at(2).file.initial_file, "book_swap_2_3.pdf");
    EXPECT_EQ(page_texts(path("swapped.pdf")), QStringList({"P1", "P3", "P2", "P4", "P5"}));

    // The offer to open swapped.pdf was declined, so page 2 of book.pdf is still active and
    // position 2 is where it already stands. The command ends before any save question.
    boxes.expect(DialogCall::Integer, "Move Page").answer_with(2);
    boxes.expect(DialogCall::Info, "Move Page");
    PDFViewerWindowTestPeer(*viewer).edit_move_active_page();
    EXPECT_EQ(last_message(DialogCall::Info), "The page is already at that position.");

    // The position is the one the page has in the result. Taking P2 out leaves P1, P3, P4, P5, and
    // putting it back as fourth gives P1, P3, P4, P2, P5.
    boxes.expect(DialogCall::Integer, "Move Page").answer_with(4);
    boxes.expect(DialogCall::SaveFile, "Save moved-page PDF as").answer_with(path("moved.pdf"));
    expect_done();
    PDFViewerWindowTestPeer(*viewer).edit_move_active_page();
    EXPECT_EQ(last_message(DialogCall::Integer), "Move active page 2 to position (1-5):");
    // The run ended with the save question, the success message and the offer to open, so the save
    // question is third from the end.
    EXPECT_EQ(boxes.calls().at(boxes.calls().size() - 3).file.initial_file, "book_move_2_to_4.pdf");
    EXPECT_EQ(page_texts(path("moved.pdf")), QStringList({"P1", "P3", "P4", "P2", "P5"}));

    // A one-page file has nothing to swap or move.
    write_numbered_pdf(path("one.pdf"), 1);
    // Called directly, load_pdf has loaded the file when it returns, with no need to move the
    // clock.
    PDFViewerWindowTestPeer(*viewer).load_pdf(path("one.pdf"));
    boxes.expect(DialogCall::Warning, "Swap Pages");
    PDFViewerWindowTestPeer(*viewer).edit_swap_page_with_next();
    boxes.expect(DialogCall::Warning, "Move Page");
    PDFViewerWindowTestPeer(*viewer).edit_move_active_page();
    // Both commands warn, and last_message returns the later text, the one from the move.
    EXPECT_EQ(last_message(DialogCall::Warning), "PDF must contain at least 2 pages.");
}

TEST_F(EditTest, MergesAndInsertsOtherFiles) {
    write_numbered_pdf(path("base.pdf"), 5);
    write_text_pdf(path("extra.pdf"),
                   {TextPage(QSizeF(200, 300), {{"X1", {30, 60}}}), TextPage(QSizeF(200, 300), {{"X2", {30, 60}}})});
    auto viewer = viewer_on(path("base.pdf"));
    boxes.expect(DialogCall::OpenFile, "Select second PDF").answer_with(path("extra.pdf"));
    boxes.expect(DialogCall::SaveFile, "Save merged PDF as").answer_with(path("merged.pdf"));
    expect_done();
    PDFViewerWindowTestPeer(*viewer).edit_merge_two_pdfs();
    EXPECT_EQ(boxes.calls().at(0).file.initial_dir, dir.path());
    EXPECT_EQ(page_texts(path("merged.pdf")), QStringList({"P1", "P2", "P3", "P4", "P5", "X1", "X2"}));

    PDFViewerWindowTestPeer(*viewer).display_page(1);
    boxes.expect(DialogCall::OpenFile, "Select PDF to insert").answer_with(path("extra.pdf"));
    boxes.expect(DialogCall::SaveFile, "Save PDF with inserted pages as").answer_with(path("inserted.pdf"));
    // Inserting before page 3 leaves P1 and P2 in front of the new pages. The prompt's range ends
    // at 6 for a five-page file, because 6 means after the last page.
    boxes.expect(DialogCall::Integer, "Insert PDF").answer_with(3);
    expect_done();
    PDFViewerWindowTestPeer(*viewer).edit_insert_pdf();
    EXPECT_EQ(last_message(DialogCall::Integer), "Insert before page (1-6):");
    EXPECT_EQ(page_texts(path("inserted.pdf")), QStringList({"P1", "P2", "X1", "X2", "P3", "P4", "P5"}));
}

TEST_F(EditTest, ACancelledPasswordOfAnotherFileEndsQuietly) {
    write_numbered_pdf(path("plain.pdf"), 2);
    write_encrypted_pdf(path("plain.pdf"), path("locked.pdf"), "pw", "owner");
    auto viewer = viewer_on(path("plain.pdf"));
    boxes.expect(DialogCall::OpenFile, "Select second PDF").answer_with(path("locked.pdf"));
    boxes.expect(DialogCall::SaveFile).answer_with(path("merged.pdf"));
    // An expectation with no answer is a cancelled question. The merge then ends after its three
    // questions, without an error box or an output file.
    boxes.expect(DialogCall::String, "PDF Password");
    PDFViewerWindowTestPeer(*viewer).edit_merge_two_pdfs();
    EXPECT_EQ(boxes.calls().size(), 3u);
    EXPECT_FALSE(QFile::exists(path("merged.pdf")));
}

TEST_F(EditTest, ABlankPageGoesIntoTheShownFileWithItsEncryptionKept) {
    // The size differs from the fixtures' default of 200 x 300, so the check on the last page
    // shows that the blank page took its size from the file.
    write_numbered_pdf(path("plain.pdf"), 2, QSizeF(420, 595));
    write_encrypted_pdf(path("plain.pdf"), path("a5.pdf"), "pw", "owner");
    auto viewer = viewer_on(path("a5.pdf"), QStringLiteral("pw"));
    // For two pages, position 3 appends. The new page has index 2, which becomes the current page,
    // and its text reads back as an empty string.
    boxes.expect(DialogCall::Integer, "Insert Blank Page").answer_with(3);
    boxes.expect(DialogCall::YesNo, "Confirm").answer_with(true);
    boxes.expect(DialogCall::Info, "Success");
    PDFViewerWindowTestPeer(*viewer).insert_blank_page();
    EXPECT_EQ(boxes.calls().at(0).message, "Insert before page (1-3):");
    EXPECT_EQ(boxes.calls().at(1).message, "Insert one blank page at position 3?");
    EXPECT_EQ(boxes.calls().at(2).message, "Blank page inserted at position 3.");
    EXPECT_EQ(viewer->current_page, 2);
    EXPECT_EQ(viewer->total_pages, 3);
    EXPECT_EQ(page_texts(path("a5.pdf"), "pw"), QStringList({"P1", "P2", ""}));
    EXPECT_EQ(page_sizes(path("a5.pdf"), "pw").last(), QSizeF(420, 595));
    // Opened without a password, the rewritten file must still ask for one.
    EXPECT_TRUE(MuPdfDocument::open(path("a5.pdf"))->needs_password());
    EXPECT_EQ(files(), QStringList({"a5.pdf", "plain.pdf"}));

    // A save that fails part way leaves the file as it was and the viewer on it.
    QFile f(path("a5.pdf"));
    f.open(QIODevice::ReadOnly);
    const QByteArray before = f.readAll();
    f.close();
    boxes.expect(DialogCall::Integer, "Insert Blank Page").answer_with(1);
    boxes.expect(DialogCall::YesNo, "Confirm").answer_with(true);
    boxes.expect(DialogCall::Error, "Error");
    // The failure is forced by a limit on the size of files this process may write. Passing it
    // raises SIGXFSZ, which would end the test program by default; with the signal ignored, the
    // write itself fails and the viewer can report it.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges. 600 bytes are
    // too few for the three-page file, so the save breaks off in the middle.
    small.rlim_cur = 600;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The limit holds for the whole process, test output included, so it surrounds this one call
    // and is lifted before anything is checked.
    PDFViewerWindowTestPeer(*viewer).insert_blank_page();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(last_message(DialogCall::Error).startsWith("Failed to insert blank page: "));
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(files(), QStringList({"a5.pdf", "plain.pdf"}));
    EXPECT_TRUE(viewer->pdf_doc);
    EXPECT_EQ(viewer->total_pages, 3);
}
