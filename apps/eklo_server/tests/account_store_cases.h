#pragma once
// The account store cases, run over each back end: the unit binary instantiates them on SQLite,
// the db binary on the PostgreSQL test server.
#include "apps/eklo_server/core/account_store.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace eklo::server::test {

struct StoreBackend {
    const char *name;
    // Opens the store named `key`; the same key opens the same data again.
    std::function<std::unique_ptr<AccountStore>(const QString &key)> open;
    // Removes what the store named `key` left behind (may be empty).
    std::function<void(const QString &key)> drop;
};

inline void PrintTo(const StoreBackend &backend, std::ostream *os) { *os << backend.name; }

class AccountStoreTest : public ::testing::TestWithParam<StoreBackend> {
protected:
    void SetUp() override;
    void TearDown() override;
    void reopen();

    QString key;
    std::unique_ptr<AccountStore> store;
};

inline std::string backend_name(const ::testing::TestParamInfo<StoreBackend> &info) { return info.param.name; }

} // namespace eklo::server::test
