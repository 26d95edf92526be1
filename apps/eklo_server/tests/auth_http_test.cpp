/*
 * Tests the account endpoints: signing in and out, checking tokens, registration, password set-up
 * and reset, and the limits on repeated tries. Most requests go over TLS to a server started for
 * the one test; cases that need a client address of their choosing build an ApiRequest and pass it
 * straight to the service. The fixture's server takes its time from `clock`, so adding seconds to
 * it makes tokens and limits run out without waiting. Reset messages are read back from the test
 * server, which is where the cases get their reset tokens. The last case replaces the account
 * store with one whose name look-ups can be held up.
 */
#include "apps/eklo_server/tests/server_fixture.h"

#include "apps/eklo_server/core/sqlite_account_store.h"
#include "eklo_core/errors.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace eklo::server;
namespace et = eklo::server::testing;
using test::Client;
using test::Reply;

namespace {

struct AuthTest : ::testing::Test {
    // Declared before `server`, whose clock function reads it through `this`, so it exists before
    // the server starts and outlives it. It is atomic so that it can be read on another thread
    // while a test moves it on. Time stands still unless a test adds to it.
    std::atomic<qint64> clock{QDateTime::currentSecsSinceEpoch()};
    et::TestServer server{[this] {
        et::TestServerOptions o;
        o.clock = [this] { return clock.load(); };
        return o;
    }()};
    // Built from `server`, so it has to stay below it: members are constructed in the order of
    // their declaration.
    Client client{server};

    // Returns the whole reply, so that refusals can be checked too; `client.login` is used where a
    // test just wants the token. The device name is left out of the body when empty.
    Reply login(const QString &user, const QString &password, const QString &device = {}) {
        QJsonObject body{{"username", user}, {"password", password}};
        if (!device.isEmpty()) body.insert("device_name", device);
        return client.post("/api/auth/login", body);
    }
};

} // namespace

TEST_F(AuthTest, HealthAnswersOverTls) {
    EXPECT_TRUE(server.base_url().startsWith("https://127.0.0.1:"));
    const Reply r = client.get("/api/health");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.json.value("status").toString(), "ok");
    EXPECT_TRUE(r.header("Content-Type").startsWith("application/json"));
}

TEST_F(AuthTest, SignInGivesTokenAndPermissionSnapshot) {
    const qint64 id = server.add_user("Anna", "secret1", {3, 1});
    // The name is signed in as "anna", but the reply gives the spelling it was registered with.
    const Reply r = login("anna", "secret1", "desktop-reader");
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.json.value("status").toString(), "ok");
    EXPECT_EQ(r.json.value("username").toString(), "Anna");
    EXPECT_EQ(r.json.value("user_id").toInteger(), id);
    EXPECT_EQ(r.json.value("token").toString().size(), 43);
    EXPECT_EQ(r.json.value("access_level").toString(), "standard");
    // The books were granted as {3, 1}; the reply lists them in ascending order.
    EXPECT_EQ(r.json.value("allowed_books").toArray(), (QJsonArray{1, 3}));
    const QJsonObject perms = r.json.value("permissions").toObject();
    EXPECT_EQ(perms.value("reader").toObject().value("allowed_books").toArray(), (QJsonArray{1, 3}));
    EXPECT_FALSE(perms.value("study").toObject().value("enabled").toBool());
    EXPECT_EQ(r.json.value("user").toObject().value("username").toString(), "Anna");

    server.add_user("boss", "secret2", {}, true);
    const Reply full = login("boss", "secret2");
    EXPECT_EQ(full.json.value("access_level").toString(), "full");
    // Null stands for an account with full access. An empty list is something else: an account
    // that may read no books, as after registration.
    EXPECT_TRUE(full.json.value("allowed_books").isNull());
}

