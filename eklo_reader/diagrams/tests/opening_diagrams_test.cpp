// The reader window opens the page's diagrams in the diagram window (sample bookshelf, offscreen).
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/tagged_text.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/ui.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/core/reader_app.h"
#include "eklo_reader/core/tests/state_dir_fixture.h"
#include "eklo_reader/diagrams/lightweight_viewer.h"
#include "eklo_reader/diagrams/tests/diagram_viewer_test_peer.h"
#include "eklo_reader/ui/main_window.h"
#include "eklo_reader/ui/tests/guest_reader.h"
#include "eklo_reader/ui/tests/reader_window_test_peer.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace eklo::reader;
using eklo::toolkit::testing::DialogCall;

namespace {

class OpeningDiagramsTest : public test_support::StateDirTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StateDirTest::SetUp());
        ASSERT_TRUE(QFileInfo::exists(QStringLiteral(EKLO_SAMPLE_BOOKSHELF)));
        app = test_support::offline_reader_app(state_path(QStringLiteral("none.json")));
        app->config->set(QStringLiteral("reader.auto_open_first_diagram"), false);
        main = test_support::open_guest_window(*app, QStringLiteral(EKLO_SAMPLE_BOOKSHELF));
        reader = qobject_cast<MainReaderWindow *>(main.get());
        ASSERT_TRUE(reader && reader->book_id);
        reader->show();
    }
    void TearDown() override {
        main.reset();
        app.reset();
        StateDirTest::TearDown();
    }

    void click_diagram_token(int number) {
        const QString stem = QStringLiteral("diagram_inline_%1_").arg(number);
        QString tag;
        for (const QString &t : reader->text_widget->tag_names())
            if (t.startsWith(stem)) tag = t;
        ASSERT_FALSE(tag.isEmpty()) << stem.toStdString();
        const auto ranges = reader->text_widget->tag_ranges(tag);
        reader->text_widget->simulate_tag_event(ranges.first().first.to_string(), eklo::toolkit::TagEvent::Click);
        QCoreApplication::processEvents();
    }

    ReaderWindowTestPeer peer() const { return ReaderWindowTestPeer(reader); }

    LightweightDiagramViewerWindow *viewer() const {
        return qobject_cast<LightweightDiagramViewerWindow *>(reader->diagram_viewer.data());
    }

    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    std::unique_ptr<ReaderApp> app;
    std::unique_ptr<QWidget> main;
    MainReaderWindow *reader = nullptr;
};

} // namespace

