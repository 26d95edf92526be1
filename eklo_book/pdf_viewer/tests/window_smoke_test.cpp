// Every window of the book tools' PDF viewer, opened the way its program and menus open it, shown
// offscreen and closed (see "Window smoke tests" in the toolkit's README).
#include "eklo_book/pdf_viewer/multiple_pdf_merge_dialog.h"
#include "eklo_book/pdf_viewer/pdf_management_window.h"
#include "eklo_book/pdf_viewer/pdf_viewer_window.h"
#include "eklo_book/pdf_viewer/tests/pdf_viewer_fixtures.h"
#include "eklo_book/pdf_viewer/tests/pdf_viewer_test_peer.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book::pdf_viewer;

TEST(PdfViewerWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    QWidget root; // hidden: the viewer's parent, as in the program
    QPointer<PDFViewerWindow> viewer;
    eklo::toolkit::WindowOpeners openers;
    openers.add("PDFViewerWindow", [&] { viewer = open_pdf_viewer(&root); });
    openers.add("PDF Edit", [&] {
        viewer = open_pdf_viewer(&root);
        PDFViewerWindowTestPeer(*viewer).open_edit_panel();
    });
    openers.add("MultiplePdfMergeDialog", [&] { PDFViewerWindowTestPeer(*viewer).edit_merge_multiple_pdfs(); });
    // The tools on a small file, opened from the viewer's Tools menu.
    QTemporaryDir dir;
    const QString book = dir.filePath("book.pdf");
    eklo::book::pdf_viewer::testing::write_numbered_pdf(book, 2);
    openers.add("TextExtractionWindow", [&] {
        viewer = open_pdf_viewer(&root);
        PDFViewerWindowTestPeer(*viewer).load_pdf(book);
        PDFViewerWindowTestPeer(*viewer).open_text_extraction();
    });
    openers.add("CropDialog", [&] { PDFViewerWindowTestPeer(*viewer).open_crop_dialog(); });
    openers.add("PasswordDialog", [&] { PDFViewerWindowTestPeer(*viewer).open_password_dialog(); });
    openers.add("PDFManagementWindow", [&] { (new PDFManagementWindow(&root))->show(); });
    eklo::toolkit::testing::smoke_test_windows(openers);
    if (viewer) delete viewer.data();
    const QString folder = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {folder}), QStringList());
}
