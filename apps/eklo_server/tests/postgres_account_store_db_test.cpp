/*
 * Runs the shared account store cases, and a short pass through the HTTPS API, against a
 * PostgreSQL test server. Every store works in a schema named by its test, and drop_schema removes
 * that schema so runs do not see each other's rows. settings_for supplies the connection details
 * to all of them and is empty when there is no test server.
 */
#include "apps/eklo_server/core/postgres_account_store.h"
#include "apps/eklo_server/tests/account_store_cases.h"
#include "apps/eklo_server/tests/server_fixture.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/postgres_test_server.h"

#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlQuery>

using namespace eklo::server;
namespace et = eklo::server::testing;

namespace {

std::optional<PostgresSettings> settings_for(const QString &schema) {
    const auto server = eklo::testing::postgres_test_server();
    if (!server) return std::nullopt;
    PostgresSettings s;
    s.host = server->host;
    s.port = server->port;
    s.database = server->database;
    s.user = server->user;
    s.password = server->password;
    s.schema = schema;
    return s;
}

void drop_schema(const QString &schema) {
    const auto s = settings_for(schema);
    if (!s) return;
    {
        // The handle lives in an inner block because Qt wants no QSqlDatabase object left for a
        // connection when removeDatabase is called on its name.
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "drop_schema");
        db.setHostName(s->host);
        db.setPort(s->port);
        db.setDatabaseName(s->database);
        db.setUserName(s->user);
        db.setPassword(s->password);
        if (db.open()) QSqlQuery(db).exec("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
        db.close();
    }
    QSqlDatabase::removeDatabase("drop_schema");
}

// The shared cases know a store by a key; here the key is the schema name, so opening the same key
// twice reaches the same tables. Without a test server the factory returns a null pointer.
const test::StoreBackend POSTGRES{"postgres",
                                  [](const QString &key) -> std::unique_ptr<AccountStore> {
                                      const auto s = settings_for(key);
                                      if (!s) return nullptr;
                                      return std::make_unique<PostgresAccountStore>(*s);
                                  },
                                  drop_schema};

} // namespace

namespace eklo::server::test {
INSTANTIATE_TEST_SUITE_P(Postgres, AccountStoreTest, ::testing::Values(POSTGRES), backend_name);
}

TEST(PostgresAccountStore, RefusesUnsafeSchemaNamesAndBadLogins) {
    auto s = settings_for("ok");
    ASSERT_TRUE(s);
    // An empty name, a capital letter, a semicolon, a space and a leading digit must each end in
    // ValueError, a different error from the failed login below.
    for (const char *bad : {"", "Books", "a;drop table x", "a b", "1abc"}) {
        s->schema = bad;
        EXPECT_THROW(PostgresAccountStore{*s}, eklo::core::ValueError) << bad;
    }
    // The schema name is valid again here, so the unknown user is what makes the constructor
    // throw.
    s->schema = "eklo_server_wrong_login";
    s->user = "no_such_user_here";
    EXPECT_THROW(PostgresAccountStore{*s}, eklo::core::ConnectionError);
}

TEST(PostgresAccountStore, ServesTheApiOverHttps) {
    const QString schema = "eklo_server_http_test";
    const auto settings = settings_for(schema);
    ASSERT_TRUE(settings);
    // Dropped before the run as well as after it, because a run that was cut short leaves its
    // schema behind and "anna" would already exist. The inner block ends the server before the
    // last drop.
    drop_schema(schema);
    {
        et::TestServerOptions options;
        options.make_store = [&]() -> std::unique_ptr<AccountStore> {
            return std::make_unique<PostgresAccountStore>(*settings);
        };
        et::TestServer server(options);
        server.add_user("anna", "secret1", {1});
        test::Client client(server);
        const QString token = client.login("anna", "secret1");
        const test::Reply progress = client.post(
            "/api/reader/problem-progress",
            QJsonObject{{"items", QJsonArray{QJsonObject{{"book_id", 1},
                                                         {"key", "1-1"},
                                                         {"status", "solved"},
                                                         {"attempts", 0},
                                                         {"at", "2026-01-01T00:00:00"}}}}},
            token);
        EXPECT_EQ(progress.status, 200);
        EXPECT_EQ(progress.json.value("items").toArray().size(), 1);
        EXPECT_EQ(client.get("/api/library", token).json.value("books").toArray().size(), 1);
        // "ANNA" collides with "anna": user names are taken without regard to case.
        EXPECT_EQ(client.post("/api/auth/register", QJsonObject{{"username", "ANNA"}, {"password", "secret1"}}).status,
                  409);
    }
    drop_schema(schema);
}
