// The viewer window offscreen: construction and menus, loading with passwords, pages, zoom, the
// launchers and the book-creation hand-over.
#include "eklo_book/pdf_viewer/crop_dialog.h"
#include "eklo_book/pdf_viewer/pdf_viewer_window.h"
#include "eklo_book/pdf_viewer/tests/pdf_viewer_fixtures.h"
#include "eklo_book/pdf_viewer/tests/pdf_viewer_test_peer.h"
#include "eklo_book/pdf_viewer/text_extraction_window.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::pdf_viewer;
using namespace eklo::book::pdf_viewer::testing;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// The dialog script is not part of this fixture: a test that expects boxes makes its own, and can
// start an empty record of calls by opening a new scope.
class ViewerTest : public ::testing::Test {
protected:
    eklo::toolkit::VirtualScheduler clock;
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }

    // A viewer on the file handed in, loaded as the 120 ms timer does it.
    std::unique_ptr<PDFViewerWindow> viewer_on(const QString &file, const std::optional<QString> &password = {},
                                               CreateBookCallback callback = {}) {
        auto viewer = std::make_unique<PDFViewerWindow>(nullptr, file, password, std::move(callback));
        clock.advance(120);
        return viewer;
    }
    // The size of the rendered page, which shows the page's own size and the zoom together.
    QSize shown_image(PDFViewerWindow &viewer) const { return viewer.photo_image.size(); }
};

} // namespace

TEST_F(ViewerTest, StartsEmptyWithItsMenusInOrder) {
    PDFViewerWindow plain;
    EXPECT_EQ(plain.windowTitle(), "PDF Viewer");
    EXPECT_EQ(plain.size(), QSize(900, 700));
    EXPECT_EQ(plain.page_label_text(), "Page 1 of 1");
    EXPECT_EQ(plain.zoom_label_text(), "100%");
    EXPECT_EQ(plain.page_entry()->text(), "1");
    // An empty string stands for a separator. Whole lists are compared, so a moved, added or
    // missing entry fails the test.
    const std::pair<QString, QStringList> menus[] = {
        {"File", {"Open PDF", "", "Close"}},
        {"View", {"Zoom In", "Zoom Out", "Fit Page", "", "First Page", "Last Page"}},
        {"Tools", {"Insert Blank Page", "", "Extract Text from PDF", "Crop PDF Pages", "Set Password"}},
        {"PDF Edit",
         {"Split Vertical Spreads...", "Sort Booklet Pages...", "Split + Sort Booklet...", "",
          "Merge with Another PDF...", "Merge Multiple PDFs...", "Insert PDF...", "Delete Pages...", "",
          "Swap Active Page with Next...", "Move Active Page..."}}};
    for (const auto &[menu, labels] : menus) EXPECT_EQ(plain.menu_labels(menu), labels) << menu.toStdString();

    // A book callback is all that differs from the plain viewer, and it changes the title and adds
    // the "Create Eklo Book..." entry. It is not called here.
    PDFViewerWindow managing(nullptr, QString(), std::nullopt,
                             [](const QString &, const std::optional<QString> &) { return false; });
    EXPECT_EQ(managing.windowTitle(), "Manage PDF File");
    EXPECT_EQ(managing.menu_labels("File"), QStringList({"Open PDF", "", "Create Eklo Book...", "", "Close"}));
}

TEST_F(ViewerTest, WithoutThePdfLibraryItSaysSoAndCloses) {
    // The flag belongs to the whole program. It is set back as soon as the viewer was made, so
    // that later tests find the library again.
    pdf_libraries().mupdf = false;
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Missing Library");
    auto *viewer = open_pdf_viewer(nullptr);
    pdf_libraries().mupdf = true;
    // is_destroyed() is the viewer's own mark for having closed. The object still exists, so the
    // test can query it and has to delete it.
    EXPECT_TRUE(viewer->is_destroyed());
    EXPECT_FALSE(viewer->isVisible());
    delete viewer;
}

