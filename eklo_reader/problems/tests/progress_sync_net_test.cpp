// Problem progress merged with the server stand-in on a free local port.
#include "apps/eklo_server/testing/test_server.h"
#include "eklo_core/stored_files.h"
#include "eklo_reader/auth/server_auth_client.h"
#include "eklo_reader/auth/tests/auth_test_peers.h"
#include "eklo_reader/problems/progress.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>

#include <atomic>
#include <random>
#include <thread>

#include <gtest/gtest.h>

using namespace eklo::reader;
namespace server = eklo::server::testing;

namespace {

// Signs one account in to a local server and lets several stores sync through the same client.
// Each store has its own directory but the same account, so they behave like separate devices of
// one reader.
class ProgressSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The account may read books 1 and 2; results for other books are refused, which two of
        // the tests depend on.
        s.add_user("anna", "secret-pass", {1, 2});
        client = std::make_shared<ServerAuthClient>(s.base_url(), dir.filePath("cache.json"));
        // The certificate must be set before login, since login is already a request to this
        // server.
        client->api.ca_file = s.ca_cert_path();
        client->login("anna", "secret-pass");
    }
    std::unique_ptr<ProblemProgress> device(const QString &name) {
        // The name becomes a subdirectory, so two names give two files called anna.json that do
        // not touch each other.
        auto p = std::make_unique<ProblemProgress>("anna", dir.filePath(name));
        // The devices share one clock that moves a second per reading, so a record made later on
        // either device has a later time. Stored times have whole seconds, so a smaller step could
        // produce ties.
        p->now = [this] { return QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(clock++); };
        return p;
    }
    // The server's results as (book, key) -> (status, at).
    std::map<ProblemProgress::Key, std::pair<QString, QString>> on_server() const {
        // Works on a copy of the API object, so setting the token leaves the client as it was. The
        // token is dereferenced, so a login must have succeeded.
        FlaskAPIClient api = client->api;
        api.token = *client->token();
        std::map<ProblemProgress::Key, std::pair<QString, QString>> out;
        for (const QJsonValue &v : api.get("/api/reader/problem-progress").json().value("items").toArray()) {
            const QJsonObject o = v.toObject();
            // The book number becomes text because the local keys hold it as text; otherwise the
            // two maps could not be compared.
            out[{QString::number(o.value("book_id").toInteger()), o.value("key").toString()}] = {
                o.value("status").toString(), o.value("at").toString()};
        }
        return out;
    }
    // Flattens the nested books into the shape on_server returns. The first status and the number
    // of attempts are left out of the comparison.
    static std::map<ProblemProgress::Key, std::pair<QString, QString>> latest(const ProblemProgress &p) {
        std::map<ProblemProgress::Key, std::pair<QString, QString>> out;
        const auto books = p.books();
        for (auto b = books.begin(); b != books.end(); ++b)
            for (auto r = b->begin(); r != b->end(); ++r)
                out[{b.key(), r.key()}] = {r->value("status").toString(), r->value("at").toString()};
        return out;
    }

    server::TestServer s;
    QTemporaryDir dir;
    std::shared_ptr<ServerAuthClient> client;
    // Seconds since the start of 2026; atomic because syncs run on other threads while results are
    // recorded.
    std::atomic<qint64> clock{0};
};

} // namespace

TEST_F(ProgressSyncTest, TheLaterResultWinsOnBothSides) {
    auto phone = device("phone");
    auto desk = device("desk");
    phone->record(1, "12-3", "failed", 2);
    ASSERT_TRUE(phone->sync(*client));
    EXPECT_TRUE(phone->unsent().empty());
    ASSERT_TRUE(desk->sync(*client)); // only fetches
    EXPECT_EQ(desk->status(1, "12-3"), "failed");
    EXPECT_TRUE(desk->unsent().empty());

    // An equal time leaves the local result, a later one replaces it.
    desk->now = [] { return QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC); };
    desk->record(1, "12-3", "shown", 0);
    ASSERT_TRUE(phone->sync(*client));
    EXPECT_EQ(phone->status(1, "12-3"), "failed");
    // Five seconds after the phone's 00:00:00 makes this the later result. The desk syncs first,
    // so the server already has it when the phone asks.
    desk->now = [] { return QDateTime(QDate(2026, 1, 1), QTime(0, 0, 5), Qt::UTC); };
    desk->record(1, "12-3", "solved", 0);
    ASSERT_TRUE(desk->sync(*client));
    ASSERT_TRUE(phone->sync(*client));
    EXPECT_EQ(phone->status(1, "12-3"), "solved");
}

