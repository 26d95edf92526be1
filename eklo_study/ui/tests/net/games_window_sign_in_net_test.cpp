/*
 * Signs a user in and out of the games window against a TestServer, then reads the log the session
 * left behind. The server's address and certificate reach the window through the AuthManager
 * options, and the window gets that manager as a raw pointer, so the manager is declared before it
 * and destroyed after it. The home variable and the log file are set up first, because the later
 * objects work under them.
 */
#include "apps/eklo_server/testing/test_server.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_study/auth/auth_manager.h"
#include "eklo_study/localization/localization.h"
#include "eklo_study/ui/login_dialog.h"
#include "eklo_study/ui/study_games_window.h"
#include "eklo_study/ui/tests/study_games_window_test_peer.h"
#include "eklo_study/utils/study_home.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace eklo::study;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

TEST(GamesWindowSignIn, SignInAndOutAgainstTheServer) {
    QTemporaryDir dir;
    qputenv(STUDY_HOME_ENV, dir.filePath(".eklo").toUtf8());
    Localization::get_language();
    Localization::current_language = "en";
    const QString log_path = dir.filePath("study.log");
    eklo::core::LogConfig log_config;
    log_config.file_path = log_path;
    log_config.console = false;
    eklo::core::configure_logging(log_config);

    eklo::server::testing::TestServer server;
    server.add_user("anna", "secret-pass");
    AuthManager::Options options;
    options.server.server_url = server.base_url();
    options.server.ca_bundle = server.ca_cert_path();
    AuthManager auth(options);
    StudyGamesMainWindow window(nullptr, &auth, {dir.filePath(".eklo/games.db"), 1u});
    EXPECT_TRUE(window.user_info_label->text().contains("Not logged in"));

    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Info, "Login");
    // show_login_dialog() does not return until the dialog closes, so the form is filled by a zero
    // timer queued beforehand, which fires inside the dialog's own event loop.
    QTimer::singleShot(0, [] {
        auto *dialog = dynamic_cast<LoginDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->username_entry->setText("anna");
        dialog->password_entry->setText("secret-pass");
        dialog->login_button->click();
    });
    StudyGamesMainWindowTestPeer(window).show_login_dialog();
    EXPECT_EQ(boxes.calls().back().message, "Welcome back, anna!");
    EXPECT_EQ(window.windowTitle(), "Eklo Study Games - anna");
    EXPECT_TRUE(window.user_info_label->text().endsWith("anna"));
    const auto file_menu = window.menuBar()->actions().front()->menu();
    QStringList labels;
    for (auto *action : file_menu->actions()) labels.append(action->text());
    EXPECT_TRUE(labels.contains("Signed in: anna"));
    // Read while still signed in, since the log check after logout needs the token; an empty one
    // would be found in every log.
    const QString token = auth.server_client()->get_cached_token().value_or(QString());
    EXPECT_FALSE(token.isEmpty());

    boxes.expect(DialogCall::YesNo).answer_with(true);
    StudyGamesMainWindowTestPeer(window).logout();
    EXPECT_EQ(window.windowTitle(), "Eklo Study Games v1.0.0 Beta - Professional Game Study Tool");
    EXPECT_FALSE(auth.is_logged_in());
    // An unreadable file yields an empty array, which fails the check for the success line, so a
    // missing log cannot slip through the two checks for absence.
    const QByteArray logged = [&] {
        QFile file(log_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    EXPECT_TRUE(logged.contains("Server login successful: anna"));
    EXPECT_FALSE(logged.contains(token.toUtf8())) << "the token is never logged";
    EXPECT_FALSE(logged.contains("secret-pass")) << "nor the password";
    // The log file lies in dir, so logging gets a default configuration before that directory is
    // removed.
    eklo::core::configure_logging({});
    qunsetenv(STUDY_HOME_ENV);
}
