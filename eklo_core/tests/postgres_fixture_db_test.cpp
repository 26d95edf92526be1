/*
 * Sends a non-ASCII name to the test server and back through a named connection, then removes that
 * connection.
 */
#include "eklo_core/testing/postgres_test_server.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

TEST(PostgresFixture, RoundTripOnTheTestServer) {
    const auto server = eklo::testing::postgres_test_server();
    // Stops the test here, because the optional is dereferenced below.
    ASSERT_TRUE(server);
    {
        // The inner block destroys the query and the connection object before removeDatabase,
        // which must not run while either is in use.
        QSqlDatabase db = eklo::testing::postgres_test_database(*server, "fixture");
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        // A temporary table disappears with its connection, so a second run does not meet it.
        ASSERT_TRUE(q.exec("CREATE TEMP TABLE t (id serial PRIMARY KEY, name text)"));
        // RETURNING makes the insert yield a row, from which the new id is read.
        ASSERT_TRUE(q.prepare("INSERT INTO t (name) VALUES (?) RETURNING id"));
        q.addBindValue(QString("Ко-борьба"));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        ASSERT_TRUE(q.next());
        const int id = q.value(0).toInt();
        ASSERT_TRUE(q.prepare("SELECT name FROM t WHERE id = ?"));
        q.addBindValue(id);
        ASSERT_TRUE(q.exec());
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QString("Ко-борьба"));
        db.close();
    }
    QSqlDatabase::removeDatabase("fixture");
}