TEST_F(OpeningDiagramsTest, TokenOpensTheWindowOnTheLinksFrameAndRange) {
    peer().goto_page(10);
    ASSERT_GE(peer().diagram_items().size(), 2);
    // A problem's position opens the solver; the diagram window shows it on request.
    click_diagram_token(2);
    EXPECT_EQ(reader->diagram_combo->currentIndex(), 1);
    ASSERT_TRUE(peer().controller().solver);
    EXPECT_EQ(viewer(), nullptr);
    delete peer().controller().solver.data();
    app->config->set(QStringLiteral("problems.hide_answers"), false);
    peer().open_diagram_window(peer().diagram_items()[1]);
    LightweightDiagramViewerWindow *w = viewer();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(peer().lightweight_diagram_viewer(), w);
    EXPECT_EQ(w->dia_id, peer().diagram_items()[1].dia_id);
    EXPECT_EQ(w->n_var, 0);
    // The link's range: columns 1 to 6, rows 5 to 9 of the 9x9 board, so the top-left corner.
    EXPECT_EQ(std::tuple(w->start_x, w->start_y, w->visible_w, w->visible_h), std::tuple(1, 1, 6, 5));
    ASSERT_TRUE(DiagramViewerTestPeer::frame_states(*w).has_value());
    EXPECT_EQ(DiagramViewerTestPeer::frame_states(*w)->size(), 1u);
    EXPECT_EQ(w->canvas->find_withtag("stone").size(), 12u);
    EXPECT_EQ(reader->status_var.get(), QStringLiteral("Diagram: ") + peer().diagram_items()[1].display_label());

    // The window is reused: the next page's answer reloads it on variant 1.
    peer().goto_page(11);
    click_diagram_token(1);
    EXPECT_EQ(viewer(), w);
    EXPECT_EQ(w->n_var, 1);
    EXPECT_EQ(w->dia_id, peer().diagram_items()[0].dia_id);
    EXPECT_EQ(std::tuple(w->start_x, w->start_y, w->visible_w, w->visible_h), std::tuple(1, 5, 6, 5));

    // Previous and next walk through the book's diagrams, across pages.
    DiagramViewerTestPeer::navigate_diagram(*w, 1);
    EXPECT_EQ(reader->current_page, 11);
    EXPECT_EQ(w->dia_id, peer().diagram_items()[1].dia_id);
    peer().open_diagram_window(peer().diagram_items().last());
    int rings = 0;
    eklo::toolkit::set_bell_handler([&] { ++rings; });
    DiagramViewerTestPeer::navigate_diagram(*w, 1);
    EXPECT_EQ(reader->status_var.get(), "This is the last diagram in the available book");
    EXPECT_EQ(rings, 1);
    eklo::toolkit::set_bell_handler({});
    peer().open_diagram_window(peer().diagram_items().first());
    DiagramViewerTestPeer::navigate_diagram(*w, -1);
    EXPECT_EQ(reader->current_page, 10);
    // That is a problem's position: it opens in the solver, the diagram window stays as it was.
    ASSERT_TRUE(peer().controller().solver);
    EXPECT_EQ(peer().controller().solver->problem.diagram_id, peer().diagram_items().last().dia_id);
    EXPECT_EQ(w->n_var, 1);

    // With reuse off every opening makes a window of its own.
    app->config->set(QStringLiteral("diagram_viewer.reuse_window"), false);
    peer().open_diagram_window(peer().diagram_items()[0]);
    EXPECT_NE(viewer(), w);
    EXPECT_EQ(viewer()->dia_id, peer().diagram_items()[0].dia_id);
}

TEST_F(OpeningDiagramsTest, EverySampleDiagramOpensAndADamagedOneShowsItsMessage) {
    for (int page = 1; page <= reader->total_pages; ++page) {
        peer().goto_page(page);
        for (qsizetype k = 0; k < peer().diagram_items().size(); ++k) {
            peer().open_diagram_window(peer().diagram_items()[k]);
            ASSERT_NE(viewer(), nullptr) << page;
            EXPECT_EQ(viewer()->dia_id, peer().diagram_items()[k].dia_id);
            EXPECT_FALSE(viewer()->canvas->find_withtag("stone").isEmpty());
        }
    }
    // A link to a frame the tree does not hold: the window's message, and no crash. Page 5's
    // diagram is no problem, so the link goes straight to the diagram window.
    boxes.expect(DialogCall::Error, QStringLiteral("Error"));
    peer().goto_page(5);
    peer().open_diagram(PageDiagram{peer().diagram_items()[0].dia_id, 7, std::nullopt});
    EXPECT_EQ(reader->status_var.get(), "Error opening diagram");
    ASSERT_FALSE(boxes.calls().empty());
    EXPECT_EQ(boxes.calls().back().message,
              QStringLiteral("Failed to open diagram:\nDisplay frame 7 not found in SGF"));
}

TEST_F(OpeningDiagramsTest, ScreenshotOfTheDiagramWindow) {
    peer().goto_page(8);
    ASSERT_FALSE(peer().diagram_items().isEmpty());
    // The ladder's last frame: 23 moves, the captured stones still on the diagram with their numbers.
    LightweightDiagramViewerWindow window(reader, peer().diagram_viewer_source(), peer().diagram_items()[0].dia_id, 2,
                                          QStringLiteral("Ladder, frame 2"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.current_move, 23);
    const QString out = QDir(QStringLiteral(EKLO_TEST_OUTPUT_DIR))
                            .filePath(QStringLiteral("diagram_window_sample.png"));
    ASSERT_TRUE(window.grab().save(out));
    DiagramViewerTestPeer::on_close(window);
}