TEST_F(AuthTest, FailedSignInsLookAlike) {
    server.add_user("anna", "secret1");
    server.service().add_user("nopass", {}, {}); // set-up pending
    // A wrong password, an unknown name, an account without a password and an empty password must
    // give the same status and text, so the reply does not tell which names exist. The account
    // without a password must not be opened by an empty one.
    for (const auto &[user, password] : std::vector<std::pair<QString, QString>>{
             {"anna", "wrong1"}, {"nobody", "secret1"}, {"nopass", ""}, {"anna", ""}}) {
        const Reply r = login(user, password);
        EXPECT_EQ(r.status, 401) << user.toStdString();
        EXPECT_EQ(r.json.value("error").toString(), "Invalid username or password");
        EXPECT_EQ(r.json.value("message").toString(), "Invalid username or password");
        EXPECT_FALSE(r.json.contains("token"));
    }
    // A missing field is a malformed request, not a failed sign-in, hence 400 and not 401.
    EXPECT_EQ(client.post("/api/auth/login", QJsonObject{{"username", "anna"}}).status, 400);
}

TEST_F(AuthTest, VerifyAcceptsLiveTokensOnly) {
    server.add_user("anna", "secret1", {2});
    const QString token = client.login("anna", "secret1");
    const Reply ok = client.get("/api/auth/verify", token);
    ASSERT_EQ(ok.status, 200);
    EXPECT_TRUE(ok.json.value("valid").toBool());
    EXPECT_EQ(ok.json.value("user").toObject().value("allowed_books").toArray(), QJsonArray{2});
    EXPECT_EQ(client.post("/api/auth/verify", QByteArray(), token).status, 200);

    // No token at all, a made-up one, and a real one with a character added.
    for (const QString &bad : {QString(), QStringLiteral("garbage"), token + QLatin1Char('x')}) {
        const Reply r = client.get("/api/auth/verify", bad);
        EXPECT_EQ(r.status, 401);
        // The default of true makes the check fail if "valid" is missing from the reply.
        EXPECT_FALSE(r.json.value("valid").toBool(true));
        EXPECT_EQ(r.header("WWW-Authenticate"), "Bearer");
    }

    // Tokens last 30 days.
    clock += 30LL * 24 * 3600 - 1;
    // The clock is one second short of 2,592,000, the seconds in 30 days. The token is still good
    // here and is refused one second later, at exactly 30 days.
    EXPECT_EQ(client.get("/api/auth/verify", token).status, 200);
    clock += 1;
    EXPECT_EQ(client.get("/api/auth/verify", token).json.value("error").toString(), "Invalid or expired token");
}

TEST_F(AuthTest, LogoutRevokesOnlyThatToken) {
    server.add_user("anna", "secret1");
    const QString phone = client.login("anna", "secret1");
    const QString desktop = client.login("anna", "secret1");
    // Each sign-in gets a token of its own, which is what lets one device sign out without the
    // others.
    EXPECT_NE(phone, desktop);
    EXPECT_EQ(client.post("/api/auth/logout", QByteArray(), phone).status, 200);
    EXPECT_EQ(client.get("/api/auth/verify", phone).status, 401);
    // A revoked token cannot sign out again: the request itself is no longer authorised.
    EXPECT_EQ(client.post("/api/auth/logout", QByteArray(), phone).status, 401);
    EXPECT_EQ(client.get("/api/auth/verify", desktop).status, 200);
}

TEST_F(AuthTest, Registration) {
    // An email of null is accepted, as if none had been given.
    const Reply created = client.post(
        "/api/auth/register", QJsonObject{{"username", "Олена"}, {"password", "secret1"}, {"email", QJsonValue()}});
    ASSERT_EQ(created.status, 201) << created.body.toStdString();
    EXPECT_EQ(created.json.value("message").toString(), "Account created successfully");
    // Registration does not sign in; the new account can sign in and reads nothing yet.
    EXPECT_FALSE(created.json.contains("token"));
    // Case is ignored beyond ASCII as well: the Cyrillic name is found by its lower-case form.
    const Reply signed_in = login(QString::fromUtf8("олена"), "secret1");
    EXPECT_EQ(signed_in.status, 200);
    EXPECT_EQ(signed_in.json.value("allowed_books").toArray(), QJsonArray{});

    // Where a body breaks two rules, the order of the checks decides the message: "ab" with
    // password "x" is refused for the name. A number as the username is refused, not turned into
    // text.
    const struct {
        QJsonObject body;
        int status;
        const char *error;
    } cases[] = {
        {{{"username", "ОЛЕНА"}, {"password", "secret1"}}, 409, "Username already exists"},
        {{{"username", "ab"}, {"password", "x"}}, 400, "Username must be at least 3 characters"},
        {{{"username", "abc"}, {"password", "12345"}}, 400, "Password must be at least 6 characters"},
        {{{"username", "abc"}, {"password", "123456"}, {"email", "no-at-sign"}}, 400, "Invalid email"},
        {{{"username", QString(65, 'a')}, {"password", "123456"}}, 400, "Username is too long"},
        {{{"username", 5}, {"password", "123456"}}, 400, "Missing or invalid field: username"},
    };
    for (const auto &c : cases) {
        const Reply r = client.post("/api/auth/register", c.body);
        EXPECT_EQ(r.status, c.status) << c.error;
        EXPECT_EQ(r.json.value("error").toString(), QLatin1String(c.error));
    }
}

