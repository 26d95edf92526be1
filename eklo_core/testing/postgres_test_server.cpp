/*
 * Collects the test server's address and login from the environment and turns them into a named Qt
 * connection. A caller checks the optional first, passes its value to postgres_test_database, then
 * opens the connection itself.
 */
#include "eklo_core/testing/postgres_test_server.h"

#include <gtest/gtest.h>

namespace eklo::testing {

std::optional<PostgresTestServer> postgres_test_server() {
    PostgresTestServer server;
    server.host = qEnvironmentVariable("EKLO_TEST_PG_HOST");
    // An unset or non-numeric port reads as 0, which the check below treats as missing.
    server.port = qEnvironmentVariableIntValue("EKLO_TEST_PG_PORT");
    server.user = qEnvironmentVariable("EKLO_TEST_PG_USER");
    server.password = qEnvironmentVariable("EKLO_TEST_PG_PASSWORD");
    server.database = qEnvironmentVariable("EKLO_TEST_PG_DATABASE");
    // The password may be empty; the other four fields are required.
    if (server.host.isEmpty() || server.port == 0 || server.user.isEmpty() || server.database.isEmpty()) {
        ADD_FAILURE() << "No PostgreSQL test server: EKLO_TEST_PG_HOST/PORT/USER/PASSWORD/DATABASE are not set. "
                         "Run the tests through scripts/test.sh, which starts one.";
        return std::nullopt;
    }
    return server;
}

QSqlDatabase postgres_test_database(const PostgresTestServer &server, const QString &connection_name) {
    // Qt keeps the connection under this name until removeDatabase is called, so each caller needs
    // its own name.
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", connection_name);
    db.setHostName(server.host);
    db.setPort(server.port);
    db.setUserName(server.user);
    db.setPassword(server.password);
    db.setDatabaseName(server.database);
    return db;
}

} // namespace eklo::testing