// Goes through a refused book, a bad token and a stopped server. The same single result must stay
// unsent throughout, and the server is stopped last because the first two cases need its answer.
TEST_F(ProgressSyncTest, RefusedRequestsKeepEverythingUnsent) {
    auto p = device("p");
    p->record(9, "1-1", "solved", 0); // a book anna may not read
    EXPECT_FALSE(p->sync(*client));
    EXPECT_EQ(p->unsent().size(), 1u);
    // A separate cache file keeps the bad token away from the working client.
    ServerAuthClient wrong(s.base_url(), dir.filePath("other.json"));
    wrong.api.ca_file = s.ca_cert_path();
    ServerAuthClientTestPeer::token_cache(wrong) = QVariantMap{{"token", "not-a-token"}, {"username", "anna"}};
    EXPECT_FALSE(p->sync(wrong));
    s.stop();
    EXPECT_FALSE(p->sync(*client));
    EXPECT_EQ(p->unsent().size(), 1u);
}

TEST_F(ProgressSyncTest, ManyResultsGoInSeveralRequests) {
    // A stored file of 10000 unsent results (one record at a time would sync the file 10000 times).
    QJsonObject results;
    QJsonArray unsent;
    for (int i = 0; i < 10000; ++i) {
        // Gives 10000 distinct keys: i = 0 becomes 1000-100 and i = 9999 becomes 1999-109.
        const QString key = QStringLiteral("%1-%2").arg(i / 10 + 1000).arg(i % 10 + 100);
        results.insert(
            key,
            QJsonObject{{"status", "solved"}, {"first", "solved"}, {"attempts", 0}, {"at", "2026-01-01T00:00:00"}});
        unsent.append(QJsonArray{"1", key});
    }
    // The file has to be in place before device("p") is called, because the store reads it when
    // constructed.
    eklo::core::write_file_atomic(
        dir.filePath("p/anna.json"),
        QJsonDocument(QJsonObject{{"account", "anna"}, {"books", QJsonObject{{"1", results}}}, {"unsent", unsent}})
            .toJson());
    auto p = device("p");
    ASSERT_EQ(p->unsent().size(), 10000u);
    ASSERT_TRUE(p->sync(*client));
    EXPECT_TRUE(p->unsent().empty());
    EXPECT_EQ(on_server().size(), 10000u);
}

TEST_F(ProgressSyncTest, TwoDevicesAgreeAfterRandomRoundsWithRequestsInFlight) {
    auto a = device("a");
    auto b = device("b");
    // The seed fixes the choices within a build, but not how the sync threads interleave, so the
    // final checks must hold for any timing.
    std::mt19937 random(17);
    const QStringList statuses{"solved", "solved_after_mistakes", "failed", "shown"};
    std::vector<std::thread> in_flight;
    for (int round = 0; round < 200; ++round) {
        ProblemProgress &p = random() % 2 ? *a : *b;
        const QString book = QString::number(1 + random() % 2);
        // Two books with nine keys each make 18 possible results, so 200 rounds hit the same ones
        // often and conflicts do arise.
        const QString key = QStringLiteral("%1-%2").arg(random() % 3).arg(random() % 3);
        switch (random() % 6) {
        case 0: p.reset(book, {key, QStringLiteral("0-0")}); break;
        // The thread keeps a reference to one of the two stores, which outlive it because the
        // threads are joined below.
        case 1: in_flight.emplace_back([&p, this] { p.sync(*client); }); break;
        default: p.record(book, key, statuses[random() % statuses.size()], int(random() % 3));
        }
    }
    for (std::thread &t : in_flight) t.join();
    // The first sync sends what a still has, the second sends b's results and fetches a's, and the
    // third brings b's back to a. Without the third, a could miss results that b sent last.
    ASSERT_TRUE(a->sync(*client));
    ASSERT_TRUE(b->sync(*client));
    ASSERT_TRUE(a->sync(*client));
    EXPECT_TRUE(a->unsent().empty());
    EXPECT_TRUE(b->unsent().empty());
    EXPECT_EQ(latest(*a), latest(*b));
    EXPECT_EQ(latest(*a), on_server());
    EXPECT_GT(latest(*a).size(), 10u);
}

TEST_F(ProgressSyncTest, ABookTheAccountCannotReadNoLongerHoldsBackTheOthers) {
    auto phone = device("phone");
    phone->record(3, "1-0", "solved", 1);
    phone->record(1, "4-2", "failed", 2);
    phone->record(2, "5-1", "shown", 0);
    // The call reports failure because of book 3, yet books 1 and 2 must have arrived; only the
    // refused result stays unsent, and it can still be read locally.
    EXPECT_FALSE(phone->sync(*client));
    const auto server = on_server();
    EXPECT_EQ(server.size(), 2u);
    EXPECT_EQ(server.at({"1", "4-2"}).first, "failed");
    EXPECT_EQ(server.at({"2", "5-1"}).first, "shown");
    EXPECT_EQ(phone->unsent(), (std::set<ProblemProgress::Key>{{"3", "1-0"}}));
    EXPECT_EQ(phone->status(3, "1-0"), "solved");
}
