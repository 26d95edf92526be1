/*
 * Tests sign-in and registration through AuthManager and ServerAuthClient by their result texts
 * and by what ends up in the token cache file. Two tests run against a TestServer reached with its
 * own CA certificate; the others use canned answers, a listener that stays silent, a closed port
 * or a plain HTTP address. The fixture gives each test its own temporary directory, so the session
 * file and the cache start out absent, and a file found there was written by that test's own
 * calls.
 */
#include "apps/eklo_server/testing/test_server.h"
#include "eklo_core/testing/http_test_server.h"
#include "eklo_study/auth/auth_manager.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using eklo::study::AuthManager;
using eklo::study::ServerAuthClient;
using eklo::study::ServerAuthOptions;

namespace {

// A file that cannot be opened reads as empty, so a missing cache turns up as a failed comparison
// in the test, not as a crash.
QByteArray read_all(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ServerAuthTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The .eklo directory is not created here, so the code under test has to make it before it can
    // store anything.
    QString cache_file() const { return dir.filePath(".eklo/.study_token_cache.json"); }

    ServerAuthOptions server_options(const QString &url, const QString &ca = {}) const {
        return ServerAuthOptions{url, cache_file(), ca};
    }
    AuthManager::Options manager_options(const QString &url, const QString &ca = {}) const {
        AuthManager::Options o;
        o.auth_file = dir.filePath(".eklo/.study_auth.json");
        o.server = server_options(url, ca);
        return o;
    }
};

// A fake whose two auth paths answer with fixed status and body.
struct FakeAnswer {
    int status;
    std::string body;
    std::string type = "application/json";
};

// The handler holds its own copy of the answer. Callers pass a temporary that is gone once the
// call ends, while the handler runs later, when a request arrives.
std::unique_ptr<eklo::testing::HttpTestServer> fake_server(const FakeAnswer &answer) {
    auto fake = std::make_unique<eklo::testing::HttpTestServer>();
    const auto handler = [answer](const httplib::Request &, httplib::Response &res) {
        res.status = answer.status;
        res.set_content(answer.body, answer.type);
    };
    fake->server().Post("/api/auth/login", handler);
    fake->server().Post("/api/auth/register", handler);
    return fake;
}

} // namespace

