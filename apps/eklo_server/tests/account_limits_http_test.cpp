// The account limits against what an attacker could turn them into: a lock-out of the owner. Each
// case runs against a server on loopback, with clients from several loopback addresses.
#include "apps/eklo_server/tests/server_fixture.h"

#include "apps/eklo_server/core/sqlite_account_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::server;
namespace et = eklo::server::testing;
using test::post_from;

namespace {

int sign_in(const et::TestServer &server, const char *source, const QString &name, const char *password) {
    return post_from(server.port(), source, "/api/auth/login", {{"username", name}, {"password", password}}).status;
}

void ask_reset(const et::TestServer &server, const char *source, const char *name) {
    EXPECT_EQ(post_from(server.port(), source, "/api/auth/password/reset-request", {{"username", name}}).status, 202);
}

} // namespace

TEST(AccountLimits, TheOwnerIsServedFromAnAddressThatFailedOnlyForOtherNames) {
    QTemporaryDir dir;
    et::TestServer server(test::plain_server_over(dir.filePath("accounts.sqlite")));
    server.add_user("anna", "secret1");
    // 50 guesses for anna from 13 addresses (at most 4 each, under the count per name and address).
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(sign_in(server, "127.0.1." + QByteArray::number(i / 4 + 1), "anna", "guess"), 401) << i;
    // The owner mistyped a name once (or a neighbour behind the same address failed for another).
    EXPECT_EQ(sign_in(server, "127.0.0.2", "annna", "secret1"), 401);
    EXPECT_EQ(sign_in(server, "127.0.0.2", "anna", "secret1"), 200);
    // An address that guessed for anna lately is held back, the right password too.
    EXPECT_EQ(sign_in(server, "127.0.1.3", "anna", "secret1"), 429);
}

TEST(AccountLimits, StrangersResetRequestsNeitherUseUpTheOwnersNorCountWhenUndelivered) {
    QTemporaryDir dir;
    et::TestServer server(test::plain_server_over(dir.filePath("accounts.sqlite")));
    server.add_user("anna", "secret1");
    for (int i = 0; i < 5; ++i) ask_reset(server, "127.0.0.2", "anna");
    EXPECT_EQ(server.reset_messages().size(), 3u);
    ask_reset(server, "127.0.0.3", "anna");
    ASSERT_EQ(server.reset_messages().size(), 4u);
    EXPECT_EQ(server.reset_messages().back().username, "anna");
    // Requests whose message could not be delivered use up nothing.
    server.fail_reset_delivery();
    for (int i = 0; i < 3; ++i) ask_reset(server, "127.0.0.4", "anna");
    EXPECT_EQ(server.reset_messages().size(), 4u);
    server.fail_reset_delivery(false);
    ask_reset(server, "127.0.0.4", "anna");
    EXPECT_EQ(server.reset_messages().size(), 5u);
}

TEST(AccountLimits, AStrangersResetRequestLeavesTheOwnersLinkWorking) {
    QTemporaryDir dir;
    et::TestServer server(test::plain_server_over(dir.filePath("accounts.sqlite")));
    server.add_user("anna", "secret1");
    ask_reset(server, "127.0.0.2", "anna"); // the owner's
    for (int i = 0; i < 2; ++i) ask_reset(server, "127.0.0.3", "anna");
    const auto messages = server.reset_messages();
    ASSERT_EQ(messages.size(), 3u);
    const auto reset = [&](const QString &token) {
        return post_from(server.port(), "127.0.0.2", "/api/auth/password/reset",
                         {{"token", token}, {"password", "new-pass1"}})
            .status;
    };
    EXPECT_EQ(reset(messages[0].token), 200);
    // Once one is used, the others are void.
    EXPECT_EQ(reset(messages[2].token), 400);
    EXPECT_EQ(sign_in(server, "127.0.0.2", "anna", "new-pass1"), 200);
}

TEST(AccountLimits, ARestartForgetsNeitherBackOffsNorResetCounts) {
    QTemporaryDir dir;
    const QString accounts = dir.filePath("accounts.sqlite");
    {
        et::TestServer server(test::plain_server_over(accounts));
        server.add_user("anna", "secret1");
        for (int i = 0; i < 5; ++i) ASSERT_EQ(sign_in(server, "127.0.0.2", "anna", "guess"), 401);
        for (int i = 0; i < 3; ++i) ask_reset(server, "127.0.0.3", "anna");
        EXPECT_EQ(server.reset_messages().size(), 3u);
    }
    et::TestServer restarted(test::plain_server_over(accounts));
    EXPECT_EQ(sign_in(restarted, "127.0.0.2", "anna", "secret1"), 429);
    EXPECT_EQ(sign_in(restarted, "127.0.0.5", "anna", "secret1"), 200);
    ask_reset(restarted, "127.0.0.3", "anna");
    EXPECT_TRUE(restarted.reset_messages().empty());
}

