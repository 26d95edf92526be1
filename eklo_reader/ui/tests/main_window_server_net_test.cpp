// The reader window's road to the central server, against the server stand-in on a local port.
#include "apps/eklo_server/testing/test_server.h"
#include "eklo_book/db/connection.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/tagged_text.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_reader/auth/auth_manager.h"
#include "eklo_reader/auth/flask_users_repository.h"
#include "eklo_reader/auth/server_auth_client.h"
#include "eklo_reader/auth/tests/auth_test_peers.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/core/reader_app.h"
#include "eklo_reader/core/session_manager.h"
#include "eklo_reader/core/tests/state_dir_fixture.h"
#include "eklo_reader/data/tests/test_bookshelf.h"
#include "eklo_reader/packages/book_package.h"
#include "eklo_reader/ui/book_selection_dialog.h"
#include "eklo_reader/ui/main_window.h"
#include "eklo_reader/ui/tests/reader_window_test_peer.h"
#include "eklo_reader/ui/tests/test_bookshelf.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

using namespace eklo::reader;
namespace server = eklo::server::testing;

namespace {

class ReaderServerWindowTest : public test_support::StateDirTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StateDirTest::SetUp());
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

// A server's shelf keeps the guests' list: after the account signed out into guest mode, Change Book
// offers only the books open to guests and says why the others are missing.
TEST_F(ReaderServerWindowTest, AGuestOnAServerShelfChoosesAmongGuestBooks) {
    srv->add_user(QStringLiteral("ben"), QStringLiteral("secret-pass"), {1, 2});
    app->auth->login(QStringLiteral("ben"), QStringLiteral("secret-pass"));
    int offered = -1;
    QString note;
    const auto answer = [&offered, &note] {
        QTimer::singleShot(0, [&offered, &note] {
            auto *dialog = qobject_cast<BookSelectionDialog *>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog) << "no book selection dialog is open";
            offered = int(dialog->book_list()->children().size());
            note = dialog->note_label() ? dialog->note_label()->text() : QString();
            dialog->choose_selected();
        });
    };
    answer();
    peer().connect_to_remote_database(false);
    EXPECT_EQ(offered, 2);
    EXPECT_TRUE(note.isEmpty()) << note.toStdString();

    app->auth->activate_guest_mode();
    answer();
    peer().change_book();
    EXPECT_EQ(offered, 1);
    EXPECT_EQ(window->book_id, 1);
    EXPECT_TRUE(note.startsWith("1 more book of this bookshelf is not listed: a guest reads only the books open to "
                                "guests. Sign in with File > Login / Register..."))
        << note.toStdString();
    EXPECT_TRUE(note.contains("\"guest.allowed_books\" in " + app->config->config_path())) << note.toStdString();
}

// A saved token that the server no longer accepts leads to one more sign-in before the source is
// made; a sign-in given up ends with "Login Required" and no source.
TEST_F(ReaderServerWindowTest, RejectedTokenAsksForOneMoreSignIn) {
    app->auth->login(QStringLiteral("anna"), QStringLiteral("secret-pass"));
    ServerAuthClient &client = *app->users_repo->client;
    ServerAuthClientTestPeer::token_cache(client).insert(QStringLiteral("token"), QStringLiteral("no-longer-valid"));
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

    ServerAuthClientTestPeer::token_cache(client).insert(QStringLiteral("token"), QStringLiteral("no-longer-valid"));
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

namespace {

bool wait_until(const std::function<bool()> &done) {
    QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The account's library on the server: the sample's two books as packages.
class ReaderLibrarySyncTest : public ReaderServerWindowTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StateDirTest::SetUp());
        server::TestServerOptions so;
        so.bookshelf_path = test_support::write_test_bookshelf(state_path(QStringLiteral("server.db")));
        so.package_dir = state_path(QStringLiteral("server_packages"));
        QDir().mkpath(so.package_dir);
        for (int id : {1, 2})
            build_book_package(QStringLiteral(EKLO_SAMPLE_BOOKSHELF), id,
                               so.package_dir + QStringLiteral("/Eklo_Book_%1.eklo-book").arg(id));
        srv = std::make_unique<server::TestServer>(so);
        srv->add_user(QStringLiteral("bea"), QStringLiteral("secret-pass"), {1, 2});
        ReaderAppOptions options;
        options.shipped_config_path = state_path(QStringLiteral("none.json"));
        options.server_url = srv->base_url();
        options.ca_file = srv->ca_cert_path();
        app = std::make_unique<ReaderApp>(options);
        window = std::make_unique<MainReaderWindow>(*app);
        app->auth->login(QStringLiteral("bea"), QStringLiteral("secret-pass"));
    }

    // Runs one sync from the menu and gives the text of its box.
    QString sync_box() {
        const size_t before = boxes.calls().size();
        peer().sync_server_library(false);
        const bool shown = wait_until([&] { return boxes.calls().size() > before; });
        return shown ? boxes.calls().back().message : QStringLiteral("(no box)");
    }
};

} // namespace

