#include "apps/eklo_server/core/sqlite_account_store.h"
#include "apps/eklo_server/tests/account_store_cases.h"

#include <QFileInfo>
#include <QTemporaryDir>

using namespace eklo::server;

namespace {

QTemporaryDir &store_dir() {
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

TEST(SqliteAccountStore, NewFileIsOwnerOnly) {
    QTemporaryDir dir;
    const QString path = dir.filePath("accounts.sqlite");
    SqliteAccountStore store(path);
    EXPECT_EQ(QFileInfo(path).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
              0);
}
