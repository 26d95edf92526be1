#pragma once
// The throwaway PostgreSQL server that scripts/test.sh starts for the tests, read from the
// EKLO_TEST_PG_* variables. Database tests never skip: without the server they fail, saying why.
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace eklo::testing {

struct PostgresTestServer {
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString database;
};

// The server, or nullopt after recording a test failure that explains how to get one.
std::optional<PostgresTestServer> postgres_test_server();

// A QPSQL connection to the server under `connection_name`, set up but not yet opened.
QSqlDatabase postgres_test_database(const PostgresTestServer &server, const QString &connection_name);

} // namespace eklo::testing
