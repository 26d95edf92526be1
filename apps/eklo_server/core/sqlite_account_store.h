#pragma once
// The default account store: one SQLite file, created owner-only when new, WAL journal.
#include "apps/eklo_server/core/sql_account_store.h"

namespace eklo::server {

class SqliteAccountStore : public SqlAccountStore {
public:
    // DatabaseError when the file cannot be opened or its tables made.
    explicit SqliteAccountStore(const QString &path);
};

} // namespace eklo::server
