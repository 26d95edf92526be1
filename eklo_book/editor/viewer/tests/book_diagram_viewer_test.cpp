/*
 * Checks that a viewer opens a problem editor window through a replaceable maker, puts it in view
 * mode, loads a given SGF and later empties its menu bar. The tests before the last install a
 * maker of their own, usually one that records what the viewer asks for in order; the last hosts
 * the real editor. The maker is a shared static, so each replacement is scoped and put back.
 * Delayed steps run on a virtual clock and happen only when a test advances it.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/viewer/book_diagram_viewer.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/input_problems/problem_editor.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QApplication>
#include <QMenuBar>
#include <gtest/gtest.h>

namespace eklo::book {
namespace {

using toolkit::testing::DialogCall;
using toolkit::testing::ScriptedDialogs;

// A problem editor window that records what the viewer asks of it: a menu bar with the editor's
// menus and a board canvas inside a pane.
struct RecordingEditor {
    // Requests in the order they arrive, with their arguments appended, so a single list
    // comparison checks both content and order.
    QStringList calls;
    // Turns null by itself when Qt deletes the window; this struct does not own it.
    QPointer<toolkit::TopWindow> window;
    // The two offers flags are read while the maker runs, so set them before constructing the
    // viewer. The two fails flags are read later, when the viewer makes the call.
    bool offers_content_import = true;
    bool offers_full_import = true;
    bool import_fails = false;
    bool mode_fails = false;
    qint64 book_id = 0, dia_id = 0;
    int n_var = -1;
    QWidget *parent = nullptr;

    // The returned function and the callbacks it hands out capture this struct by pointer, so the
    // recorder must outlive both the installed maker and the viewer.
    BookDiagramViewer::ProblemWindowMaker maker() {
        return [this](QWidget *p, qint64 book, qint64 dia, int variant) {
            parent = p;
            book_id = book;
            dia_id = dia;
            n_var = variant;
            auto *w = new toolkit::TopWindow(p);
            // Six menus, the number the tests count before the viewer clears the bar.
            for (const char *menu : {"File", "Edit", "Settings", "Tools", "Navigation", "Engine"})
                w->menuBar()->addMenu(QString::fromLatin1(menu));
            auto *pane = new QWidget(w);
            auto *canvas = new toolkit::TagCanvas(pane);
            canvas->resize(480, 480);
            w->setCentralWidget(pane);
            w->show();
            window = w;
            ViewedProblemWindow face;
            face.window = w;
            face.set_mode = [this](const QString &mode) {
                calls << "set_mode " + mode;
                // The request is recorded before the throw, so a refused mode still shows up in
                // the list.
                if (mode_fails) throw core::RuntimeError("no such mode here");
            };
            // With the flag off the member stays unset, which is how an editor without this import
            // looks to the viewer.
            if (offers_content_import)
                face.import_sgf_content = [this](const QString &sgf) {
                    calls << "import_sgf_content " + sgf;
                    if (import_fails) throw core::ValueError("bad SGF");
                };
            if (offers_full_import)
                face.import_sgf_full = [this](const QString &sgf) { calls << "import_sgf_full " + sgf; };
            face.navigate_to_variant = [this](int v) { calls << QStringLiteral("navigate_to_variant %1").arg(v); };
            return face;
        };
    }
};

// Swaps the shared maker for the life of the object. Without the restore in the destructor a later
// test would open its windows through a lambda whose recorder is gone.
struct InstalledMaker {
    explicit InstalledMaker(BookDiagramViewer::ProblemWindowMaker maker)
        : saved(BookDiagramViewer::problem_window_maker()) {
        // The initialiser has already copied the previous maker, so overwriting the static here
        // loses nothing.
        BookDiagramViewer::problem_window_maker() = std::move(maker);
    }
    ~InstalledMaker() { BookDiagramViewer::problem_window_maker() = saved; }
    BookDiagramViewer::ProblemWindowMaker saved;
};

// A 19x19 root with a black stone on dd and two variations, pp and qq, so that variations 1 and 2
// both exist.
const QString SGF = QStringLiteral("(;GM[1]FF[4]SZ[19]AB[dd](;B[pp])(;B[qq]))");

TEST(BookDiagramViewer, OpensTheEditorForViewingAndLoadsTheGivenSgf) {
    struct Case {
        const char *name;
        int n_var;
        std::optional<QString> sgf;
        std::optional<QString> name_given;
        QString title;
        QStringList calls;
    };
    // Read together, the cases show that the move to a variation needs both a nonzero variation
    // and an SGF: variation 2 without an SGF records only the mode call. The last case passes an
    // empty name, which must give the same title as no name at all.
    const std::vector<Case> cases{
        {"main line, no SGF", 0, std::nullopt, std::nullopt, "Book Diagram Viewer - Diagram 7", {"set_mode view"}},
        {"variation, no SGF", 2, std::nullopt, QString("Task 12"), "Book Diagram Viewer - Task 12", {"set_mode view"}},
        {"main line with SGF",
         0,
         SGF,
         std::nullopt,
         "Book Diagram Viewer - Diagram 7",
         {"set_mode view", "import_sgf_content " + SGF}},
        {"variation with SGF",
         2,
         SGF,
         QString(),
         "Book Diagram Viewer - Diagram 7",
         {"set_mode view", "import_sgf_content " + SGF, "navigate_to_variant 2"}},
    };
    for (const Case &c : cases) {
        // Created first, so it is in place before the viewer schedules anything and, as locals go
        // in reverse order, is destroyed after the viewer.
        toolkit::VirtualScheduler clock;
        QWidget parent;
        RecordingEditor editor;
        InstalledMaker installed(editor.maker());
        auto viewer = create_book_diagram_viewer(&parent, 3, 7, c.n_var, c.sgf, c.name_given);
        ASSERT_TRUE(viewer->problems_window()) << c.name;
        EXPECT_EQ(editor.parent, &parent);
        EXPECT_EQ(editor.book_id, 3);
        EXPECT_EQ(editor.dia_id, 7);
        EXPECT_EQ(editor.n_var, c.n_var);
        toolkit::TopWindow *window = viewer->problems_window();
        EXPECT_EQ(window->windowTitle(), c.title) << c.name;
        EXPECT_EQ(window->geometry_string(), QStringLiteral("900x700+50+50")) << c.name;
        EXPECT_EQ(editor.calls, c.calls) << c.name;

        EXPECT_EQ(window->menuBar()->actions().size(), 6);
        // Pins the delay from both sides: at 99 ms the six menus are still there, and one more
        // millisecond reaches 100 and empties the bar.
        clock.advance(99);
        EXPECT_EQ(window->menuBar()->actions().size(), 6) << c.name;
        clock.advance(1);
        EXPECT_TRUE(window->menuBar()->actions().isEmpty()) << c.name;

        // The window is still read through a raw pointer after the close, so closing has to mark
        // it destroyed without deleting the object on the spot.
        viewer->show();
        viewer->close();
        EXPECT_TRUE(window->is_destroyed());
        viewer->close(); // a second close finds nothing to destroy
    }
}

TEST(BookDiagramViewer, FallsBackToTheFullImportAndSkipsWithoutAnyImport) {
    toolkit::VirtualScheduler clock;
    RecordingEditor editor;
    // Must come before the viewer is built, because the maker checks the flag when it fills in the
    // callbacks.
    editor.offers_content_import = false;
    {
        // The block ends the first viewer and restores the shared maker before the second half
        // installs its own.
        InstalledMaker installed(editor.maker());
        BookDiagramViewer viewer(nullptr, 1, 5, 1, SGF);
        EXPECT_EQ(editor.calls, (QStringList{"set_mode view", "import_sgf_full " + SGF, "navigate_to_variant 1"}));
        viewer.close();
    }
    // The recorder serves both halves, so the old calls are dropped. The content import is still
    // switched off from above, which leaves the second editor with no import at all.
    editor.calls.clear();
    editor.offers_full_import = false;
    InstalledMaker installed(editor.maker());
    BookDiagramViewer viewer(nullptr, 1, 5, 1, SGF);
    EXPECT_EQ(editor.calls, QStringList{"set_mode view"}); // no import, so no move to the variation
    viewer.close();
}

TEST(BookDiagramViewer, NoFailureEscapesTheConstructor) {
    toolkit::VirtualScheduler clock;
    {
        // The script has to be ready before the constructor runs, since the box is shown from
        // inside it.
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Error, "Error");
        // An empty maker takes the place of a problem editor that is not installed.
        InstalledMaker installed(BookDiagramViewer::ProblemWindowMaker{});
        BookDiagramViewer viewer(nullptr, 1, 5, 0, SGF);
        EXPECT_FALSE(viewer.problems_window());
        EXPECT_EQ(boxes.calls().back().message,
                  QStringLiteral("Input Problems module is not available.\nRequired modules may not be installed."));
        viewer.show(); // an empty viewer: nothing to raise or close
        viewer.close();
    }
    {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Error, "Error");
        // The exception leaves the maker before any window exists; the viewer must catch it and
        // put its text at the end of the message.
        InstalledMaker installed([](QWidget *, qint64, qint64, int) -> ViewedProblemWindow {
            throw core::RuntimeError("books database is locked");
        });
        BookDiagramViewer viewer(nullptr, 1, 5, 0);
        EXPECT_FALSE(viewer.problems_window());
        EXPECT_EQ(boxes.calls().back().message,
                  QStringLiteral("Failed to create diagram viewer: books database is locked"));
    }
    {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Warning, "Warning");
        RecordingEditor editor;
        // The import callback throws after recording its call. Unlike a failing maker this gives
        // only a warning, and the window stays open with its title set and its menus removed on
        // time.
        editor.import_fails = true;
        editor.mode_fails = true; // ignored: the window still opens and configures
        InstalledMaker installed(editor.maker());
        BookDiagramViewer viewer(nullptr, 1, 5, 2, SGF);
        ASSERT_TRUE(viewer.problems_window());
        EXPECT_EQ(boxes.calls().back().message, QStringLiteral("Diagram opened but SGF loading failed: bad SGF"));
        EXPECT_EQ(viewer.problems_window()->windowTitle(), QStringLiteral("Book Diagram Viewer - Diagram 5"));
        // The variation belongs to the SGF that did not load, so the move to it is skipped as
        // well.
        EXPECT_FALSE(editor.calls.contains("navigate_to_variant 2"));
        clock.advance(100);
        EXPECT_TRUE(viewer.problems_window()->menuBar()->actions().isEmpty());
        viewer.close();
    }
}

TEST(BookDiagramViewer, AWindowClosedByTheUserLeavesTheDelayedStepsHarmless) {
    toolkit::VirtualScheduler clock;
    RecordingEditor editor;
    InstalledMaker installed(editor.maker());
    BookDiagramViewer viewer(nullptr, 1, 5, 0);
    // Closes the window directly, not through the viewer, while the 100 ms step is still waiting
    // on the clock.
    viewer.problems_window()->close();
    clock.advance(200);
    // No event loop is running to carry out deferred deletion, so the events are sent by hand;
    // only then can the viewer's pointer be expected to read null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(viewer.problems_window());
    viewer.show();
    viewer.close();
}

} // namespace
} // namespace eklo::book

namespace eklo::book {
namespace {

// The program's own problem editor window, with its settings in a temporary data folder; the
// books database load half a second after opening is never reached on the virtual clock.
TEST(BookDiagramViewer, HostsTheRealProblemEditorInViewModeWithoutMenus) {
    testing::TemporaryDataHome home;
    toolkit::VirtualScheduler clock;
    QWidget parent;
    auto viewer = create_book_diagram_viewer(&parent, 3, 7, 2, SGF);
    // No maker is installed here, so the cast also shows that the earlier tests left the default
    // one in place and that it builds the real editor.
    auto *window = dynamic_cast<problems::input::VedavAdaredidWindow *>(viewer->problems_window());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Book Diagram Viewer - Diagram 7"));
    EXPECT_EQ(window->editor().mode, QStringLiteral("view"));
    ASSERT_TRUE(window->editor().current_node);
    // The bar must hold something first, or finding it empty at 100 ms would prove nothing.
    EXPECT_FALSE(window->menuBar()->actions().isEmpty());
    clock.advance(100);
    EXPECT_TRUE(window->menuBar()->actions().isEmpty());
    viewer->close();
    EXPECT_TRUE(window->is_destroyed());
}

} // namespace
} // namespace eklo::book
