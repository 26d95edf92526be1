#pragma once
// The account store in one schema of a PostgreSQL database (made when missing). The connection
// is opened once; a server that loses it answers 500 until it is restarted.
#include "apps/eklo_server/core/sql_account_store.h"

namespace eklo::server {

struct PostgresSettings {
    QString host = QStringLiteral("127.0.0.1");
    int port = 5432;
    QString database;
    QString user;
    QString password;
    QString schema = QStringLiteral("eklo_server");
};

class PostgresAccountStore final : public SqlAccountStore {
public:
    // ValueError for a schema name that is not a plain lower-case identifier; ConnectionError
    // when the server cannot be reached or refuses the login; DatabaseError otherwise.
    explicit PostgresAccountStore(const PostgresSettings &settings);
};

} // namespace eklo::server