TEST_F(AuthTest, PasswordSetUpTokenWorksOnceAndExpires) {
    // An account added without a password cannot be signed in to until a set-up token has been
    // used to choose one.
    const qint64 id = server.service().add_user("carol", {}, {});
    const QString token = server.service().issue_setup_token(id);
    const auto setup = [&](const QString &t, const QString &password) {
        return client.post("/api/auth/password/setup", QJsonObject{{"token", t}, {"password", password}});
    };
    // A refused password leaves the token usable.
    EXPECT_EQ(setup(token, "123").json.value("error").toString(), "Password must be at least 6 characters");
    const Reply done = setup(token, "carol-pass");
    ASSERT_EQ(done.status, 200) << done.body.toStdString();
    EXPECT_EQ(done.json.value("username").toString(), "carol");
    EXPECT_EQ(login("carol", "carol-pass").status, 200);
    // The first use consumed the token; the password tried here does not replace "carol-pass", as
    // the last line of the test confirms.
    EXPECT_EQ(setup(token, "other-pass").json.value("error").toString(), "Invalid or expired token");

    const QString late = server.service().issue_setup_token(id);
    // Exactly 7 days, 604,800 seconds, after its issue the token is already expired.
    clock += 7LL * 24 * 3600;
    EXPECT_EQ(setup(late, "other-pass").status, 400);
    EXPECT_EQ(setup("", "other-pass").status, 400);
    EXPECT_EQ(login("carol", "carol-pass").status, 200);
}

TEST_F(AuthTest, PasswordResetByMessageSignsOutEveryDevice) {
    server.add_user("anna", "secret1");
    const QString old_token = client.login("anna", "secret1");
    const auto request = [&](const QJsonObject &body) { return client.post("/api/auth/password/reset-request", body); };

    const Reply unknown = request({{"username", "nobody"}});
    const Reply known = request({{"username", "anna"}});
    EXPECT_EQ(unknown.status, 202);
    EXPECT_EQ(known.status, 202);
    // The two replies must be equal in every field; that only one of the names exists shows solely
    // in the single message sent.
    EXPECT_EQ(unknown.json, known.json);
    ASSERT_EQ(server.reset_messages().size(), 1u);
    const QString reset = server.reset_messages()[0].token;
    EXPECT_EQ(server.reset_messages()[0].username, "anna");
    // The neutral 202 is for well-formed requests; without a name there is nothing to look up.
    EXPECT_EQ(request({}).status, 400);

    // A set-up token is no reset token, nor the other way round.
    EXPECT_EQ(client.post("/api/auth/password/setup", QJsonObject{{"token", reset}, {"password", "newpass1"}}).status,
              400);
    // The refused try at the set-up endpoint has not used the token up, so it still works here.
    const Reply changed = client.post("/api/auth/password/reset",
                                      QJsonObject{{"token", reset}, {"password", "newpass1"}});
    ASSERT_EQ(changed.status, 200) << changed.body.toStdString();
    // The session opened before the reset is ended with it, so whoever held the old password is
    // signed out too.
    EXPECT_EQ(client.get("/api/auth/verify", old_token).status, 401);
    EXPECT_EQ(login("anna", "secret1").status, 401);
    EXPECT_EQ(login("anna", "newpass1").status, 200);
    EXPECT_EQ(client.post("/api/auth/password/reset", QJsonObject{{"token", reset}, {"password", "newpass2"}}).status,
              400);

    request({{"username", "anna"}});
    ASSERT_EQ(server.reset_messages().size(), 2u);
    // The second token is tried exactly 3600 seconds after its request, when it has expired. It
    // was never used, so only its age can be the reason for the refusal.
    clock += 3600;
    EXPECT_EQ(client
                  .post("/api/auth/password/reset",
                        QJsonObject{{"token", server.reset_messages()[1].token}, {"password", "newpass3"}})
                  .status,
              400);
}