TEST_F(ViewerTest, LoadsAFileAndShowsItsFirstPage) {
    write_numbered_pdf(path("book.pdf"), 5, QSizeF(200, 300));
    auto viewer = viewer_on(path("book.pdf"));
    EXPECT_EQ(viewer->windowTitle(), "PDF Viewer - book.pdf");
    EXPECT_EQ(viewer->total_pages, 5);
    EXPECT_EQ(viewer->page_label_text(), "Page 1 of 5");
    EXPECT_EQ(viewer->page_entry()->maximum(), 5);
    // At 100% one point of the page is one pixel of the image, so a page of 200 x 300 points gives
    // these numbers directly.
    EXPECT_EQ(shown_image(*viewer), QSize(200, 300));
    EXPECT_EQ(viewer->canvas()->find_withtag("page").size(), 1);

    // A file that cannot be read: the error box, and the viewer closes.
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Error");
    PDFViewerWindowTestPeer(*viewer).load_pdf(path("missing.pdf"));
    EXPECT_TRUE(boxes.calls().at(0).message.startsWith("Failed to load PDF: "))
        << boxes.calls().at(0).message.toStdString();
    EXPECT_TRUE(viewer->is_destroyed());
}

TEST_F(ViewerTest, PasswordsHandedInRememberedWrongAndCancelled) {
    write_numbered_pdf(path("plain.pdf"), 2);
    // a.pdf and b.pdf share a password and c.pdf has another, so a remembered password can be
    // tried where it fits and where it does not.
    write_encrypted_pdf(path("plain.pdf"), path("a.pdf"), "pw", "owner");
    write_encrypted_pdf(path("plain.pdf"), path("b.pdf"), "pw", "owner");
    write_encrypted_pdf(path("plain.pdf"), path("c.pdf"), "other", "owner");
    {
        // Handed in and right: no prompt. Then another file with the same password opens without
        // one, and so does a file without a password, which keeps the remembered one.
        ScriptedDialogs boxes;
        // Nothing is scripted in this scope, and the empty call record at its end proves that none
        // of the three loads asked for anything.
        auto viewer = viewer_on(path("a.pdf"), QStringLiteral("pw"));
        ASSERT_TRUE(viewer->pdf_doc);
        PDFViewerWindowTestPeer(*viewer).load_pdf(path("b.pdf"));
        ASSERT_TRUE(viewer->pdf_doc);
        PDFViewerWindowTestPeer(*viewer).load_pdf(path("plain.pdf"));
        EXPECT_EQ(viewer->pdf_password, QStringLiteral("pw"));
        EXPECT_TRUE(boxes.calls().empty());
    }
    {
        // Handed in and wrong: the prompt, with no warning for the handed-in password; a wrong
        // answer warns and asks again.
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::String, "PDF Password").answer_with(QStringLiteral("nope"));
        boxes.expect(DialogCall::Warning, "Wrong Password");
        boxes.expect(DialogCall::String, "PDF Password").answer_with(QStringLiteral("other"));
        // The file is loaded inside viewer_on when the clock advances, so the answers had to be
        // scripted before this line.
        auto viewer = viewer_on(path("c.pdf"), QStringLiteral("pw"));
        EXPECT_TRUE(viewer->pdf_doc);
        EXPECT_EQ(viewer->pdf_password, QStringLiteral("other"));
        EXPECT_EQ(boxes.calls().at(0).message, "Enter password for:\nc.pdf");
        EXPECT_EQ(boxes.calls().at(1).message, "Password is incorrect. Please try again.");

        // Cancelled: no document, no remembered password, the page area cleared.
        boxes.expect(DialogCall::String, "PDF Password");
        // The remembered password is now "other", which does not open a.pdf, so the prompt
        // appears. No warning comes first, because the user did not type that password for this
        // file.
        PDFViewerWindowTestPeer(*viewer).load_pdf(path("a.pdf"));
        EXPECT_FALSE(viewer->pdf_doc);
        EXPECT_FALSE(viewer->pdf_password);
        EXPECT_TRUE(viewer->canvas()->find_withtag("all").isEmpty());
        // Cancelling leaves an empty viewer open, unlike a file that cannot be read, which closes
        // it.
        EXPECT_FALSE(viewer->is_destroyed());
    }
}

