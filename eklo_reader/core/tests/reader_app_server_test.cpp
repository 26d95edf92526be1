// Start-up of the reader against the real server stand-in, and the sign-in dialog, offscreen.
#include "apps/eklo_server/testing/test_server.h"
#include "eklo_reader/auth/login_dialog.h"
#include "eklo_reader/auth/my_loans_dialog.h"
#include "eklo_reader/core/reader_app.h"
#include "eklo_reader/data/tests/test_bookshelf.h"
#include "state_dir_fixture.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace eklo::reader;
namespace server = eklo::server::testing;

// Each test gets a fresh state folder, a test bookshelf in it and a running server over that same
// file, and options ties the app under test to all three. Tests replace the app's choose_source
// and sign_in callbacks, so no dialog has to be answered by hand.
class ReaderAppServerTest : public test_support::StateDirTest {
protected:
    void SetUp() override {
        // The base class must run first, because state_path() and the state folder variable depend
        // on it. A fatal assertion leaves just the function it stands in, so the wrapper is what
        // stops this SetUp too.
        ASSERT_NO_FATAL_FAILURE(StateDirTest::SetUp());
        shelf = state_path("shelf.sqlite");
        test_support::make_test_bookshelf(shelf);
        qputenv("EKLO_BOOK_DB_PATH", shelf.toUtf8());
        server::TestServerOptions server_options;
        server_options.bookshelf_path = shelf;
        s = std::make_unique<server::TestServer>(server_options);
        // Two allowed books let a test tell anna's rights from a guest's, which
        // reader_app_test.cpp expects to be book 1 alone.
        s->add_user("anna", "secret-pass", {1, 2});
        options.server_url = s->base_url();
        // The clients that the tests build by hand get the same CA certificate before their first
        // request.
        options.ca_file = s->ca_cert_path();
        // Nothing creates this file in the fresh folder, so the app starts without shipped
        // settings.
        options.shipped_config_path = state_path("none.json");
        // The values are positional, so a change in the order of these settings would silently
        // change their meaning here.
        options.health = {3, 0.05, 3.0, true, {}};
    }
    void TearDown() override {
        qunsetenv("EKLO_BOOK_DB_PATH");
        StateDirTest::TearDown();
    }
    // Signs in as a previous run of the reader did: token cache and saved session.
    QString sign_in_earlier() {
        // The client and the session manager are gone when this returns. A ReaderApp created
        // afterwards can find the earlier sign-in only through what they left in the state folder
        // and on the server.
        ServerAuthClient client(s->base_url());
        client.api.ca_file = s->ca_cert_path();
        const QVariantMap user = client.login("anna", "secret-pass");
        SessionManager session;
        session.save_user_session(user.value("user_id").toInt(), "anna", user.value("access_level").toString(),
                                  user.value("allowed_books"), user.value("permissions").toMap());
        return *client.token();
    }
    // Members of this class are destroyed before those of the base, so the server ends before the
    // temporary folder holding its bookshelf is removed.
    std::unique_ptr<server::TestServer> s;
    QString shelf;
    ReaderAppOptions options;
};

TEST_F(ReaderAppServerTest, AcceptedTokenRestoresTheAccount) {
    sign_in_earlier();
    ReaderApp app(options);
    // Stands in for the user's choice of source, and the test picks the server.
    app.choose_source = [](QWidget *) { return QString(SOURCE_SERVER); };
    const StartupResult result = app.start(nullptr);
    EXPECT_FALSE(result.guest);
    // "postgresql" is the name start() reports for the server choice; the test server itself reads
    // the SQLite shelf.
    EXPECT_EQ(result.data_source, "postgresql");
    ASSERT_TRUE(app.auth->current_user());
    EXPECT_EQ(app.auth->current_user()->value("username").toString(), "anna");
    EXPECT_EQ(app.auth->get_allowed_books(), (QList<int>{1, 2}));
    // A new SessionManager loads the saved file, so this checks what a later run would find and
    // not just the state in memory.
    EXPECT_TRUE(SessionManager().get_user_session());
    EXPECT_TRUE(SessionManager().state.value("session_expires_at").toString().endsWith("Z"));
}

TEST_F(ReaderAppServerTest, RejectedTokenClearsTheSession) {
    const QString token = sign_in_earlier();
    FlaskAPIClient api(s->base_url());
    api.ca_file = s->ca_cert_path();
    api.token = token;
    // The logout goes through a separate client with the same token, so the server stops accepting
    // it while the local token and saved session stay behind. That is the mismatch start() has to
    // resolve.
    ASSERT_EQ(api.post("/api/auth/logout", {}).status, 200); // signed out on another device
    ReaderApp app(options);
    app.choose_source = [](QWidget *) { return QString(SOURCE_SQLITE); };
    const StartupResult result = app.start(nullptr);
    EXPECT_TRUE(result.guest);
    EXPECT_TRUE(app.auth->is_guest_mode());
    EXPECT_FALSE(SessionManager().get_user_session());
    // The token has to go as well as the saved session, or later requests would still carry the
    // rejected one.
    EXPECT_FALSE(app.users_repo->client->token());
    EXPECT_EQ(result.data_source, "sqlite");
}

