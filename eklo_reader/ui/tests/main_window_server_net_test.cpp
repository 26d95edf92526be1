// The reader window's road to the central server, against the server stand-in on a local port.
#include "apps/eklo_server/testing/test_server.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/tagged_text.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_reader/auth/auth_manager.h"
#include "eklo_reader/auth/flask_users_repository.h"
#include "eklo_reader/auth/server_auth_client.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/core/reader_app.h"
#include "eklo_reader/core/session_manager.h"
#include "eklo_reader/core/tests/state_dir_fixture.h"
#include "eklo_reader/ui/book_selection_dialog.h"
#include "eklo_reader/ui/main_window.h"
#include "eklo_reader/ui/tests/reader_window_test_peer.h"
#include "eklo_reader/ui/tests/test_bookshelf.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

using namespace eklo::reader;
namespace server = eklo::server::testing;

namespace {

class ReaderServerWindowTest : public test_support::StateDirTest {
protected:
    void SetUp() override {
        StateDirTest::SetUp();
        server::TestServerOptions so;
        so.bookshelf_path = test_support::write_test_bookshelf(state_path(QStringLiteral("server.db")));
        srv = std::make_unique<server::TestServer>(so);
        srv->add_user(QStringLiteral("anna"), QStringLiteral("secret-pass"), {1});
        ReaderAppOptions options;
        options.shipped_config_path = state_path(QStringLiteral("none.json"));
        options.server_url = srv->base_url();
        options.ca_file = srv->ca_cert_path();
        app = std::make_unique<ReaderApp>(options);
        window = std::make_unique<MainReaderWindow>(*app);
    }

    void TearDown() override {
        window.reset();
        app.reset();
        srv.reset();
        StateDirTest::TearDown();
    }

    eklo::toolkit::testing::ScriptedDialogs boxes;
    std::unique_ptr<server::TestServer> srv;
    std::unique_ptr<ReaderApp> app;
    std::unique_ptr<MainReaderWindow> window;

    ReaderWindowTestPeer peer() const { return ReaderWindowTestPeer(window.get()); }
};

} // namespace

// A signed-in account opens the server's books: only those it may read are offered, and the
// choice is kept as the server's book in the session.
TEST_F(ReaderServerWindowTest, SignedInAccountOpensAServerBook) {
    app->auth->login(QStringLiteral("anna"), QStringLiteral("secret-pass"));
    int offered = -1;
    QTimer::singleShot(0, [&offered] {
        auto *dialog = qobject_cast<BookSelectionDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog) << "no book selection dialog is open";
        offered = int(dialog->book_list()->children().size());
        dialog->choose_selected();
    });
    peer().connect_to_remote_database(false);

    EXPECT_EQ(offered, 1);
    EXPECT_EQ(window->status_var.get(), QStringLiteral("Server: anna"));
    EXPECT_EQ(window->book_id, 1);
    EXPECT_EQ(window->current_page, 1);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Eklo Vuvaro - Tesuji Lessons - A. Teacher"));
    EXPECT_TRUE(window->text_widget->get(QStringLiteral("1.0"), QStringLiteral("end-1c"))
                    .startsWith(QStringLiteral("The cut\n")));
    EXPECT_EQ(app->config->get(QStringLiteral("data_source")).toString(), QStringLiteral("postgresql"));
    EXPECT_EQ(app->config->get(QStringLiteral("database.type")).toString(), QStringLiteral("postgresql"));
    EXPECT_TRUE(app->config->get(QStringLiteral("database.use_remote")).toBool());
    const auto [source, book] = app->session->get_current_book();
    EXPECT_EQ(source, QStringLiteral("postgresql"));
    EXPECT_EQ(book, 1);

    // The saved session reopens the same book and page without the dialog.
    app->session->set_current_page(2);
    peer().connect_to_remote_database(true);
    EXPECT_EQ(window->book_id, 1);
    EXPECT_EQ(window->current_page, 2);
    EXPECT_EQ(window->status_var.get(), QStringLiteral("Server: anna"));
}

// A saved token that the server no longer accepts leads to one more sign-in before the source is
// made; a sign-in given up ends with "Login Required" and no source.
TEST_F(ReaderServerWindowTest, RejectedTokenAsksForOneMoreSignIn) {
    app->auth->login(QStringLiteral("anna"), QStringLiteral("secret-pass"));
    ServerAuthClient &client = *app->users_repo->client;
    client._token_cache.insert(QStringLiteral("token"), QStringLiteral("no-longer-valid"));
    client.api.token = QStringLiteral("no-longer-valid");
    int prompts = 0;
    bool give_up = false;
    app->sign_in = [&](QWidget *, ReaderApp &a) {
        ++prompts;
        if (give_up) return false;
        a.auth->login(QStringLiteral("anna"), QStringLiteral("secret-pass"));
        return true;
    };
    QTimer::singleShot(0, [] {
        if (auto *dialog = qobject_cast<BookSelectionDialog *>(QApplication::activeModalWidget()))
            dialog->choose_selected();
    });
    peer().connect_to_remote_database(false);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(window->book_id, 1);
    EXPECT_EQ(window->status_var.get(), QStringLiteral("Server: anna"));

    client._token_cache.insert(QStringLiteral("token"), QStringLiteral("no-longer-valid"));
    client.api.token = QStringLiteral("no-longer-valid");
    give_up = true;
    boxes.expect(eklo::toolkit::testing::DialogCall::Info, QStringLiteral("Login Required"));
    peer().connect_to_remote_database(false);
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(window->db_manager, nullptr);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].message, QStringLiteral("Authorization is required to connect to the PostgreSQL "
                                                       "server.\n\nTry local SQLite mode."));
}