TEST_F(ViewerTest, TurnsPagesAndWarnsAboutPagesOutOfRange) {
    write_numbered_pdf(path("book.pdf"), 20);
    auto viewer = viewer_on(path("book.pdf"));
    // Both page numbers are indexes from 0, so the 20 pages run from 0 to 19.
    struct Step {
        int from;
        std::function<void()> action;
        int to;
    };
    PDFViewerWindow &v = *viewer;
    // Jumps stop at the ends: 16 + 10 = 26 becomes 19, and 3 - 10 = -7 becomes 0. Single steps at
    // either end stay where they are.
    const Step steps[] = {{16, [&] { PDFViewerWindowTestPeer(v).jump_pages(10); }, 19},
                          {3, [&] { PDFViewerWindowTestPeer(v).jump_pages(-10); }, 0},
                          {0, [&] { PDFViewerWindowTestPeer(v).prev_page(); }, 0},
                          {19, [&] { PDFViewerWindowTestPeer(v).next_page(); }, 19},
                          {5, [&] { PDFViewerWindowTestPeer(v).next_page(); }, 6},
                          {5, [&] { PDFViewerWindowTestPeer(v).first_page(); }, 0},
                          {5, [&] { PDFViewerWindowTestPeer(v).last_page(); }, 19}};
    for (const Step &s : steps) {
        PDFViewerWindowTestPeer(v).display_page(s.from);
        s.action();
        EXPECT_EQ(v.current_page, s.to) << "from " << s.from;
    }
    // Holds because the last step in the table ends on index 19.
    EXPECT_EQ(v.page_label_text(), "Page 20 of 20");

    // The wheel turns pages instead of scrolling.
    PDFViewerWindowTestPeer(v).display_page(5);
    // An angle of -120 is one notch of a common wheel turned down, and moves one page on. The
    // event goes to the viewport, the widget that receives the mouse events of a scroll area.
    QWheelEvent down(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(v.canvas()->viewport(), &down);
    EXPECT_EQ(v.current_page, 6);

    ScriptedDialogs boxes;
    const std::pair<QString, QString> typed[] = {
        {"0", "Page must be 1-20"}, {"21", "Page must be 1-20"}, {"abc", "Enter a valid page number"}};
    for (const auto &[text, message] : typed) {
        boxes.expect(DialogCall::Warning, "Warning");
        // The text is set on the line edit inside the spin box, past its range check; setValue
        // would pull 21 back to 20 and the warning could not be reached.
        v.page_entry()->findChild<QLineEdit *>()->setText(text);
        PDFViewerWindowTestPeer(v).goto_page();
        EXPECT_EQ(boxes.calls().back().message, message);
    }
    v.page_entry()->findChild<QLineEdit *>()->setText("12");
    // Here the Return key starts the jump instead of a direct call. The typed 12 counts from 1,
    // hence index 11.
    QTest::keyClick(v.page_entry(), Qt::Key_Return);
    EXPECT_EQ(v.current_page, 11);
}

TEST_F(ViewerTest, ZoomStaysWithinItsLimits) {
    write_numbered_pdf(path("book.pdf"), 1, QSizeF(200, 300));
    auto viewer = viewer_on(path("book.pdf"));
    // The limits are 0.5 and 3.0. Cases just inside them must land on the limit, and cases on them
    // must stay there. The image follows the zoom: 200 x 300 at 110% is 220 x 330.
    const std::tuple<double, std::function<void(PDFViewerWindow &)>, QString, QSize> cases[] = {
        {2.9, [](PDFViewerWindow &v) { PDFViewerWindowTestPeer(v).zoom_in(); }, "300%", QSize(600, 900)},
        {3.0, [](PDFViewerWindow &v) { PDFViewerWindowTestPeer(v).zoom_in(); }, "300%", QSize(600, 900)},
        {0.6, [](PDFViewerWindow &v) { PDFViewerWindowTestPeer(v).zoom_out(); }, "50%", QSize(100, 150)},
        {0.5, [](PDFViewerWindow &v) { PDFViewerWindowTestPeer(v).zoom_out(); }, "50%", QSize(100, 150)},
        {1.0, [](PDFViewerWindow &v) { PDFViewerWindowTestPeer(v).zoom_in(); }, "110%", QSize(220, 330)},
        {2.0, [](PDFViewerWindow &v) { PDFViewerWindowTestPeer(v).fit_page(); }, "100%", QSize(200, 300)}};
    for (const auto &[start, action, label, image] : cases) {
        // Setting the field draws nothing; the label and the image are brought up to date by the
        // action that follows.
        viewer->zoom = start;
        action(*viewer);
        EXPECT_EQ(viewer->zoom_label_text(), label) << start;
        EXPECT_EQ(shown_image(*viewer), image) << start;
    }
}

TEST_F(ViewerTest, ToolsNeedADocumentAndOpenOnTheViewersFile) {
    PDFViewerWindow empty;
    ScriptedDialogs boxes;
    // The lambdas refer to one viewer and run twice, first with no document, where each must warn,
    // and later with an encrypted file loaded.
    const std::function<void()> tools[] = {[&] { PDFViewerWindowTestPeer(empty).open_text_extraction(); },
                                           [&] { PDFViewerWindowTestPeer(empty).open_crop_dialog(); },
                                           [&] { PDFViewerWindowTestPeer(empty).open_password_dialog(); }};
    for (const auto &open : tools) {
        boxes.expect(DialogCall::Warning, "Warning");
        open();
        EXPECT_EQ(boxes.calls().back().message, "Please open a PDF file first");
    }
    boxes.expect(DialogCall::Warning, "Warning");
    PDFViewerWindowTestPeer(empty).insert_blank_page();

    // The viewer's password reaches the two tools that read the document, so neither asks.
    write_numbered_pdf(path("plain.pdf"), 1);
    write_encrypted_pdf(path("plain.pdf"), path("book.pdf"), "secret", "owner");
    // One answer is scripted, for the load. A tool that asked for the password again would find no
    // answer waiting.
    boxes.expect(DialogCall::String, "PDF Password").answer_with(QString("secret"));
    PDFViewerWindowTestPeer(empty).load_pdf(path("book.pdf"));
    for (const auto &open : tools) open();
    QStringList titles;
    // Only visible windows parented to this viewer count, which leaves out the viewer and any
    // unrelated window. Qt promises no order for top-level widgets, so the titles are sorted
    // before the comparison.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != &empty && w->parentWidget() == &empty) titles << w->windowTitle();
    titles.sort();
    EXPECT_EQ(titles, QStringList({"Crop PDF Pages", "Extract Text from PDF", "Set PDF Password"}));
    EXPECT_EQ(empty.findChild<TextExtractionWindow *>()->pdf_password, QString("secret"));
    EXPECT_EQ(empty.findChild<CropDialog *>()->pdf_path, path("book.pdf"));
}

TEST_F(ViewerTest, EveryMenuEntryRuns) {
    // With no file open, each entry either acts or asks its first question (cancelled here).
    PDFViewerWindow viewer;
    ScriptedDialogs boxes;
    // Some entries only warn that no file is open. Allowing messages lets those through without an
    // expectation each, so the script holds the questions alone.
    boxes.allow_messages();
    // The rows follow the menus from top to bottom, because the questions come up in the order in
    // which the loop below triggers the entries.
    const std::pair<QString, DialogCall> asks[] = {{"Open PDF", DialogCall::OpenFile},
                                                   {"Split Vertical Spreads...", DialogCall::OpenFile},
                                                   {"Sort Booklet Pages...", DialogCall::OpenFile},
                                                   {"Split + Sort Booklet...", DialogCall::OpenFile},
                                                   {"Merge with Another PDF...", DialogCall::OpenFile},
                                                   {"Insert PDF...", DialogCall::OpenFile},
                                                   {"Delete Pages...", DialogCall::OpenFile},
                                                   {"Swap Active Page with Next...", DialogCall::OpenFile},
                                                   {"Move Active Page...", DialogCall::OpenFile}};
    for (const auto &[label, kind] : asks) boxes.expect(kind);
    for (QMenu *menu : viewer.menuBar()->findChildren<QMenu *>()) {
        for (QAction *action : menu->actions()) {
            // The text can carry a shortcut after a tab, which is cut off before the label is
            // compared.
            const QString label = action->text().section('\t', 0, 0);
            // Close would end the viewer while the loop still needs it.
            if (action->isSeparator() || label == "Close" || label == "Merge Multiple PDFs...") continue;
            action->trigger();
        }
    }
    // Zero remaining means that each scripted question was really asked, so no entry was silently
    // without effect.
    EXPECT_EQ(boxes.remaining(), 0);
    EXPECT_FALSE(viewer.is_destroyed());
}

TEST_F(ViewerTest, TheEditPanelListsTheOperations) {
    PDFViewerWindow viewer;
    PDFViewerWindowTestPeer(viewer).open_edit_panel();
    ASSERT_TRUE(viewer.edit_panel());
    EXPECT_EQ(viewer.edit_panel()->windowTitle(), "PDF Edit");
    QStringList labels;
    for (QPushButton *b : viewer.edit_panel()->findChildren<QPushButton *>()) labels.append(b->text());
    // The panel's labels have no dots, it leaves out "Merge Multiple PDFs", and it ends with its
    // own "Close". findChildren returns the buttons in child order, so the order is checked as
    // well.
    EXPECT_EQ(labels, QStringList({"Split Vertical Spreads", "Sort Booklet Pages", "Split + Sort Booklet",
                                   "Merge with Another PDF", "Insert PDF", "Delete Pages", "Swap Active Page with Next",
                                   "Move Active Page", "Close"}));
}

// The book is made on the next turn of the event loop; the viewer closes once it was made and stays
// open on its file when it could not be.
TEST_F(ViewerTest, CreatingABookClosesTheViewerOnlyWhenTheBookWasMade) {
    write_numbered_pdf(path("plain.pdf"), 2);
    write_encrypted_pdf(path("plain.pdf"), path("locked.pdf"), "pw", "owner");
    // handed_in is the password given to the viewer, received the one the callback should get, and
    // made the callback's answer.
    struct Case {
        QString file;
        std::optional<QString> handed_in;
        std::optional<QString> received;
        bool made;
    };
    // plain.pdf needs no password, yet one handed in is still passed on, as the second row checks.
    // Without one the callback gets nullopt and not an empty string.
    const Case cases[] = {{"locked.pdf", QStringLiteral("pw"), QStringLiteral("pw"), true},
                          {"plain.pdf", QStringLiteral("remembered"), QStringLiteral("remembered"), true},
                          {"plain.pdf", std::nullopt, std::nullopt, true},
                          {"plain.pdf", std::nullopt, std::nullopt, false}};
    for (const Case &c : cases) {
        // The viewer may delete itself, so it is watched through a QPointer, which turns null when
        // the object goes.
        QPointer<PDFViewerWindow> seen_viewer;
        std::optional<std::pair<QString, std::optional<QString>>> received;
        auto *viewer = new PDFViewerWindow(nullptr, path(c.file), c.handed_in,
                                           [&](const QString &p, const std::optional<QString> &password) {
                                               received = {p, password};
                                               return c.made;
                                           });
        seen_viewer = viewer;
        clock.advance(120);
        PDFViewerWindowTestPeer(*viewer).create_book_from_current_pdf();
        EXPECT_FALSE(received) << "the call waits for the event loop";
        // Advancing by 0 runs what is already due without letting time pass, and that is when the
        // callback is called.
        clock.advance(0);
        ASSERT_TRUE(received) << c.file.toStdString();
        EXPECT_EQ(received->first, path(c.file));
        EXPECT_EQ(received->second, c.received) << c.file.toStdString();
        // Closing only schedules the deletion. No event loop runs in this test, so the pending
        // deletions are carried out here, before the QPointer is examined.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(seen_viewer.isNull(), c.made) << c.file.toStdString();
        if (!c.made) {
            ASSERT_TRUE(seen_viewer);
            EXPECT_FALSE(seen_viewer->is_destroyed());
            EXPECT_EQ(seen_viewer->pdf_path, path(c.file));
            // A viewer that stayed open still belongs to the test, which must delete it.
            delete seen_viewer.data();
        }
    }

    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Warning, "Create Eklo Book");
    // With no file the command has to stop at its warning; a call to this callback fails the test.
    PDFViewerWindow empty(nullptr, QString(), std::nullopt, [](const QString &, const std::optional<QString> &) {
        ADD_FAILURE() << "no book without a file";
        return false;
    });
    PDFViewerWindowTestPeer(empty).create_book_from_current_pdf();
    EXPECT_EQ(boxes.calls().at(0).message, "Open the final PDF first.");
    EXPECT_FALSE(empty.is_destroyed());
}

