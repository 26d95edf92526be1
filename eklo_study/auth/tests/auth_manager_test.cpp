/*
 * Runs AuthManager against real files in a temporary folder and compares their bytes, permissions
 * and log output with what is expected. Each test gets its own folder through the fixture, and a
 * second manager on the same paths stands for a restart of the application. Server operation is
 * used only with offline sign-ins and logouts, so no test sends a request.
 */
#include "eklo_study/auth/auth_manager.h"

#include "eklo_core/logging.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using eklo::study::AuthManager;

namespace {

QByteArray read_all(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void and leaves only this helper, not the calling test.
// The QFile destructor closes the file and flushes the data before a manager reads it.
void write_all(const QString &path, const QByteArray &data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

class AuthManagerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The subfolders do not exist in a fresh temporary folder, so a test that writes no file
    // beforehand also relies on the constructors to make them.
    QString auth_file() const { return dir.filePath("home/.eklo/.study_auth.json"); }
    QString cache_file() const { return dir.filePath("home/.eklo/.study_token_cache.json"); }

    AuthManager::Options options(const QString &mode) const {
        AuthManager::Options o;
        o.auth_file = auth_file();
        o.auth_mode = mode;
        o.server.server_url = "https://127.0.0.1:9"; // never asked in these tests
        o.server.token_cache_file = cache_file();
        return o;
    }
};

} // namespace

TEST_F(AuthManagerTest, OfflineSessionFileIsExactAndEscapesCyrillic) {
    {
        AuthManager manager(options("SERVER"));
        EXPECT_FALSE(manager.is_logged_in());
        const auto result = manager.login_offline(QString::fromUtf16(u"Тарас"));
        EXPECT_TRUE(result.success);
        EXPECT_TRUE(manager.is_offline_mode());
    }
    EXPECT_EQ(read_all(auth_file()),
              QByteArray("{\n  \"session\": {\n    \"username\": \"\\u0422\\u0430\\u0440\\u0430\\u0441\",\n"
                         "    \"mode\": \"offline\",\n    \"offline\": true\n  }\n}"));
    // The mask 0x0777 keeps the user, group and other bits and drops Qt's separate owner bits
    // (0x7000); equality then shows that group and others have no access.
    EXPECT_EQ(QFile::permissions(auth_file()) & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
    AuthManager restored(options("SERVER"));
    EXPECT_EQ(restored.get_current_user(), QString::fromUtf16(u"Тарас"));
    EXPECT_TRUE(restored.is_offline_mode());
    EXPECT_EQ(restored.get_last_username(), QString::fromUtf16(u"Тарас"));
}

TEST_F(AuthManagerTest, OtherMembersKeepTheirPlaceAndLogoutRemovesOnlyTheSession) {
    QDir().mkpath(QFileInfo(auth_file()).absolutePath());
    write_all(auth_file(),
              R"({"theme": "dark", "session": {"username": "old", "mode": "server", "offline": false}, "z": [1, 2]})");
    AuthManager manager(options("OFFLINE"));
    // The stored mode is "server" though this manager runs offline: loading looks only at the name
    // and the offline flag.
    EXPECT_EQ(manager.get_current_user(), "old");
    EXPECT_FALSE(manager.is_offline_mode());
    manager.login_offline("newer");
    // The new session takes the place of the old one between "theme" and "z", and unknown members
    // are written back unchanged.
    EXPECT_EQ(read_all(auth_file()),
              QByteArray("{\n  \"theme\": \"dark\",\n  \"session\": {\n    \"username\": \"newer\",\n    \"mode\": "
                         "\"offline\",\n    \"offline\": true\n  },\n  \"z\": [\n    1,\n    2\n  ]\n}"));
    manager.logout();
    EXPECT_FALSE(manager.is_logged_in());
    EXPECT_FALSE(manager.is_offline_mode());
    EXPECT_FALSE(manager.get_last_username().has_value());
    EXPECT_EQ(read_all(auth_file()), QByteArray("{\n  \"theme\": \"dark\",\n  \"z\": [\n    1,\n    2\n  ]\n}"));
    // With the session gone there is no old place to reuse, so the new one is appended after "z".
    manager.login_offline("again");
    EXPECT_TRUE(read_all(auth_file())
                    .endsWith("\"z\": [\n    1,\n    2\n  ],\n  \"session\": {\n    \"username\": "
                              "\"again\",\n    \"mode\": \"offline\",\n    \"offline\": true\n  }\n}"));
}

TEST_F(AuthManagerTest, DamagedAccountFilesLeaveNobodySignedInAndAreReplaced) {
    QDir().mkpath(QFileInfo(auth_file()).absolutePath());
    // In turn: text that does not parse, JSON that is no object, a session that is no object, and
    // a well-formed session with an empty name, which loads but signs nobody in.
    for (const QByteArray text : {QByteArray("{broken"), QByteArray("[1]"), QByteArray(R"({"session": "anna"})"),
                                  QByteArray(R"({"session": {"username": ""}})")}) {
        write_all(auth_file(), text);
        AuthManager manager(options("OFFLINE"));
        EXPECT_FALSE(manager.is_logged_in()) << text.constData();
        EXPECT_FALSE(manager.is_offline_mode());
    }
    AuthManager manager(options("OFFLINE"));
    manager.login_offline("anna");
    AuthManager again(options("OFFLINE"));
    EXPECT_EQ(again.get_current_user(), "anna");
}

TEST_F(AuthManagerTest, LocalAccountsInOfflineOperation) {
    AuthManager manager(options("OFFLINE"));
    EXPECT_EQ(manager.server_client(), nullptr);
    // No account exists yet, so this login creates one. The space at the end belongs to the
    // password: without it the digest differs, as the second attempt shows.
    const auto first = manager.login("maria", "pass word ");
    EXPECT_TRUE(first.success);
    EXPECT_EQ(first.username, "maria");
    const QByteArray file = read_all(auth_file());
    EXPECT_TRUE(file.contains("\"offline_users\": {\n    \"maria\": {\n      \"password_hash\": \"" +
                              AuthManager::password_digest("pass word ").toLatin1() +
                              "\",\n      \"created_at\": \"offline\"\n    }\n  }"))
        << file.constData();
    manager.logout();
    const auto wrong = manager.login("maria", "pass word");
    EXPECT_FALSE(wrong.success);
    EXPECT_EQ(wrong.error, "Invalid password");
    EXPECT_FALSE(manager.is_logged_in());
    EXPECT_TRUE(manager.login("maria", "pass word ").success);

    const auto created = manager.register_user("petro", "secret7", std::nullopt);
    EXPECT_TRUE(created.success);
    EXPECT_EQ(created.message, "Account created successfully (offline)");
    EXPECT_EQ(manager.get_current_user(), "maria") << "registering never signs in";
    EXPECT_TRUE(read_all(auth_file()).contains("\"email\": null"));
    EXPECT_EQ(manager.register_user("petro", "secret8").error, "Username already exists");
    // The well-known SHA-256 test value for "abc", which also fixes the lowercase hexadecimal
    // form.
    EXPECT_EQ(AuthManager::password_digest("abc"), "ba7636373b41d9e2f21ad155e806639ad2ece9a3b7841b1c721466f4d865d212");
}

TEST_F(AuthManagerTest, RegistrationChecksNameBeforePasswordInCharacters) {
    struct Case {
        QString name, password, error;
    };
    // The first pair breaks both rules and must report the name. The Cyrillic pair has exactly 3
    // and 6 characters, the lower limits. Two emoji are 2 code points but 4 UTF-16 units, so
    // counting with size() would let them pass.
    const std::vector<Case> cases = {
        {"ab", "123", "Username must be at least 3 characters"},
        {"abc", "12345", "Password must be at least 6 characters"},
        {QString::fromUtf16(u"Юрi"), QString::fromUtf16(u"пароль"), ""},
        {QString::fromUtf16(u"😀😀"), "123456", "Username must be at least 3 characters"},
    };
    AuthManager manager(options("OFFLINE"));
    for (const auto &c : cases) {
        const auto result = manager.register_user(c.name, c.password);
        EXPECT_EQ(result.success, c.error.isEmpty()) << c.name.toStdString();
        EXPECT_EQ(result.error, c.error) << c.name.toStdString();
    }
}

TEST_F(AuthManagerTest, LogoutEmptiesTheTokenCacheAndNeverLogsSecrets) {
    const QString log_path = dir.filePath("auth.log");
    eklo::core::LogConfig config;
    config.file_path = log_path;
    config.console = false;
    eklo::core::configure_logging(config);
    {
        AuthManager manager(options("OFFLINE"));
        manager.login("lena", "hunter22-secret");
        manager.login("lena", "wrong-secret-x");
    }
    AuthManager server(options("SERVER"));
    server.login_offline("lena");
    server.logout();
    // Created by the logout itself: no token was ever cached, yet clear_cache() writes an empty
    // object.
    EXPECT_EQ(read_all(cache_file()), QByteArray("{}"));
    EXPECT_EQ(QFile::permissions(cache_file()) & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
    const QByteArray logged = read_all(log_path);
    EXPECT_TRUE(logged.contains("Invalid password for offline user lena"));
    // The search uses parts of the passwords, so a shortened one in the log would be found as
    // well.
    EXPECT_FALSE(logged.contains("hunter22")) << logged.constData();
    EXPECT_FALSE(logged.contains("wrong-secret")) << logged.constData();
    // Restores the default settings, because the log file lies in the temporary folder that goes
    // away with the fixture.
    eklo::core::configure_logging({});
}