TEST_F(AuthTest, DisabledAccountsAreLockedOut) {
    const qint64 id = server.add_user("anna", "secret1", {1});
    const QString token = client.login("anna", "secret1");
    // A copy of the record; the change takes effect when update_rights writes it back.
    UserRecord user = *server.store().find_user(id);
    user.disabled = true;
    server.store().update_rights(user);
    // The token was issued while the account was enabled. It is refused at once, without being
    // revoked first, so the account's state has to be checked on each use.
    EXPECT_EQ(client.get("/api/auth/verify", token).status, 401);
    EXPECT_EQ(login("anna", "secret1").json.value("error").toString(), "Account is disabled");
    // The answer is the usual 202, so it does not reveal that the account is disabled; only the
    // absence of a message shows it.
    EXPECT_EQ(client.post("/api/auth/password/reset-request", QJsonObject{{"username", "anna"}}).status, 202);
    EXPECT_TRUE(server.reset_messages().empty());
}

TEST_F(AuthTest, RepeatedFailedSignInsAreHeldBack) {
    server.add_user("anna", "secret1");
    // The first five failures get the ordinary 401; the hold starts with the sixth try.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(login("anna", "wrong").status, 401);
    // Held back now, the right password too, without a password check.
    for (const char *password : {"wrong", "secret1"}) {
        // The other spelling meets the same hold, so changing the case of a name gains no extra
        // tries.
        const Reply r = login("ANNA", password);
        EXPECT_EQ(r.status, 429);
        // The clock has not moved since the fifth failure, so the full 60 seconds remain.
        EXPECT_EQ(r.header("Retry-After"), "60");
        EXPECT_EQ(r.json.value("error").toString(), "Too many failed sign-in attempts; try again later");
    }
    clock += 61;
    EXPECT_EQ(login("anna", "secret1").status, 200);
    // A success forgets the name's failures.
    EXPECT_EQ(login("anna", "wrong").status, 401);
    // Had the five earlier failures still counted, the one just before this could have started a
    // new hold.
    EXPECT_EQ(login("anna", "secret1").status, 200);

    // Many names from one address: the address is held back, also for a name that did nothing.
    server.add_user("boris", "secret2");
    clock += 16 * 60; // a fresh window for the address
    // Every guess uses another name, so no single name comes near five failures. What reaches its
    // limit, at twenty, is the count for the address.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(login(QStringLiteral("guess%1").arg(i), "x").status, 401);
    const Reply held = login("boris", "secret2");
    EXPECT_EQ(held.status, 429);
    EXPECT_FALSE(held.header("Retry-After").isEmpty());
}

TEST_F(AuthTest, AStrangersFailedSignInsDoNotHoldTheOwnerBack) {
    server.add_user("anna", "secret1");
    // Goes past HTTP to the service, because the client's address has to be chosen freely. With
    // `limit_address` left empty the tries are counted by `remote_address`; when it is given, that
    // network is counted instead.
    const auto login_from = [this](const QString &address, const char *password, const QString &network = {}) {
        ApiRequest r;
        r.method = "POST";
        r.path = "/api/auth/login";
        r.remote_address = address;
        r.limit_address = network;
        r.body = QJsonDocument(QJsonObject{{"username", "anna"}, {"password", password}}).toJson();
        return server.service().handle(r).status;
    };
    for (int i = 0; i < 5; ++i) EXPECT_EQ(login_from("203.0.113.9", "guess"), 401);
    // The guessing address is refused even with the right password, while the next line shows the
    // same account served from another address.
    EXPECT_EQ(login_from("203.0.113.9", "secret1"), 429);
    EXPECT_EQ(login_from("198.51.100.7", "secret1"), 200);
    // Addresses of one IPv6 /64 count as one client.
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(login_from(QStringLiteral("2001:db8::%1").arg(i), "guess", "2001:db8::/64"), 401);
    // This address has not tried before. It is held back because it shares the /64 with the five
    // that failed; the next line comes from a neighbouring /64 and is served.
    EXPECT_EQ(login_from("2001:db8::99", "secret1", "2001:db8::/64"), 429);
    EXPECT_EQ(login_from("2001:db8:0:1::1", "secret1", "2001:db8:0:1::/64"), 200);
}

