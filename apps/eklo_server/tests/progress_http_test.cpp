/*
 * Posts problem results to a test server and checks how they merge with those already stored. The
 * fixture gives each test a fresh server with anna signed in, and sync posts a list and returns
 * the merged one. An empty list changes nothing, so the tests use it to read what an account has
 * stored.
 */
#include "apps/eklo_server/tests/server_fixture.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace eklo::server;
namespace et = eklo::server::testing;
using test::Client;
using test::Reply;

namespace {

// "first" repeats the status, which suits a problem with one result so far; the comparison of
// whole objects below relies on it.
QJsonObject item(qint64 book, const char *key, const char *status, const char *at, int attempts = 0) {
    return QJsonObject{{"book_id", book}, {"key", key},           {"status", status},
                       {"first", status}, {"attempts", attempts}, {"at", at}};
}

struct ProgressTest : ::testing::Test {
    et::TestServer server;
    Client client{server};
    // Members are initialised in the order they are declared, so server and client must stay above
    // this one, which uses both.
    QString anna = [this] {
        server.add_user("anna", "secret1", {1, 2});
        return client.login("anna", "secret1");
    }();

    QJsonArray sync(const QJsonArray &items, const QString &token) {
        const Reply r = client.post("/api/reader/problem-progress", QJsonObject{{"items", items}}, token);
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        return r.json.value("items").toArray();
    }
};

} // namespace

TEST_F(ProgressTest, LaterResultWinsAndEveryResultComesBack) {
    EXPECT_EQ(sync({}, anna), QJsonArray{});
    const QJsonArray first = sync(
        {item(1, "12-3", "failed", "2026-01-01T10:00:00", 3), item(2, "1-0", "shown", "2026-01-01T10:00:00")}, anna);
    EXPECT_EQ(first.size(), 2);

    // Equal time: the server's result stays; a second later: the new one wins; older: ignored.
    QJsonArray merged = sync({item(1, "12-3", "solved", "2026-01-01T10:00:00"),
                              item(2, "1-0", "cleared", "2026-01-01T10:00:01"),
                              item(1, "5-1", "solved_after_mistakes", "2025-12-31T23:59:59", 1)},
                             anna);
    // "5-1" is added although its time is the oldest, because nothing is stored under that key to
    // compare with. The places checked below put book 1 before book 2, and "12-3" before "5-1" as
    // text, not as numbers.
    ASSERT_EQ(merged.size(), 3);
    EXPECT_EQ(merged[0].toObject(), item(1, "12-3", "failed", "2026-01-01T10:00:00", 3));
    EXPECT_EQ(merged[1].toObject().value("key").toString(), "5-1");
    EXPECT_EQ(merged[2].toObject().value("status").toString(), "cleared");

    merged = sync({item(1, "12-3", "solved", "2025-01-01T00:00:00")}, anna);
    EXPECT_EQ(merged[0].toObject().value("status").toString(), "failed");
    // GET must give the same list in the same order as the reply to the last POST.
    EXPECT_EQ(client.get("/api/reader/problem-progress", anna).json.value("items").toArray(), merged);
}

TEST_F(ProgressTest, AccountsAreKeptApartAndBadRequestsStoreNothing) {
    server.add_user("boris", "secret2");
    const QString boris = client.login("boris", "secret2");
    sync({item(1, "1-1", "solved", "2026")}, anna);
    EXPECT_EQ(sync({}, boris), QJsonArray{});

    // The bad item is second in the list and is reported as item 1, since items count from 0. The
    // valid "1-3" before it must not be stored either, so anna still has the single result from
    // above.
    QJsonObject bad = item(1, "1-2", "won", "2026");
    const Reply r = client.post("/api/reader/problem-progress",
                                QJsonObject{{"items", QJsonArray{item(1, "1-3", "solved", "2026"), bad}}}, anna);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.json.value("error").toString(), "Invalid item 1: status");
    EXPECT_EQ(sync({}, anna).size(), 1);
    EXPECT_EQ(client.post("/api/reader/problem-progress", QJsonObject{{"items", QJsonArray{}}}).status, 401);
}

TEST_F(ProgressTest, BooksTheAccountCannotReadAreRefusedAndNothingIsStored) {
    server.add_user("boris", "secret2", {2});
    const QString boris = client.login("boris", "secret2");
    // One readable and one unreadable item: the whole request is refused.
    const Reply r = client.post(
        "/api/reader/problem-progress",
        QJsonObject{{"items", QJsonArray{item(2, "1-1", "solved", "2026"), item(1, "1-1", "solved", "2026")}}}, boris);
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.json.value("error").toString(), "No access to this book");
    EXPECT_EQ(sync({}, boris), QJsonArray{});
    // The readable item is accepted when sent alone, so the refusal above came from the item of
    // book 1.
    EXPECT_EQ(sync({item(2, "1-1", "solved", "2026")}, boris).size(), 1);
}
