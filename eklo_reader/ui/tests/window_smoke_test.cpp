// Every window of the reader, opened the way the reader opens it on the sample bookshelf, shown
// offscreen and closed (see "Window smoke tests" in the toolkit's README). A window added to the
// reader adds its opener here.
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/cpu_load.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_frame.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"
#include "eklo_reader/auth/login_dialog.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/core/reader_app.h"
#include "eklo_reader/core/tests/state_dir_fixture.h"
#include "eklo_reader/diagrams/lightweight_viewer.h"
#include "eklo_reader/pdf/pdf_viewer.h"
#include "eklo_reader/problems/catalog.h"
#include "eklo_reader/ui/main_window.h"
#include "eklo_reader/ui/tests/guest_reader.h"
#include "eklo_reader/ui/tests/reader_window_test_peer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <gtest/gtest.h>

using namespace eklo::reader;
using eklo::toolkit::WindowOpeners;

namespace {

const QString SAMPLE_DIR = QFileInfo(QStringLiteral(EKLO_SAMPLE_BOOKSHELF)).absolutePath();
// eklo_reader/, from this file's place in eklo_reader/ui/tests/; asked once the application is there,
// which finds the build folder from the program's place whatever the working folder.
QString reader_folder() { return eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral("../..")); }

class ReaderWindowSmokeTest : public test_support::StateDirTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StateDirTest::SetUp());
        clear_book_problems_cache();
        shelf = state_path("sample.db");
        ASSERT_TRUE(QFile::copy(QStringLiteral(EKLO_SAMPLE_BOOKSHELF), shelf));
        for (const char *name : {"first_steps_in_go.pdf", "go_proverbs.pdf"})
            ASSERT_TRUE(QFile::copy(QDir(SAMPLE_DIR).filePath(name), state_path(name)));
        app = test_support::offline_reader_app(state_path("none.json"));
        app->config->set("reader.auto_open_first_diagram", false);
    }
    void TearDown() override {
        close_reader();
        app.reset();
        StateDirTest::TearDown();
    }
    // The main window on the sample book, left to the smoke test to show and close.
    void open_reader() {
        close_reader();
        main = test_support::open_guest_window(*app, shelf);
        alive = main.get();
        reader = qobject_cast<MainReaderWindow *>(main.get());
        ASSERT_TRUE(reader && reader->book_id);
        reader->show();
    }
    // A main window closed by the smoke test has deleted itself.
    void close_reader() {
        if (!alive) (void)main.release();
        main.reset();
    }
    ReaderWindowTestPeer peer() const { return ReaderWindowTestPeer(reader); }
    // The first diagram of a page that is not a problem (the problems start on page 10).
    void open_diagram_on_page(int page) {
        peer().goto_page(page);
        ASSERT_FALSE(peer().diagram_items().isEmpty());
        peer().open_diagram_window(peer().diagram_items()[0]);
    }

    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    QString shelf;
    std::unique_ptr<ReaderApp> app;
    std::unique_ptr<QWidget> main;
    QPointer<QWidget> alive;
    MainReaderWindow *reader = nullptr;
};

} // namespace

TEST_F(ReaderWindowSmokeTest, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    WindowOpeners openers;
    openers.add("MainReaderWindow", [&] { open_reader(); });
    // The main window stays open for the others; the smoke test has closed the first one.
    openers.exempt("ReaderWindowUI", "the base of the main and the text windows, each opened here");
    openers.add("TextReaderWindow", [&] {
        open_reader();
        peer().new_text_window();
    });
    openers.add("LightweightDiagramViewerWindow", [&] { open_diagram_on_page(3); });
    openers.add("ProblemSolverWindow", [&] {
        peer().goto_page(10);
        peer().solve_problems();
    });
    openers.add("ProblemSettingsDialog", [&] { peer().problem_settings(); });
    openers.add_at_given_size("PDFViewerWindow",
                              "opens at the 700 x 900 of its description; its toolbar needs more width", [&] {
                                  peer().open_pdf();
                                  clock.advance(450);
                              });
    openers.add("PhotoWindow", [&] {
        peer().open_pdf();
        peer().open_photo_window({20, 40, 220, 240, "A photo"});
        clock.advance(120);
    });
    openers.add("LoginDialog", [&] {
        LoginDialog dialog(reader, app->auth.get(), app->users_repo.get());
        dialog.wait();
    });
    openers.exempt("MyLoansDialog", "lists the loans of an account signed in on the central server; its test "
                                    "opens it against the test server");
    // Cancelling the book choice closes the bookshelf: last.
    openers.add("BookSelectionDialog", [&] { peer().change_book(); });

    eklo::toolkit::testing::smoke_test_windows(openers);
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {reader_folder()}), QStringList());
}

// A book opened for the first time (no stored places): its diagram window and its PDF go beside
// the main window instead of over it at the screen's corner, and stay on the screen.
TEST_F(ReaderWindowSmokeTest, TheDiagramAndPdfWindowsOfANewBookOpenBesideTheMainWindow) {
    const eklo::toolkit::testing::CpuLoad busy;
    open_reader();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect text = eklo::toolkit::testing::settled_frame_geometry(reader);
    open_diagram_on_page(3);
    QWidget *diagram_window = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (dynamic_cast<LightweightDiagramViewerWindow *>(w) && w->isVisible()) diagram_window = w;
    ASSERT_TRUE(diagram_window);
    const QRect board = eklo::toolkit::testing::settled_frame_geometry(diagram_window);
    EXPECT_FALSE(board.intersects(text)) << board.x() << "," << board.y() << " " << board.width() << "x"
                                         << board.height() << " beside " << text.x() << "," << text.y() << " "
                                         << text.width() << "x" << text.height();
    EXPECT_TRUE(screen.contains(board)) << board.x() << "," << board.y() << " " << board.width() << "x"
                                        << board.height();
    peer().open_pdf();
    clock.advance(450);
    QWidget *pdf = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (dynamic_cast<PDFViewerWindow *>(w) && w->isVisible()) pdf = w;
    ASSERT_TRUE(pdf);
    const QRect page = eklo::toolkit::testing::settled_frame_geometry(pdf);
    // Too wide to stand beside it on this screen: against the screen's right edge, over as little
    // of the main window as it must.
    EXPECT_EQ(page.right(), screen.right()) << page.x() << "," << page.y() << " beside " << text.right();
    EXPECT_GT(page.left(), text.left() + text.width() / 2);
}
