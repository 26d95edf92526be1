/*
 * Runs the shared account store cases on SQLite files, then tests two things about the file
 * itself: how names stored under older keys are found after reopening, and which permissions a new
 * file gets. The shared cases reach the store through a factory that turns a key into a file path.
 */
#include "apps/eklo_server/core/sqlite_account_store.h"
#include "apps/eklo_server/tests/account_store_cases.h"

#include "eklo_book/db/connection.h"
#include "eklo_core/errors.h"

#include <QFileInfo>
#include <QTemporaryDir>

using namespace eklo::server;

namespace {

QTemporaryDir &store_dir() {
    // Static, so the folder outlives the single cases, and a key opened twice leads to the same
    // file with its earlier data.
    static QTemporaryDir dir;
    return dir;
}

const test::StoreBackend SQLITE{"sqlite",
                                [](const QString &key) -> std::unique_ptr<AccountStore> {
                                    return std::make_unique<SqliteAccountStore>(store_dir().filePath(key + ".sqlite"));
                                },
                                {}};

} // namespace

namespace eklo::server::test {
INSTANTIATE_TEST_SUITE_P(Sqlite, AccountStoreTest, ::testing::Values(SQLITE), backend_name);
}

TEST(SqliteAccountStore, NamesStoredBeforeNormalisationAreRekeyedWhereTheyCanBe) {
    QTemporaryDir dir;
    const QString path = dir.filePath("accounts.sqlite");
    qint64 wide = 0;
    qint64 plain = 0;
    qint64 other = 0;
    {
        // The inner block closes the store before its rows are changed from outside.
        SqliteAccountStore store(path);
        wide = store.create_user("wide", "", "", 100);
        plain = store.create_user("anna", "", "", 100);
        other = store.create_user("other", "", "", 100);
    }
    {
        // As an older version stored them: keys by case folding alone.
        const auto db = eklo::book::Connection::open_sqlite(path);
        // Written by SQL because create_user would normalise the name. These are full-width
        // letters: "Boris" as the name and "boris" as the key.
        db->run(
            "UPDATE users SET username = ?, username_key = ? WHERE user_id = ?",
            {QStringLiteral("\uFF22\uFF4F\uFF52\uFF49\uFF53"), QStringLiteral("\uFF42\uFF4F\uFF52\uFF49\uFF53"), wide});
        // A full-width A before "nna" normalises to "anna", a key the plain user already holds.
        db->run("UPDATE users SET username = ?, username_key = ? WHERE user_id = ?",
                {QStringLiteral("\uFF21nna"), QStringLiteral("\uFF41nna"), other});
        db->commit();
        db->close();
    }
    SqliteAccountStore store(path);
    // Rekeyed: every spelling finds it.
    ASSERT_TRUE(store.find_user_by_name("boris"));
    EXPECT_EQ(store.find_user_by_name("boris")->user_id, wide);
    // Its new key is anna's: it keeps the old one, and each is found by its own spelling.
    EXPECT_EQ(store.find_user_by_name("anna")->user_id, plain);
    EXPECT_EQ(store.find_user_by_name(QStringLiteral("\uFF21nna"))->user_id, other);
    // The full-width B normalises too, so this name meets the rekeyed "boris" and is refused as a
    // duplicate.
    EXPECT_THROW(store.create_user(QStringLiteral("\uFF22oris"), "", "", 100), eklo::core::IntegrityError);
}

TEST(SqliteAccountStore, NewFileIsOwnerOnly) {
    QTemporaryDir dir;
    const QString path = dir.filePath("accounts.sqlite");
    SqliteAccountStore store(path);
    // The mask keeps the read and write bits of group and others; 0 means none of them is set.
    EXPECT_EQ(QFileInfo(path).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
              0);
}
