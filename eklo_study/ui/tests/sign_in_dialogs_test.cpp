/*
 * Drives the login and registration dialogs through their own widgets, against a real AuthManager
 * that keeps its files in a temporary directory. Message boxes are scripted: a test queues the
 * expected box first, then clicks, then reads the recorded text. The outcome is checked in three
 * places: the box, the dialog's fields and flags, and the manager's session. Modal loops are ended
 * by a zero timer that has to be queued before the loop starts.
 */
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_study/auth/auth_manager.h"
#include "eklo_study/ui/login_dialog.h"
#include "eklo_study/ui/register_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using eklo::study::AuthManager;
using eklo::study::LoginDialog;
using eklo::study::RegisterDialog;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

class SignInDialogsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Managers made within one test share the same two files, so a second one sees the accounts of
    // the first. The directory is a fixture member and outlives the managers, which are locals of
    // the test.
    std::unique_ptr<AuthManager> manager(const QString &mode = "OFFLINE") {
        AuthManager::Options options;
        options.auth_file = dir.filePath(".eklo/.study_auth.json");
        options.auth_mode = mode;
        options.server.server_url = "https://127.0.0.1:9";
        options.server.token_cache_file = dir.filePath(".eklo/.study_token_cache.json");
        return std::make_unique<AuthManager>(options);
    }
};

} // namespace

TEST_F(SignInDialogsTest, LoginTrimsTheNameButSendsThePasswordAsTyped) {
    auto auth = manager();
    ScriptedDialogs boxes;
    // The expectation has to be in place before the click, because the box is raised inside
    // click() and its text is read right after it.
    boxes.expect(DialogCall::Info, "Login");
    int called = 0;
    LoginDialog dialog(nullptr, *auth, [&] { ++called; });
    EXPECT_EQ(dialog.windowTitle(), "Eklo Study Games - Login / Register");
    dialog.username_entry->setText("  maria  ");
    dialog.password_entry->setText(" pass word ");
    dialog.login_button->click();
    EXPECT_EQ(boxes.calls().back().message, "Welcome back, maria!");
    EXPECT_TRUE(dialog.login_successful);
    EXPECT_EQ(called, 1);
    EXPECT_EQ(auth->get_current_user(), "maria");
    auth->logout();
    // The first login with an unknown name set the password, blanks included. The trimmed form
    // must therefore fail, which shows that the dialog passed the text on unchanged.
    EXPECT_FALSE(auth->login("maria", "pass word").success) << "the blanks belong to the password";
    EXPECT_TRUE(auth->login("maria", " pass word ").success);
}

TEST_F(SignInDialogsTest, LoginChecksNameFirstAndKeepsFieldsOnFailure) {
    auto auth = manager();
    // Creates the account, so that the last case below reaches the password comparison. The logout
    // leaves no session that could hide a failed login.
    auth->login("maria", "right-one");
    auth->logout();
    struct Case {
        QString name, password;
        DialogCall kind;
        QString title, message;
    };
    // The first row breaks both rules, a blank name and an empty password, and expects the name
    // message, which fixes the order of the checks. Only the third row gets as far as the manager.
    const std::vector<Case> cases = {
        {"   ", "", DialogCall::Warning, "Login", "Please enter username"},
        {"maria", "", DialogCall::Warning, "Login", "Please enter password"},
        {"maria", "wrong-one", DialogCall::Error, "Login Failed", "Invalid password"},
    };
    int called = 0;
    LoginDialog dialog(nullptr, *auth, [&] { ++called; });
    for (const auto &c : cases) {
        // A fresh script for each case starts with no calls, so a size of 1 means this attempt
        // raised exactly one box.
        ScriptedDialogs boxes;
        boxes.expect(c.kind, c.title);
        dialog.username_entry->setText(c.name);
        dialog.password_entry->setText(c.password);
        // Emits the signal that Enter in the password field would send, so this path is covered
        // without the login button.
        emit dialog.password_entry->returnPressed();
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls()[0].message, c.message);
        // The field still holds the three blanks of the first case: trimming applies to the value
        // used and is not written back.
        EXPECT_EQ(dialog.username_entry->text(), c.name);
        EXPECT_EQ(dialog.password_entry->text(), c.password);
    }
    EXPECT_FALSE(dialog.login_successful);
    EXPECT_EQ(called, 0);
    EXPECT_FALSE(auth->is_logged_in());
}

TEST_F(SignInDialogsTest, ContinueOfflineWithoutNameUsesOfflineUser) {
    // Starts in server mode on purpose: the offline check at the end then proves that the button
    // changed the mode.
    auto auth = manager("SERVER");
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Info, "Offline Mode");
    LoginDialog dialog(nullptr, *auth);
    dialog.password_entry->setText("ignored");
    dialog.offline_button->click();
    EXPECT_EQ(boxes.calls().back().message, "Logged in as offline_user (offline mode)");
    EXPECT_TRUE(dialog.login_successful);
    EXPECT_EQ(auth->get_current_user(), "offline_user");
    EXPECT_TRUE(auth->is_offline_mode());
}