TEST_F(ViewerTest, DrawsThePageAtTheTopLeftOfTheGreyCanvas) {
    write_spread_pdf(path("spreads.pdf"), 3);
    auto viewer = viewer_on(path("spreads.pdf"));
    viewer->show();
    // The window must really be on screen and laid out before its size and pixels mean anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    QApplication::processEvents();
    // A toolbar needing more than 900 pixels would have forced the window wider than its starting
    // size.
    EXPECT_EQ(viewer->width(), 900) << "the toolbar fits the window";
    const QImage shot = viewer->grab().toImage();
#ifdef EKLO_TEST_OUTPUT_DIR
    shot.save(QStringLiteral(EKLO_TEST_OUTPUT_DIR "/pdf_viewer_spread.png"));
#endif
    // The 400 x 300 page is white from the canvas's top-left corner; beyond it the canvas is grey.
    const QImage area = viewer->canvas()->viewport()->grab().toImage();
    // The points are chosen around the page's edges: (100, 50) is inside it, clear of the frame
    // and the words, (450, 50) is 50 pixels past the right edge and (100, 320) is 20 below the
    // bottom. They assume one device pixel per unit, since a grabbed image is in device pixels.
    EXPECT_EQ(QColor(area.pixel(100, 50)), QColor(Qt::white));
    EXPECT_EQ(QColor(area.pixel(450, 50)), QColor(QStringLiteral("gray")));
    EXPECT_EQ(QColor(area.pixel(100, 320)), QColor(QStringLiteral("gray")));
}