TEST(AccountLimits, InvisibleCharactersAndCaseFoldingMakeNoSecondName) {
    QTemporaryDir dir;
    et::TestServer server(test::plain_server_over(dir.filePath("accounts.sqlite")));
    const auto register_as = [&](const QString &name) {
        return post_from(server.port(), "127.0.0.2", "/api/auth/register",
                         {{"username", name}, {"password", "secret1"}});
    };
    ASSERT_EQ(register_as("anna").status, 201);
    ASSERT_EQ(register_as(QStringLiteral("stra\u00DFe")).status, 201);
    const struct {
        QString name;
        int status;
    } cases[] = {
        // Default-ignorable code points that are neither separators nor format characters.
        {QStringLiteral("an\u034Fna"), 400},
        {QStringLiteral("anna\uFE0F"), 400},
        {QStringLiteral("an\u3164na"), 400},
        {QStringLiteral("\u115Fanna"), 400},
        {QStringLiteral("an\uFFA0na"), 400},
        {QStringLiteral("anna\U000E0100"), 400},
        // A blank that is no such code point, but shows nothing all the same.
        {QStringLiteral("an\u2800na"), 400},
        // Full case folding: the sharp s is "ss".
        {QStringLiteral("STRASSE"), 409},
        {QStringLiteral("strasse"), 409},
        {QStringLiteral("stra\u1E9Ee"), 409},
        // Visible letters still make names of their own.
        {QStringLiteral("stra\u00DF"), 201},
    };
    for (const auto &c : cases) {
        const test::Reply r = register_as(c.name);
        EXPECT_EQ(r.status, c.status) << c.name.toStdString() << ": " << r.body.toStdString();
        if (c.status == 400) {
            EXPECT_EQ(r.json.value("error").toString(), "Username contains invalid characters");
        }
    }
    EXPECT_EQ(sign_in(server, "127.0.0.2", "STRASSE", "secret1"), 200);
}

TEST(AccountLimits, RegistrationsAndTokenTriesAreLimitedPerAddressAcrossARestart) {
    QTemporaryDir dir;
    const QString accounts = dir.filePath("accounts.sqlite");
    const auto register_from = [](const et::TestServer &server, const char *source, const QString &name) {
        return post_from(server.port(), source, "/api/auth/register", {{"username", name}, {"password", "secret1"}});
    };
    const auto set_up_from = [](const et::TestServer &server, const char *source, const QString &token) {
        return post_from(server.port(), source, "/api/auth/password/setup",
                         {{"token", token}, {"password", "new-pass1"}});
    };
    QString owners_token;
    {
        et::TestServer server(test::plain_server_over(accounts));
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(register_from(server, "127.0.0.2", QStringLiteral("user%1").arg(i)).status, 201) << i;
        const test::Reply refused = register_from(server, "127.0.0.2", "user10");
        EXPECT_EQ(refused.status, 429);
        EXPECT_GT(refused.json.value("retry_after").toInt(), 0);
        EXPECT_EQ(register_from(server, "127.0.0.3", "user11").status, 201);

        owners_token = server.service().issue_setup_token(server.service().add_user("bert", {}, {}));
        // Made-up tokens: refused as invalid, then the address is held back for every token.
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(set_up_from(server, "127.0.0.4", QStringLiteral("made-up-%1").arg(i)).status, 400) << i;
        EXPECT_EQ(set_up_from(server, "127.0.0.4", "made-up-10").status, 429);
        EXPECT_EQ(set_up_from(server, "127.0.0.4", owners_token).status, 429);
    }
    et::TestServer restarted(test::plain_server_over(accounts));
    EXPECT_EQ(register_from(restarted, "127.0.0.2", "user12").status, 429);
    EXPECT_EQ(set_up_from(restarted, "127.0.0.4", owners_token).status, 429);
    // The owner's address was never held back.
    EXPECT_EQ(set_up_from(restarted, "127.0.0.5", owners_token).status, 200);
}
