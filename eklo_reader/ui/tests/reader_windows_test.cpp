// The reader's windows on the sample bookshelf: the contents, a text window over its own source
// and settings, the PDF viewer following it, and closing in its order.
#include "eklo_reader/ui/main_window.h"

#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_reader/auth/auth_manager.h"
#include "eklo_reader/auth/connection_manager.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/core/reader_app.h"
#include "eklo_reader/core/session_manager.h"
#include "eklo_reader/core/tests/state_dir_fixture.h"
#include "eklo_reader/pdf/pdf_viewer.h"
#include "eklo_reader/ui/tests/guest_reader.h"
#include "eklo_reader/ui/tests/reader_window_test_peer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace eklo::reader;

namespace {

class ReaderWindowsTest : public test_support::StateDirTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StateDirTest::SetUp());
        shelf = state_path("sample.db");
        ASSERT_TRUE(QFile::copy(QStringLiteral(EKLO_SAMPLE_BOOKSHELF), shelf));
        pdf = QFileInfo(QStringLiteral(EKLO_SAMPLE_BOOKSHELF)).dir().filePath("first_steps_in_go.pdf");
        app = test_support::offline_reader_app(state_path("none.json"));
        main = test_support::open_guest_window(*app, shelf);
        reader = qobject_cast<MainReaderWindow *>(main.get());
        ASSERT_TRUE(reader && reader->book_id);
        reader->show();
    }
    void TearDown() override {
        main.reset();
        app.reset();
        StateDirTest::TearDown();
    }
    ReaderWindowTestPeer peer(ReaderWindowUI *w = nullptr) const { return ReaderWindowTestPeer(w ? w : reader); }

    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    QString shelf, pdf;
    std::unique_ptr<ReaderApp> app;
    std::unique_ptr<QWidget> main;
    MainReaderWindow *reader = nullptr;
};

} // namespace

TEST_F(ReaderWindowsTest, ContentsNestTheLevelsAndGoToAPage) {
    peer().show_contents();
    auto *window = peer().contents_window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), "Table of Contents");
    auto *tree = window->findChild<eklo::toolkit::TreeTable *>("contents_tree");
    ASSERT_TRUE(tree);
    QStringList top;
    for (const QString &iid : tree->children()) top << tree->text(iid);
    // "Two eyes" (level 3 right after a level 1) goes under that level 1, not to the top.
    EXPECT_EQ(top,
              (QStringList{"About this book", "Stones and liberties", "Ko", "Ladders", "Life and death", "What next"}));
    const QString stones = tree->children()[1];
    const QString liberties = tree->children(stones)[0];
    EXPECT_EQ(tree->text(liberties), "Liberties");
    ASSERT_EQ(tree->children(liberties).size(), 1);
    EXPECT_EQ(tree->text(tree->children(liberties)[0]), "Counting liberties");
    EXPECT_TRUE(tree->is_open(liberties));
    const QString life = tree->children()[4];
    // Two eyes, then Problems and Answers under Life and death, in page order.
    QStringList under_life;
    for (const QString &iid : tree->children(life)) under_life << tree->text(iid);
    EXPECT_EQ(under_life, (QStringList{"Two eyes", "Problems", "Answers"}));

    tree->selection_set({tree->children()[3]});
    window->findChild<QPushButton *>("contents_go")->click();
    EXPECT_EQ(reader->current_page, 8);
    QCoreApplication::processEvents();
    EXPECT_FALSE(peer().contents_window());
}

TEST_F(ReaderWindowsTest, ATextWindowReadsOnItsOwnAndThePdfFollowsIt) {
    peer().goto_page(3);
    ReaderWindowUI *text = peer().new_text_window();
    ASSERT_TRUE(text);
    EXPECT_EQ(reader->text_windows.size(), 1);
    EXPECT_EQ(text->reader_owner, reader);
    EXPECT_EQ(text->book_id, reader->book_id);
    EXPECT_EQ(text->current_page, 3);
    EXPECT_NE(text->db_manager.get(), reader->db_manager.get());
    EXPECT_EQ(text->pos(), reader->pos() + QPoint(35, 35));
    // A second one opened from the text window belongs to the main window too.
    ReaderWindowUI *second = peer(text).new_text_window();
    EXPECT_EQ(second->reader_owner, reader);
    EXPECT_EQ(reader->text_windows.size(), 2);

    // Its settings stay in the window.
    text->config().set("reader.font_family", "Private Sans");
    text->config().save();
    EXPECT_NE(app->config->get("reader.font_family").toString(), "Private Sans");
    EXPECT_FALSE(ConfigManager(app->config->config_path()).get("reader.font_family").toString() == "Private Sans");
    // Bookmarks are the exception: shared, and in the session file at once.
    text->session().add_bookmark(*text->book_id, 3, "Liberties");
    EXPECT_EQ(SessionManager(app->session->session_path()).get_bookmarks(*text->book_id).size(), 1);
    EXPECT_EQ(reader->session().get_bookmarks().size(), 1);
    EXPECT_EQ(second->session().get_bookmarks().size(), 1);

    // The PDF viewer opened from the text window follows its pages while syncing is on.
    auto *viewer = new PDFViewerWindow(peer(text).pdf_viewer_opener(), pdf, "First Steps");
    ASSERT_TRUE(viewer->doc);
    peer().shared_pdf_viewer() = viewer;
    text->pdf_viewer = viewer;
    viewer->show();
    clock.advance(150);
    text->sync_pdf_text.set(true);
    peer(text).next_page();
    EXPECT_EQ(text->current_page, 4);
    EXPECT_EQ(viewer->current_page, 3);
    peer(text).goto_page(7);
    EXPECT_EQ(viewer->current_page, 6);
    text->sync_pdf_text.set(false);
    peer(text).prev_page();
    EXPECT_EQ(viewer->current_page, 6);
    EXPECT_EQ(reader->current_page, 3); // the main window kept its page

    // Closing the main window closes the others first and keeps the reading position.
    app->session->set_pdf_open(true);
    reader->connection_manager = std::make_unique<ConnectionManager>(QStringLiteral("https://127.0.0.1:9"));
    const QPointer<ReaderWindowUI> text_alive(text);
    peer().on_close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(reader->text_windows.isEmpty());
    EXPECT_FALSE(peer().shared_pdf_viewer());
    EXPECT_FALSE(text_alive);
    EXPECT_FALSE(reader->connection_manager);  // disconnected and dropped
    EXPECT_TRUE(app->session->was_pdf_open()); // reopened at the next start
    const auto [db, book] = app->session->get_current_book();
    EXPECT_EQ(db, shelf);
    EXPECT_EQ(book, reader->book_id);
    EXPECT_EQ(app->session->get_current_page(), 3);
}

TEST_F(ReaderWindowsTest, NoBookNoTextWindow) {
    peer().close_database();
    boxes.expect(eklo::toolkit::testing::DialogCall::Info, "New Text Window");
    EXPECT_EQ(peer().new_text_window(), nullptr);
    boxes.expect(eklo::toolkit::testing::DialogCall::Info, "Table of Contents");
    peer().show_contents();
}
