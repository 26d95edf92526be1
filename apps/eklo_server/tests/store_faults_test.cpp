// The account database under disk faults: a full disk and a moment in which the database may
// not be written. Each case runs against a real SQLite file (the faults made by SQLite's own
// file system layer, so no mount is needed), the full disk also through a server on loopback.
#include "apps/eklo_server/tests/server_fixture.h"
#include "apps/eklo_server/tests/sqlite_fault_files.h"

#include "apps/eklo_server/core/sqlite_account_store.h"
#include "eklo_core/errors.h"

#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <set>
#include <thread>

using namespace eklo::server;
namespace et = eklo::server::testing;
namespace core = eklo::core;

namespace {

test::Reply register_account(const et::TestServer &server, const QString &name) {
    return test::post_from(server.port(), "127.0.0.1", "/api/auth/register",
                           {{"username", name}, {"password", "secret-pass"}});
}

} // namespace

TEST(StoreFaults, AFullDiskAcknowledgesNoAccountThatIsNotStored) {
    QTemporaryDir dir;
    test::SqliteFaultFiles disk(dir.path());
    et::TestServer server(test::plain_server_over(dir.filePath("accounts.sqlite")));
    std::vector<std::pair<QString, qint64>> created;
    const auto try_register = [&](const QString &name) {
        const test::Reply r = register_account(server, name);
        if (r.status == 201) created.emplace_back(name, r.json.value("user_id").toInteger());
        return r.status;
    };
    ASSERT_EQ(try_register("first"), 201);
    disk.set_full(true);
    for (const char *name : {"second", "third", "fourth"}) EXPECT_NE(try_register(name), 201) << name;
    disk.set_full(false);
    ASSERT_EQ(try_register("fifth"), 201);

    std::set<qint64> ids;
    for (const auto &[name, id] : created) {
        EXPECT_TRUE(ids.insert(id).second) << "user_id " << id << " answered twice";
        const auto stored = server.store().find_user_by_name(name);
        ASSERT_TRUE(stored) << name.toStdString() << " acknowledged but not stored";
        EXPECT_EQ(stored->user_id, id);
    }
}
// A registration the full disk refused is not one of the address's registrations an hour: once
// the disk has room, the address registers as if none had been tried.
TEST(StoreFaults, RegistrationsThatCouldNotBeStoredAreNotCounted) {
    QTemporaryDir dir;
    test::SqliteFaultFiles disk(dir.path());
    et::TestServer server(test::plain_server_over(dir.filePath("accounts.sqlite")));
    disk.set_full(true);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(register_account(server, QStringLiteral("full%1").arg(i)).status, 500) << i;
    disk.set_full(false);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(register_account(server, QStringLiteral("room%1").arg(i)).status, 201) << i;
    EXPECT_EQ(register_account(server, "room10").status, 429);
}

TEST(StoreFaults, WritesWorkAgainOnceTheDatabaseMayBeWrittenAgain) {
    QTemporaryDir dir;
    test::SqliteFaultFiles disk(dir.path());
    SqliteAccountStore store(dir.filePath("accounts.sqlite"));
    const qint64 anna = store.create_user("anna", {}, {}, 1);
    const ProgressItem item{1, "p1", "solved", {}, 1, "2026-01-01T00:00:00Z"};
    // A worker thread whose connection opens while the file may not be written.
    std::thread worker([&] {
        disk.set_read_only(true);
        EXPECT_THROW(store.put_progress(anna, item), core::DatabaseError);
        EXPECT_THROW(store.create_user("bert", {}, {}, 2), core::DatabaseError);
        disk.set_read_only(false);
        EXPECT_NO_THROW(store.put_progress(anna, item));
        EXPECT_NO_THROW(store.create_user("bert", {}, {}, 2));
        EXPECT_NO_THROW(store.transaction([&] { store.grant_books(anna, {1, 2}); }));
    });
    worker.join();
    EXPECT_TRUE(store.find_progress(anna, 1, "p1"));
    EXPECT_TRUE(store.find_user_by_name("bert"));
    EXPECT_EQ(store.granted_books(anna), (std::set<qint64>{1, 2}));
}

TEST(StoreFaults, ALinkHandedOutWorksAfterARestartThoughNothingCouldBeWritten) {
    QTemporaryDir dir;
    test::SqliteFaultFiles disk(dir.path());
    std::atomic<qint64> now{1'800'000'000};
    et::TestServerOptions options = test::plain_server_over(dir.filePath("accounts.sqlite"));
    options.link_key = QByteArray(32, 'k');
    options.clock = [&now] { return now.load(); };
    QString path;
    {
        et::TestServer server(options);
        server.add_user("anna", "secret1", {1});
        test::make_package(server.package_dir(), 1, 4096);
        test::Client client(server);
        const QString token = client.login("anna", "secret1");
        disk.set_full(true);
        const test::Reply link = client.get("/api/reader/books/1/package", token);
        ASSERT_EQ(link.status, 200);
        path = QUrl(link.json.value("url").toString()).path();
        server.service().flush_background();
    } // stopped before anything more could be written, as by a crash
    disk.set_full(false);

    et::TestServer restarted(options);
    const QByteArray package = test::make_package(restarted.package_dir(), 1, 4096);
    test::Client client(restarted);
    const test::Reply download = client.get(path);
    EXPECT_EQ(download.status, 200);
    EXPECT_TRUE(download.body == package);
    // A changed ticket, one signed with another key and an expired one are refused alike.
    // The ticket's first character: the last one of a base64 text can carry bits no byte keeps,
    // and a ticket changed there alone would still be the same ticket.
    QString changed = path;
    const qsizetype first = changed.lastIndexOf(u'/') + 1;
    changed[first] = changed.at(first) == u'A' ? u'B' : u'A';
    EXPECT_EQ(client.get(changed).status, 404);
    et::TestServerOptions other_key = options;
    other_key.link_key = QByteArray(32, 'x');
    {
        et::TestServer stranger(other_key);
        test::make_package(stranger.package_dir(), 1, 4096);
        EXPECT_EQ(test::Client(stranger).get(path).status, 404);
    }
    now += 15 * 60;
    EXPECT_EQ(client.get(path).status, 404);
}