// A sync imports what the server holds, a failed package is named and fetched by the next sync,
// and a sync asked for while one runs comes after it (they would write the same package files).
TEST_F(ReaderLibrarySyncTest, SyncImportsOneBookAndRetriesTheFailedOne) {
    boxes.allow_messages();
    srv->fail_package(2);
    const size_t before = boxes.calls().size();
    peer().sync_server_library(false);
    peer().sync_server_library(false);
    ASSERT_TRUE(wait_until([&] { return boxes.calls().size() >= before + 2; }));
    EXPECT_EQ(boxes.calls()[before].title, QStringLiteral("My Library"));
    EXPECT_EQ(boxes.calls()[before].message,
              QStringLiteral(
                  "New books added to your library: 1.\nCould not load books: 2. They will be retried next time."));
    EXPECT_EQ(boxes.calls()[before + 1].message,
              QStringLiteral("Could not load books: 2. They will be retried next time."));
    // The one imported book is open at page 1, read from the bookshelf it went into.
    const QString shelf = QDir(state_dir.path()).absoluteFilePath(QStringLiteral("library.sqlite"));
    EXPECT_EQ(window->book_id, 1);
    EXPECT_EQ(window->current_page, 1);
    EXPECT_EQ(window->status_var.get(), QStringLiteral("Ready"));
    EXPECT_EQ(app->config->get(QStringLiteral("library.imported_books")).toObject().value(shelf).toArray(),
              (QJsonArray{1}));

    srv->fail_package(2, false);
    EXPECT_EQ(sync_box(), QStringLiteral("New books added to your library: 2."));
    EXPECT_EQ(window->book_id, 2);
    EXPECT_EQ(sync_box(), QStringLiteral("Your library is up to date."));
    EXPECT_EQ(app->config->get(QStringLiteral("library.imported_books")).toObject().value(shelf).toArray(),
              (QJsonArray{1, 2}));
}

// The books a sync brings from the server into a bookshelf of this computer stay with the
// accounts that may read them: after sign-out the guest is offered the guests' book and the book
// made here from a PDF, not the account's other book.
TEST_F(ReaderLibrarySyncTest, AfterSignOutTheGuestReadsTheOwnBooksNotTheSyncedOnes) {
    const QString shelf = state_path(QStringLiteral("my_books.db"));
    test_support::create_bookshelf_schema(shelf);
    {
        eklo::book::ConnectionPtr db = eklo::book::Connection::open_sqlite(shelf);
        eklo::book::Transaction transaction(db);
        db->run(QStringLiteral("INSERT INTO books (book_id, book_name, pdf_path) VALUES (7, 'my_scan', ?)"),
                {state_path(QStringLiteral("my_scan.pdf"))});
        db->run(QStringLiteral("INSERT INTO book_pages (book_id, page_number) VALUES (7, 1)"));
        transaction.commit();
    }
    ASSERT_EQ(app->auth->get_allowed_books(), (QList<int>{1, 2}));
    QTimer::singleShot(0, [] {
        if (auto *dialog = qobject_cast<BookSelectionDialog *>(QApplication::activeModalWidget()))
            dialog->choose_selected();
    });
    peer().open_database_file(shelf);
    ASSERT_EQ(window->book_id, 7);
    boxes.allow_messages();
    EXPECT_EQ(sync_box(), QStringLiteral("New books added to your library: 1, 2."));

    boxes.expect(eklo::toolkit::testing::DialogCall::YesNo, QStringLiteral("Logout")).answer_with(true);
    peer().logout_user();
    ASSERT_TRUE(app->auth->is_guest_mode());
    ASSERT_EQ(app->auth->get_allowed_books(), QList<int>{1});
    QList<int> offered;
    QString note;
    QTimer::singleShot(0, [&offered, &note] {
        auto *dialog = qobject_cast<BookSelectionDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog) << "no book selection dialog is open";
        for (const QString &row : dialog->book_list()->children())
            offered << dialog->book_list()->value(row, QStringLiteral("Book_ID")).toInt();
        note = dialog->note_label() ? dialog->note_label()->text() : QString();
        dialog->reject();
    });
    peer().change_book();
    EXPECT_EQ(offered, (QList<int>{1, 7}));
    EXPECT_TRUE(note.startsWith(QStringLiteral("1 more book of this bookshelf is not listed"))) << note.toStdString();
}

// Without a sign-in token the loans and the library give the sign-in hint and ask nothing of the server.
TEST_F(ReaderLibrarySyncTest, WithoutTokenTheLibraryAsksToSignIn) {
    ServerAuthClientTestPeer::token_cache(*app->users_repo->client).clear();
    app->users_repo->client->api.token.clear();
    boxes.expect(eklo::toolkit::testing::DialogCall::Info, QStringLiteral("My Library"));
    boxes.expect(eklo::toolkit::testing::DialogCall::Info, QStringLiteral("My Loans"));
    peer().sync_server_library(false);
    peer().show_my_loans();
    EXPECT_EQ(boxes.calls()[0].message, QStringLiteral("Sign in to your Eklo account to load your books."));
    EXPECT_EQ(boxes.calls()[1].message, QStringLiteral("Sign in to your Eklo account to use the library."));
}