TEST_F(AuthTest, NamesWithControlCharactersAreRefused) {
    // QStringLiteral keeps the whole text of a name with a null character in it. Built from a
    // plain C string, the first name would end at the null and become "ann", which is long enough
    // to be accepted.
    for (const QString &name :
         {QStringLiteral("ann\u0000a"), QStringLiteral("an\nna"), QStringLiteral("an\rna"),
          QStringLiteral("anna\u202Egnp"), QStringLiteral("an\u2028na"), QStringLiteral("an\u200Bna"),
          QStringLiteral("an\u0085na"),
          // Separators of every kind, private-use and unassigned characters.
          QStringLiteral("an na"), QStringLiteral("an\u00A0na"), QStringLiteral("an\u3000na"),
          QStringLiteral("an\u2009na"), QStringLiteral("an\u2029na"), QStringLiteral("an\uE000na"),
          QStringLiteral("an\U000E0001na"), QStringLiteral("an\u0378na")}) {
        const Reply r = client.post("/api/auth/register", QJsonObject{{"username", name}, {"password", "secret1"}});
        EXPECT_EQ(r.status, 400) << name.toStdString();
        EXPECT_EQ(r.json.value("error").toString(), "Username contains invalid characters");
        // The rule also holds for accounts added directly through the service, where it shows as
        // an exception instead of a 400.
        EXPECT_THROW(server.service().add_user(name, {}, "secret1"), eklo::core::ValueError);
    }
    // Letters of other scripts and the hyphen remain allowed; the rule must not shrink names to
    // ASCII.
    EXPECT_EQ(
        client.post("/api/auth/register", QJsonObject{{"username", "Анна-Мария"}, {"password", "secret1"}}).status,
        201);
}

TEST_F(AuthTest, NamesThatLookAlikeAreOneName) {
    const auto register_as = [this](const QString &name) {
        return client.post("/api/auth/register", QJsonObject{{"username", name}, {"password", "secret1"}}).status;
    };
    ASSERT_EQ(register_as("anna"), 201);
    // Registered with the accented letter as a single code point. Below, "e" followed by a
    // combining accent must fold to the same name.
    ASSERT_EQ(register_as(QStringLiteral("Jos\u00E9")), 201);
    // Full-width forms, ligatures, case and decomposed accents fold onto names already taken.
    for (const QString &name : {QStringLiteral("\uFF41\uFF4E\uFF4E\uFF41"), QStringLiteral("ANNA"),
                                QStringLiteral("\uFF21nna"), QStringLiteral("jose\u0301"), QStringLiteral("JOS\u00C9")})
        EXPECT_EQ(register_as(name), 409) << name.toStdString();
    // Accepted because nobody has the name yet, but it takes "ffoo" along with it, so the plain
    // spelling is refused next.
    EXPECT_EQ(register_as(QStringLiteral("\uFB00oo")), 201); // the ligature "ff"
    EXPECT_EQ(register_as("ffoo"), 409);
    // Signing in takes any spelling of the one name.
    EXPECT_EQ(login(QStringLiteral("\uFF41\uFF4E\uFF4E\uFF41"), "secret1").status, 200);
    // The name was registered with a composed accent and is typed here with a decomposed one, so
    // sign-in must fold names just as registration does.
    EXPECT_EQ(login(QStringLiteral("jose\u0301"), "secret1").status, 200);
}