TEST_F(ServerAuthTest, SignInAtTheServerStoresSessionAndTokenCache) {
    eklo::server::testing::TestServer server;
    server.add_user("anna", "secret-pass");
    {
        // The inner scope destroys this manager before the next one is built, so the second can
        // only learn of the session from the files on disk.
        AuthManager manager(manager_options(server.base_url(), server.ca_cert_path()));
        EXPECT_EQ(manager.login("anna", "wrong-pass").error, "Invalid username or password");
        // A refused sign-in must not leave a cache behind.
        EXPECT_FALSE(QFile::exists(cache_file()));
        const auto result = manager.login("anna", "secret-pass");
        ASSERT_TRUE(result.success) << result.error.toStdString();
        EXPECT_EQ(result.username, "anna");
        EXPECT_FALSE(manager.is_offline_mode());
        const auto cache = QJsonDocument::fromJson(read_all(cache_file())).object();
        // QJsonObject returns its keys sorted, so this list is alphabetical and says nothing about
        // the order in the file; the next check covers that by looking at the raw text.
        EXPECT_EQ(cache.keys(), (QStringList{"cached_at", "token", "username"}));
        EXPECT_TRUE(read_all(cache_file()).startsWith("{\n  \"token\": "));
        EXPECT_EQ(manager.server_client()->get_cached_token(), cache.value("token").toString());
        // Qt reports owner bits beside the user bits. The mask drops the owner bits and keeps
        // user, group and other, so the check also fails if group or others gain access.
        EXPECT_EQ(QFile::permissions(cache_file()) & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
    }
    AuthManager restored(manager_options(server.base_url(), server.ca_cert_path()));
    EXPECT_EQ(restored.get_current_user(), "anna");
    EXPECT_EQ(restored.server_client()->get_cached_username(), "anna");
    restored.logout();
    // Signing out empties the cache to a bare object and keeps the file. A deleted file would read
    // as empty bytes and fail here.
    EXPECT_EQ(read_all(cache_file()), QByteArray("{}"));
}

TEST_F(ServerAuthTest, RegistrationAtTheServer) {
    eklo::server::testing::TestServer server;
    AuthManager manager(manager_options(server.base_url(), server.ca_cert_path()));
    const auto created = manager.register_user("new_user", "secret-pass", std::nullopt);
    EXPECT_TRUE(created.success) << created.error.toStdString();
    EXPECT_EQ(created.message, "Account created successfully");
    // Registering does not sign the user in; that takes the separate login at the end of the test.
    EXPECT_FALSE(manager.is_logged_in());
    // The name differs from the existing one only in case and still counts as taken.
    EXPECT_EQ(manager.register_user("New_User", "secret-pass").error, "Username already exists");
    EXPECT_EQ(manager.register_user("other", "secret-pass", QString("no-at-sign")).error, "Invalid email");
    EXPECT_TRUE(manager.login("new_user", "secret-pass").success);
}

TEST_F(ServerAuthTest, AnswersOfAnyShapeGiveTheirTexts) {
    struct Case {
        FakeAnswer answer;
        QString login_error;
        QString register_error;
    };
    // Login and registration read the same answer differently. A 409 with plain text gives login
    // the bare status text, but registration the taken-name text without any JSON. A 200 with a
    // message member gives login that message and registration its general text. An empty
    // register_error means that only a non-empty text is required.
    const std::vector<Case> cases = {
        {{500, "<html>oops</html>", "text/html"}, "Server error: 500", ""},
        {{502, R"({"error": "Upstream down"})"}, "Upstream down", "Upstream down"},
        {{200, R"({"status": "pending"})"}, "Login failed", "Registration failed"},
        {{200, R"({"status": "error", "message": "Try later"})"}, "Try later", "Registration failed"},
        {{409, "conflict", "text/plain"}, "Server error: 409", "Username already exists"},
        {{400, R"({"message": "no error member"})"}, "Server error: 400", "Registration failed"},
    };
    for (const auto &c : cases) {
        auto fake = fake_server(c.answer);
        // url("/") ends in a slash, and chopping one character leaves the base URL.
        ServerAuthClient client(server_options(fake->url("/").chopped(1)));
        const auto login = client.login("anna", "secret");
        EXPECT_FALSE(login.success);
        EXPECT_EQ(login.error, c.login_error) << c.answer.body;
        const auto registration = client.register_user("anna", "secret1");
        EXPECT_FALSE(registration.success);
        if (!c.register_error.isEmpty()) EXPECT_EQ(registration.error, c.register_error) << c.answer.body;
        else EXPECT_FALSE(registration.error.isEmpty()) << "a body that is not JSON gives its description";
        EXPECT_FALSE(QFile::exists(cache_file()));
    }
}

TEST_F(ServerAuthTest, AcceptedAnswersWithMissingOrEmptyNames) {
    {
        // An accepted status without a token still counts as a failed login.
        auto fake = fake_server({200, R"({"status": "ok", "username": "anna"})"});
        ServerAuthClient client(server_options(fake->url("/").chopped(1)));
        const auto result = client.login("anna", "secret");
        EXPECT_FALSE(result.success);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_FALSE(QFile::exists(cache_file())) << "the cache is left as it was";
    }
    // With an empty name in the answer, the manager falls back to the name that was typed, while
    // the client's cache keeps the empty name as the server sent it.
    auto fake = fake_server({200, R"({"status": "ok", "token": "tok-1", "username": ""})"});
    AuthManager manager(manager_options(fake->url("/").chopped(1)));
    const auto result = manager.login("typed", "secret");
    ASSERT_TRUE(result.success) << result.error.toStdString();
    EXPECT_EQ(result.username, "typed");
    EXPECT_EQ(result.user_id, -1);
    EXPECT_EQ(manager.get_current_user(), "typed");
    EXPECT_EQ(manager.server_client()->get_cached_username(), "");
}

TEST_F(ServerAuthTest, SilentAndAbsentServers) {
    eklo::testing::SilentTcpServer silent;
    ServerAuthClient waiting(server_options(silent.url("/").chopped(1)));
    EXPECT_EQ(waiting.login("anna", "secret").error, "Server timeout. Please try again.");

    QString closed_url;
    {
        // Starting a server and destroying it yields a port that was just in use and now has no
        // listener, so connecting fails at once instead of waiting for an answer.
        eklo::testing::HttpTestServer gone;
        closed_url = gone.url("/").chopped(1);
    }
    ServerAuthClient absent(server_options(closed_url));
    EXPECT_EQ(absent.login("anna", "secret").error, "Cannot connect to server. Check your internet connection.");
    EXPECT_EQ(absent.register_user("anna", "secret1").error,
              "Cannot connect to server. Check your internet connection.");
}

TEST_F(ServerAuthTest, PlainHttpOffThisMachineSendsNothing) {
    ServerAuthClient client(server_options("http://192.0.2.1:80"));
    const auto result = client.login("anna", "secret");
    EXPECT_FALSE(result.success);
    // The mention of plain HTTP tells a refusal because of the scheme from a failed connection,
    // which has a different text.
    EXPECT_TRUE(result.error.contains("plain HTTP")) << result.error.toStdString();
}
