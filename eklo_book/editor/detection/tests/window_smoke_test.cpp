// Every window of the manual selection and the markup review, opened as the main window opens
// it, shown offscreen and closed (see "Window smoke tests" in the toolkit's README).
#include "eklo_book/editor/detection/answer_board_area.h"
#include "eklo_book/editor/detection/manual_diagram_dialog.h"
#include "eklo_book/editor/detection/markup_dialogs.h"
#include "eklo_book/editor/detection/markup_editor.h"
#include "eklo_book/editor/detection/markup_editor_dialogs.h"
#include "eklo_book/editor/detection/markup_refinement_dialog.h"
#include "eklo_book/editor/detection/scan_settings_dialog.h"
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <gtest/gtest.h>

using namespace eklo::book;

namespace {

// Nine lines each way in steps of 25 pixels, from 60 to 60 + 25 * 8 = 260: a small board on white
// that gives the windows something to show.
QImage page() {
    QImage image(600, 800, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QPen(Qt::black, 2));
    for (int i = 0; i < 9; ++i) {
        p.drawLine(60 + 25 * i, 60, 60 + 25 * i, 260);
        p.drawLine(60, 60 + 25 * i, 260, 60 + 25 * i);
    }
    return image;
}

// One page drawn by page() above.
class DrawnDocument : public PdfDocument {
public:
    PdfBackend backend() const override { return PdfBackend::QtPdf; }
    int page_count() const override { return 1; }
    QSizeF page_size(int) const override { return {600, 800}; }
    // The page number and the scale are ignored: the picture stays 600 × 800, one pixel to each
    // unit of page_size, whatever zoom is asked for.
    QImage render(int, double) const override { return page(); }
};

} // namespace

// Registers an opener for each window and has smoke_test_windows go through them. The lambdas hold
// references to root, review, scan and drawn, so these must live until that call has ended.
TEST(DetectionWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    QWidget root;
    MarkupReviewHost review;
    // The dialog is told of a book of 3 pages open at page 1, and has to come up with no more than
    // these two callbacks set.
    review.page_count = [] { return 3; };
    review.current_page = [] { return 1; };
    eklo::toolkit::WindowOpeners openers;
    openers.add_at_given_size("InsertPositionDialog", "a fixed 300 × 150 question",
                              [&] { (new InsertPositionDialog(&root, 3))->show(); });
    openers.add_at_given_size("SwapDiagramsDialog", "400 × 200 as described",
                              [&] { (new SwapDiagramsDialog(&root, 4))->show(); });
    openers.add_at_given_size("EditCoordinatesDialog", "300 × 200 as described",
                              [&] { (new EditCoordinatesDialog(&root, 10, 20, 30, 40))->show(); });
    openers.add_at_given_size("InsertDiagramDialog", "350 × 250 as described",
                              [&] { (new InsertDiagramDialog(&root, 2))->show(); });
    openers.add("ManualDiagramDialog", [&] {
        // Multiplied by the 2.0 given with the page, the box from 30 to 130 covers pixels 60 to
        // 260, just the board that page() draws.
        auto *dialog = new ManualDiagramDialog(&root, ManualSelectionPage{page(), 2.0, 1, {}},
                                               {QRectF(30, 30, 100, 100)});
        dialog->show();
        dialog->show_image();
    });
    openers.add("DiagramMarkupRefinementDialog", [&] { (new DiagramMarkupRefinementDialog(review, &root))->show(); });
    ScanSettingsDialogHost scan;
    // An id and a page count have to be enough for the window to open; the callbacks for reading,
    // saving and deleting are not set here.
    scan.book_id = 1;
    scan.page_count = 12;
    openers.add("ScanSettingsDialog", [&] { (new ScanSettingsDialog(&root, scan, false))->show(); });
    openers.add("AnswerBoardAreaDialog", [&] {
        (new AnswerBoardAreaDialog(&root, QStringLiteral("(;SZ[19]AB[pd]AW[dp](;B[qf])(;B[nc]))"), 2,
                                   QStringLiteral("corner"), 9, 9))
            ->show();
    });
    openers.add("GenerateTextMarkupsDialog", [&] { (new GenerateTextMarkupsDialog(&root))->show(); });
    openers.add("AnswerMergeDialog",
                [&] { (new AnswerMergeDialog(&root, 14, QStringLiteral(R"(^\s*\d+\.\s*)")))->show(); });
    // The text and the map agree: @1 matches start_page 1, and #Problem 1 matches the markup_type
    // and start_diagram 1.
    openers.add("TextMarkupEditorWindow", [&] {
        (new TextMarkupEditorWindow(&root, QStringLiteral("@1\n#Problem 1\n#Problem 2"),
                                    {{"start_page", 1}, {"start_diagram", 1}, {"markup_type", "Problem"}}))
            ->show();
    });
    DrawnDocument drawn;
    openers.add("BookMarkupEditor", [&] {
        MarkupEditorHost host;
        host.document = [&]() -> PdfDocument * { return &drawn; };
        // Any attempt to reach the bookshelf throws, so the editor has to open and close without a
        // database.
        host.open_connection = []() -> BooksConnection { throw eklo::core::RuntimeError("no bookshelf here"); };
        (new BookMarkupEditor(&root, std::move(host), 1))->show();
    });
    eklo::toolkit::testing::smoke_test_windows(openers);
    // The folder above the tests is searched for window classes that have no opener. A new window
    // there fails this check until it is added to the list above.
    const QString folder = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {folder}), QStringList());
}