TEST_F(SignInDialogsTest, StoredSessionFillsTheNameAndFocusesThePassword) {
    auto auth = manager();
    {
        LoginDialog empty(nullptr, *auth);
        EXPECT_EQ(empty.username_entry->text(), "");
        // focusWidget() names the child that would get the focus once the window is active, so the
        // dialog need not be shown.
        EXPECT_EQ(empty.focusWidget(), empty.username_entry);
    }
    auth->login_offline("olena");
    LoginDialog filled(nullptr, *auth);
    EXPECT_EQ(filled.username_entry->text(), "olena");
    EXPECT_EQ(filled.focusWidget(), filled.password_entry);
    auth->logout();
    LoginDialog after_logout(nullptr, *auth);
    EXPECT_EQ(after_logout.username_entry->text(), "");
}

TEST_F(SignInDialogsTest, ClosingTheWindowCallsNothing) {
    auto auth = manager();
    int called = 0;
    LoginDialog dialog(nullptr, *auth, [&] { ++called; });
    // exec() blocks in its own event loop, so the close is queued beforehand and runs inside that
    // loop. With the dialog as context, the timer is dropped if the dialog goes first.
    QTimer::singleShot(0, &dialog, [&] { dialog.close(); });
    dialog.exec();
    EXPECT_FALSE(dialog.login_successful);
    EXPECT_EQ(called, 0);
}

TEST(RegisterDialogChecks, FirstFailingCheckDecides) {
    struct Case {
        QString name, email, password, confirm;
        std::optional<QString> error;
    };
    // Each failing row also breaks a later rule where it can, so the expected text proves the
    // order: name, length, match, email. " ab " has four characters but counts as two after
    // trimming. A blank email is accepted, and "trailing@" passes as well; nullopt means no error.
    const std::vector<Case> cases = {
        {" ab ", "", "12", "34", "Username must be at least 3 characters"},
        {"abc", "x", "12345", "12345", "Password must be at least 6 characters"},
        {"abc", "x", "123456", "123457", "Passwords do not match"},
        {"abc", "  no-at  ", "123456", "123456", "Invalid email address"},
        {"abc", "trailing@", "123456", "123456", std::nullopt},
        {"abc", "   ", "123456", "123456", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RegisterDialog::validation_error(c.name, c.email, c.password, c.confirm), c.error)
            << c.name.toStdString() << " " << c.email.toStdString();
}

TEST_F(SignInDialogsTest, RegisteringCreatesTheAccountWithoutSigningIn) {
    auto auth = manager();
    RegisterDialog dialog(nullptr, *auth);
    EXPECT_TRUE(dialog.hint_label->text().startsWith("Creating offline account."));
    dialog.username_entry->setText(" petro ");
    dialog.email_entry->setText(" p@x ");
    dialog.password_entry->setText("secret7");
    dialog.confirm_entry->setText("secret7");
    {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Info, "Success");
        dialog.create_button->click();
        EXPECT_EQ(boxes.calls().back().message, "Account created successfully!\nPlease login with your credentials.");
    }
    EXPECT_FALSE(auth->is_logged_in());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    {
        // The dialog object outlives its acceptance and keeps its fields, so a second click sends
        // the same name again and meets the account just created.
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Error, "Registration Failed");
        dialog.create_button->click();
        EXPECT_EQ(boxes.calls().back().message, "Username already exists");
    }
    auto server = manager("SERVER");
    RegisterDialog server_dialog(nullptr, *server);
    EXPECT_TRUE(server_dialog.hint_label->text().startsWith("By creating an account, you can:\n"));
}

TEST_F(SignInDialogsTest, RegisterButtonOpensTheRegistrationOverTheLogin) {
    auto auth = manager();
    LoginDialog dialog(nullptr, *auth);
    dialog.username_entry->setText("kept");
    QString opened_title;
    // click() does not return while the registration dialog is open, so this runs inside its modal
    // loop and rejects it to let the click finish. If no modal window is up, the title stays empty
    // and the comparison below fails.
    QTimer::singleShot(0, [&] {
        if (auto *modal = QApplication::activeModalWidget()) {
            opened_title = modal->windowTitle();
            static_cast<QDialog *>(modal)->reject();
        }
    });
    dialog.register_button->click();
    EXPECT_EQ(opened_title, "Create Account - Eklo Study Games");
    EXPECT_EQ(dialog.username_entry->text(), "kept");
    EXPECT_FALSE(dialog.login_successful);
}
