// The account database under disk faults: a full disk and a moment in which the database may
// not be written. Each case runs against a real SQLite file (the faults made by SQLite's own
// file system layer, so no mount is needed), the full disk also through a server on loopback.
#include "apps/eklo_server/tests/server_fixture.h"
#include "apps/eklo_server/tests/sqlite_fault_files.h"

#include "apps/eklo_server/core/sqlite_account_store.h"
#include "eklo_core/errors.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>
#include <thread>

using namespace eklo::server;
namespace et = eklo::server::testing;
namespace core = eklo::core;

namespace {

et::TestServerOptions over(const QString &accounts) {
    et::TestServerOptions o;
    o.tls = false;
    o.make_store = [accounts] { return std::make_unique<SqliteAccountStore>(accounts); };
    return o;
}

test::Reply register_account(const et::TestServer &server, const QString &name) {
    return test::post_from(server.port(), "127.0.0.1", "/api/auth/register",
                           {{"username", name}, {"password", "secret-pass"}});
}

} // namespace

TEST(StoreFaults, AFullDiskAcknowledgesNoAccountThatIsNotStored) {
    QTemporaryDir dir;
    test::SqliteFaultFiles disk(dir.path());
    et::TestServer server(over(dir.filePath("accounts.sqlite")));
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
