// The management window: its sections and buttons, the tools it launches on its parent after
// closing, and the page operations as they differ from the viewer's.
#include "eklo_book/pdf_viewer/crop_dialog.h"
#include "eklo_book/pdf_viewer/pdf_management_window.h"
#include "eklo_book/pdf_viewer/tests/pdf_viewer_fixtures.h"
#include "eklo_book/pdf_viewer/text_extraction_window.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QApplication>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::pdf_viewer;
using namespace eklo::book::pdf_viewer::testing;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace eklo::book::pdf_viewer {
// Lets the tests call _insert_position_default directly. It is declared in the window's own
// namespace because a class in the anonymous namespace below would be a distinct type.
class PDFManagementWindowTestPeer {
public:
    explicit PDFManagementWindowTestPeer(PDFManagementWindow &window) : w_(window) {}
    int insert_position_default(int n) const { return w_._insert_position_default(n); }

private:
    // Not owned: the window must outlive the peer.
    PDFManagementWindow &w_;
};
} // namespace eklo::book::pdf_viewer

namespace {

// Members are destroyed in reverse order, so root goes first and takes its child windows with it
// while the scripted dialogs, the directory and the clock still exist.
class ManagementTest : public ::testing::Test {
protected:
    eklo::toolkit::VirtualScheduler clock;
    QTemporaryDir dir;
    ScriptedDialogs boxes;
    QWidget root;
    QString path(const QString &name) const { return dir.filePath(name); }
    // Gives an empty string when no dialog has been shown yet, so a missing message fails a
    // comparison instead of reading past an empty list.
    QString last_message() const { return boxes.calls().empty() ? QString() : boxes.calls().back().message; }
    // Deletes what destroy_window() handed to the event loop.
    static void settle() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

} // namespace

TEST_F(ManagementTest, ShowsItsFourSectionsWithTheirButtons) {
    PDFManagementWindow window(&root);
    EXPECT_EQ(window.windowTitle(), "Manage PDF File");
    EXPECT_EQ(window.size(), QSize(720, 760));
    QStringList sections;
    for (QGroupBox *box : window.findChildren<QGroupBox *>()) sections << box->title();
    // The lists are compared in order, so the sections must also be created in this order.
    EXPECT_EQ(sections, QStringList({"Extract Text", "Crop Pages", "Edit Pages", "Set Password"}));
    for (const char *label :
         {"Extract Text from PDF", "Crop PDF Pages", "Split Vertical Spreads", "Merge 2 PDFs", "Delete Pages",
          "Insert PDF", "Sort Booklet Pages", "Split + Sort Booklet", "Merge Multiple PDFs", "Set Password", "Close"})
        EXPECT_NE(window.button(label), nullptr) << label;
}

TEST_F(ManagementTest, AToolClosesTheWindowFirstAndOpensOnTheParent) {
    write_numbered_pdf(path("book.pdf"), 2);
    struct Case {
        const char *button;
        QString file; // empty: the question is cancelled
    };
    for (const Case &c : std::vector<Case>{{"Crop PDF Pages", ""},
                                           {"Crop PDF Pages", path("book.pdf")},
                                           {"Extract Text from PDF", path("book.pdf")}}) {
        // Allocated on the heap because the window destroys itself during the click; the QPointer
        // turns null once that deletion has happened.
        QPointer<PDFManagementWindow> window = new PDFManagementWindow(&root);
        // The expectation is queued before the click because the dialog is answered while click()
        // is still running. Left without an answer, it counts as cancelled.
        auto &question = boxes.expect(DialogCall::OpenFile, "Select PDF File");
        if (!c.file.isEmpty()) question.answer_with(c.file);
        window->button(c.button)->click();
        // The null check comes first, so is_destroyed() is not called on a deleted window. Both
        // states are accepted: already deleted, or closed and waiting for the event loop.
        EXPECT_TRUE(window.isNull() || window->is_destroyed()) << "closed before the question";
        EXPECT_EQ(boxes.calls().back().parent, &root);
        // Must run before the searches below: a window waiting for its deletion is still a child
        // of root and would be found.
        settle();
        const auto crops = root.findChildren<CropDialog *>();
        const auto extractions = root.findChildren<TextExtractionWindow *>();
        if (c.file.isEmpty()) {
            EXPECT_TRUE(crops.isEmpty() && extractions.isEmpty()) << "no window of the module stays open";
            EXPECT_TRUE(root.findChildren<PDFManagementWindow *>().isEmpty());
        } else {
            // Exactly one tool window may open, whichever kind the button stands for.
            EXPECT_EQ(crops.size() + extractions.size(), 1) << c.button;
            for (auto *w : crops) EXPECT_FALSE(w->on_saved) << "no result callback";
            // Deleted at once rather than deferred, so that the next round starts without tool
            // windows; a leftover would raise its count to 2.
            qDeleteAll(crops);
            qDeleteAll(extractions);
        }
    }
}

TEST_F(ManagementTest, PageOperationsAskEverySourceAndDifferFromTheViewer) {
    write_spread_pdf(path("spreads.pdf"), 3);
    write_numbered_pdf(path("base.pdf"), 4);
    write_numbered_pdf(path("extra.pdf"), 1);
    write_encrypted_pdf(path("extra.pdf"), path("locked.pdf"), "pw", "owner");
    // One window serves all three operations: unlike the tools above, they leave it open, after a
    // failure as well.
    PDFManagementWindow window(&root);

    // Split + Sort asks no orders: halves left then right, high page first, which six pages refuse.
    boxes.expect(DialogCall::OpenFile, "Select two-page booklet PDF").answer_with(path("spreads.pdf"));
    // The output name is asked before the page count is checked, so the refusal comes only after
    // both file dialogs. Three spreads give six halves, and 6 is not divisible by 4.
    boxes.expect(DialogCall::SaveFile, "Save split and sorted PDF as").answer_with(path("sorted.pdf"));
    boxes.expect(DialogCall::Error, "Error");
    window.button("Split + Sort Booklet")->click();
    EXPECT_EQ(last_message(),
              "Failed to split and sort PDF:\nHigh-page-first booklet sorting expects a page count divisible by 4.");

    // Insert proposes the place after the last page; no offer to open the result follows.
    boxes.expect(DialogCall::OpenFile, "Select base PDF").answer_with(path("base.pdf"));
    boxes.expect(DialogCall::OpenFile, "Select PDF to insert").answer_with(path("extra.pdf"));
    boxes.expect(DialogCall::SaveFile, "Save PDF with inserted pages as").answer_with(path("inserted.pdf"));
    // The base has four pages, so 5 is the highest position allowed and appends the inserted page.
    boxes.expect(DialogCall::Integer, "Insert PDF").answer_with(5);
    boxes.expect(DialogCall::Info, "Done");
    window.button("Insert PDF")->click();
    // The last call is the closing "Done" message, so the question about the position is the one
    // before it.
    EXPECT_EQ(boxes.calls()[boxes.calls().size() - 2].message, "Insert before page (1-5):");
    EXPECT_EQ(PDFManagementWindowTestPeer(window).insert_position_default(4), 5);
    // The inserted page carries the text P1 as well, since both files number their pages from 1;
    // the second P1 at the end is the one from extra.pdf.
    EXPECT_EQ(page_texts(path("inserted.pdf")), QStringList({"P1", "P2", "P3", "P4", "P1"}));

    // A protected source is opened without a prompt: the library's refusal is the failure.
    boxes.expect(DialogCall::OpenFile, "Select PDF").answer_with(path("locked.pdf"));
    // No password question is scripted: after the two file dialogs the next one must be the error.
    boxes.expect(DialogCall::SaveFile, "Save PDF without pages as").answer_with(path("fewer.pdf"));
    boxes.expect(DialogCall::Error, "Error");
    window.button("Delete Pages")->click();
    // Only the prefix is compared, because the rest is the library's own wording.
    EXPECT_TRUE(last_message().startsWith("Failed to delete pages:\n")) << last_message().toStdString();
    EXPECT_FALSE(QFile::exists(path("fewer.pdf")));
}

// The two sources are opened before the output is compared with them: a source the library cannot
// open is the failure even when the output names a source, and an output over a source that did
// open is still refused.
TEST_F(ManagementTest, MergeTwoOpensBothSourcesBeforeComparingTheOutput) {
    write_numbered_pdf(path("base.pdf"), 2);
    write_numbered_pdf(path("extra.pdf"), 1);
    write_encrypted_pdf(path("extra.pdf"), path("locked.pdf"), "pw", "owner");
    // Taken before either merge, so that the comparison at the end covers both failed attempts.
    const QByteArray base = [&] {
        QFile f(path("base.pdf"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    struct Case {
        const char *what;
        QString second, output;
        bool over_source; // else the library's refusal of the protected file
    };
    // In the first case two refusals are possible at once, the locked second file and the output
    // over the first; the one expected shows which check runs first. In the second case both files
    // open, so only the path check is left to refuse.
    const std::vector<Case> cases = {
        {"a protected second, the output over the first", path("locked.pdf"), path("base.pdf"), false},
        {"both open, the output over the second", path("extra.pdf"), path("extra.pdf"), true},
    };
    PDFManagementWindow window(&root);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.expect(DialogCall::OpenFile, "Select first PDF").answer_with(path("base.pdf"));
        boxes.expect(DialogCall::OpenFile, "Select second PDF").answer_with(c.second);
        boxes.expect(DialogCall::SaveFile, "Save merged PDF as").answer_with(c.output);
        boxes.expect(DialogCall::Error, "Error");
        window.button("Merge 2 PDFs")->click();
        const QString over = QStringLiteral("Failed to merge PDFs:\nPlease save to a new file, not over a source PDF.");
        if (c.over_source) EXPECT_EQ(last_message(), over);
        else {
            EXPECT_TRUE(last_message().startsWith("Failed to merge PDFs:\n")) << last_message().toStdString();
            // Both kinds of failure share the prefix, so this line is what tells the library's
            // refusal from the path guard's.
            EXPECT_NE(last_message(), over);
        }
    }
    QFile after(path("base.pdf"));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), base);
    // extra.pdf was the output of the second case; still reading as its single page shows that the
    // refusal came before anything was written.
    EXPECT_EQ(page_texts(path("extra.pdf")), QStringList{"P1"});
}