TEST_F(ReaderAppServerTest, GuestChoosingTheServerSignsInFirst) {
    ReaderApp app(options);
    app.choose_source = [](QWidget *) { return QString(SOURCE_SERVER); };
    int prompts = 0;
    // The callback signs in through the app's own auth object, so start() sees the new account
    // there. The returned true reports success; the next test returns false for a cancelled
    // prompt.
    app.sign_in = [&](QWidget *, ReaderApp &a) {
        ++prompts;
        a.auth->login("anna", "secret-pass");
        return true;
    };
    const StartupResult result = app.start(nullptr);
    // The counter shows that a guest is asked exactly once.
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(result.data_source, "postgresql");
    EXPECT_FALSE(result.guest);
    EXPECT_EQ(SessionManager().get_user_session()->value("username").toString(), "anna");
}

TEST_F(ReaderAppServerTest, CancelledSignInKeepsTheLocalBookshelf) {
    ReaderApp app(options);
    app.choose_source = [](QWidget *) { return QString(SOURCE_SERVER); };
    // With no account after the prompt, start() is expected to fall back to the local shelf
    // although the server was chosen.
    app.sign_in = [](QWidget *, ReaderApp &) { return false; };
    const StartupResult result = app.start(nullptr);
    EXPECT_EQ(result.data_source, "sqlite");
    EXPECT_TRUE(result.guest);
}

TEST_F(ReaderAppServerTest, SignInDialogSignsInAndClosesItself) {
    ReaderApp app(options);
    // The dialog holds raw pointers to objects owned by app, so app is declared first and outlives
    // it.
    LoginDialog dialog(nullptr, app.auth.get(), app.users_repo.get());
    dialog.username_edit()->setText("anna");
    dialog.password_edit()->setText("wrong-pass");
    dialog.sign_in_button()->click();
    // The answer arrives later, so the event loop must run meanwhile, for at most 10000 ms. The
    // wait relies on the click having set "Signing in..." at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.status_label()->text() != "Signing in..."; }, 10000));
    EXPECT_EQ(dialog.status_label()->text(), "Invalid username or password");
    EXPECT_FALSE(dialog.authenticated);
    dialog.password_edit()->setText("secret-pass");
    // click() does nothing on a disabled button, so without this check a button left disabled
    // would show up only in the wait below.
    ASSERT_TRUE(dialog.sign_in_button()->isEnabled());
    dialog.sign_in_button()->click();
    // Nothing here closes the dialog, so wait() has to return by itself after the successful
    // sign-in.
    dialog.wait();
    EXPECT_TRUE(dialog.authenticated);
    EXPECT_FALSE(app.auth->is_guest_mode());
    EXPECT_EQ(app.auth->current_user()->value("username").toString(), "anna");
}

TEST_F(ReaderAppServerTest, GoingOnAsAGuestCountsAsDone) {
    ReaderApp app(options);
    LoginDialog dialog(nullptr, app.auth.get(), app.users_repo.get());
    dialog.guest_button()->click();
    dialog.wait();
    // authenticated means that the dialog was completed, not that an account is signed in;
    // is_guest_mode() tells the two apart.
    EXPECT_TRUE(dialog.authenticated);
    EXPECT_TRUE(app.auth->is_guest_mode());
}

TEST_F(ReaderAppServerTest, LoansDialogRenewsAndReturns) {
    // bob has no books of his own, so his right to borrow comes from the subscription set below.
    const qint64 bob = s->add_user("bob", "secret-pass", {});
    eklo::server::Subscription plan;
    // The expiry is in seconds since the epoch: 86400 * 30 = 2592000 seconds, or 30 days ahead.
    plan.expires_at = QDateTime::currentSecsSinceEpoch() + 86400 * 30;
    s->store().set_subscription(bob, plan);
    ServerAuthClient client(s->base_url());
    client.api.ca_file = s->ca_cert_path();
    client.login("bob", "secret-pass");
    ASSERT_EQ(client.api.post("/api/library/loans", QJsonObject{{"book_id", 2}}).status, 201);

    // Declared before the dialog because the callback refers to it for as long as the dialog
    // lives.
    int changes = 0;
    MyLoansDialog dialog(nullptr, &client, [&] { ++changes; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.loans_view()->topLevelItemCount() == 1; }, 10000));
    EXPECT_TRUE(dialog.subscription_label()->text().startsWith("Subscription: basic (active)"));
    EXPECT_EQ(dialog.loans_view()->topLevelItem(0)->text(0), QString::fromUtf8("Атарі"));
    EXPECT_EQ(dialog.loans_view()->topLevelItem(0)->text(3), "0 / 2");
    // renew_selected() and return_selected() take no argument and act on the current row, so one
    // has to be set first.
    dialog.loans_view()->setCurrentItem(dialog.loans_view()->topLevelItem(0));
    dialog.renew_selected();
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 10000));
    // The callback and the refreshed list are awaited separately, as one may come before the
    // other. The count is tested first because topLevelItem(0) is null while the list is empty.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return dialog.loans_view()->topLevelItemCount() == 1 &&
                   dialog.loans_view()->topLevelItem(0)->text(3) == "1 / 2";
        },
        10000));
    // The refresh may have replaced the rows, so the item is looked up and selected again.
    dialog.loans_view()->setCurrentItem(dialog.loans_view()->topLevelItem(0));
    dialog.return_selected();
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 2; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.loans_view()->topLevelItemCount() == 0; }, 10000));
}