TEST_F(AuthTest, ResetMessagesAreLimitedPerAccountAndAddress) {
    const auto request_from = [this](const char *address, const char *member, const QString &value) {
        ApiRequest r;
        r.method = "POST";
        r.path = "/api/auth/password/reset-request";
        r.remote_address = address;
        r.body = QJsonDocument(QJsonObject{{member, value}}).toJson();
        // A request over the limit gets 202 like any other, so the limit can be seen only in the
        // number of messages sent.
        EXPECT_EQ(server.service().handle(r).status, 202); // always the same answer
    };
    server.add_user("anna", "secret1");
    const auto messages = [this] { return server.reset_messages().size(); };
    // Three an hour for one account from one address; another address has three of its own.
    for (int i = 0; i < 4; ++i) request_from("192.0.2.1", "username", "anna");
    // The fourth request was answered but sent nothing.
    EXPECT_EQ(messages(), 3u);
    // "ANNA" is the same account as "anna", yet the second address still has its own allowance: 3
    // + 2 = 5 messages.
    for (int i = 0; i < 2; ++i) request_from("192.0.2.2", "username", "ANNA");
    EXPECT_EQ(messages(), 5u);
    // Just over an hour later the first address may ask for this account again.
    clock += 3601;
    request_from("192.0.2.1", "username", "anna");
    EXPECT_EQ(messages(), 6u);
    // Twenty requests an hour from one address, whatever the names.
    for (int i = 0; i < 25; ++i) server.add_user(QStringLiteral("user%1").arg(i), "secret1");
    for (int i = 0; i < 25; ++i) request_from("192.0.2.3", "username", QStringLiteral("user%1").arg(i));
    // Each of the 25 accounts is asked for once, so the limit per account plays no part: 6
    // messages from before and 20 of these make 26.
    EXPECT_EQ(messages(), 26u);
    // user24 was among the last five, which sent nothing. From a fresh address its message goes
    // out, so the refusals belonged to the address and not to the account.
    request_from("192.0.2.4", "username", "user24");
    EXPECT_EQ(messages(), 27u);
}

// An account store whose name look-ups wait while the gate is shut.
class GatedStore : public SqliteAccountStore {
public:
    using SqliteAccountStore::SqliteAccountStore;
    // Holds up look-ups that start from now on; one that is already past its wait runs to its end.
    void shut() {
        std::lock_guard lock(mutex_);
        shut_ = true;
    }
    void open() {
        {
            // The lock is given up at the end of this block, before the notification, so that
            // woken threads can take the mutex straight away.
            std::lock_guard lock(mutex_);
            shut_ = false;
        }
        opened_.notify_all();
    }
    // Only look-ups by name wait; the store's other methods are not held up. The mutex is released
    // before the real look-up, so it guards nothing but the gate, and look-ups do not queue behind
    // one another for it.
    std::optional<UserRecord> find_user_by_name(const QString &username) override {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return !shut_; });
        lock.unlock();
        return SqliteAccountStore::find_user_by_name(username);
    }

private:
    // Guards `shut_`; `opened_` wakes the look-ups waiting for it to become false.
    std::mutex mutex_;
    std::condition_variable opened_;
    // The gate starts open, so accounts can be set up before a test shuts it.
    bool shut_ = false;
};

TEST(ResetRequest, IsAnsweredBeforeTheNameIsLookedUp) {
    // The answer's time must not tell whether the name exists, so nothing that depends on the name
    // may happen before it: with every name look-up held back, both names are still answered, alike
    // (an answer that waited for the look-up would hang here until the test's time limit).
    QTemporaryDir dir;
    // The server owns the store; this pointer only gives the test access to the gate and is valid
    // as long as the server lives.
    GatedStore *store = nullptr;
    et::TestServerOptions options;
    // Captures `dir` and `store` by reference. Both are declared before the server and so outlive
    // it, and the directory is removed only after the store in it has been closed.
    options.make_store = [&]() -> std::unique_ptr<AccountStore> {
        auto made = std::make_unique<GatedStore>(dir.filePath("accounts.sqlite"));
        store = made.get();
        return made;
    };
    et::TestServer server(options);
    // Done while the gate is still open, so that no look-up by name can hold up the preparation.
    server.add_user("anna", "secret1");
    const auto answer = [&](const char *name) {
        ApiRequest r;
        r.method = "POST";
        r.path = "/api/auth/password/reset-request";
        r.body = QJsonDocument(QJsonObject{{"username", name}}).toJson();
        return server.service().handle(r);
    };
    store->shut();
    const ApiResponse known = answer("anna");
    const ApiResponse unknown = answer("nobody");
    EXPECT_EQ(known.status, 202);
    EXPECT_EQ(unknown.status, 202);
    EXPECT_EQ(known.json, unknown.json);
    // Must come before the messages are read: the message for "anna" cannot be sent until her name
    // has been looked up. The one message then shows that the work was put off and not dropped,
    // and that "nobody" got none.
    store->open();
    ASSERT_EQ(server.reset_messages().size(), 1u);
    EXPECT_EQ(server.reset_messages()[0].username, "anna");
}
