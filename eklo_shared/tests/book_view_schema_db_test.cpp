/*
 * Runs the book view migration against a live PostgreSQL server, inside a scratch schema that the
 * test creates and drops. The migration returns true when it changed the table and false when
 * there was no table or nothing left to add, and the test reads those results in sequence. It then
 * checks the values given to an existing row and the ranges that the new check constraint refuses.
 */
#include "eklo_core/testing/postgres_test_server.h"
#include "eklo_shared/board_view/book_view_schema.h"
#include "eklo_shared/tests/qt_sql_executor.h"

#include <gtest/gtest.h>

using namespace eklo::shared;
using eklo::core::SqlDialect;

TEST(BookViewSchemaPostgres, AddsColumnsAndCheckInTheSchema) {
    const auto server = eklo::testing::postgres_test_server();
    ASSERT_TRUE(server);
    {
        // The database handle and the executor live only in this inner block, because Qt wants no
        // handle left on a connection when removeDatabase runs.
        QSqlDatabase db = eklo::testing::postgres_test_database(*server, "book_view_pg");
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QtSqlExecutor sql(db, SqlDialect::PostgreSQL);
        // Clears what an interrupted earlier run may have left behind.
        sql.execute("DROP SCHEMA IF EXISTS board_view_test CASCADE");
        sql.execute("CREATE SCHEMA board_view_test");
        EXPECT_THROW(ensure_book_view_schema(sql, "board_view_test\"; DROP SCHEMA public; --"), eklo::core::ValueError);
        EXPECT_THROW(ensure_book_view_schema(sql, ""), eklo::core::ValueError);
        // The schema exists but has no table yet, which is reported as no change and not as an
        // error.
        EXPECT_FALSE(ensure_book_view_schema(sql, "board_view_test"));
        // The table already has row_to, so the migration meets a partly upgraded table and must
        // add only what is missing.
        sql.execute("CREATE TABLE board_view_test.page_diagram_links (link_id serial PRIMARY KEY, page_id integer, "
                    "row_to integer)");
        sql.execute("INSERT INTO board_view_test.page_diagram_links (page_id) VALUES (1)");

        ASSERT_TRUE(db.transaction());
        // PostgreSQL rolls back schema changes too, so the columns vanish again and the next call
        // must once more return true.
        EXPECT_TRUE(ensure_book_view_schema(sql, "board_view_test"));
        ASSERT_TRUE(db.rollback()); // the caller's transaction decides
        // A schema name written in capitals means the schema it folds to, as in unquoted SQL.
        EXPECT_TRUE(ensure_book_view_schema(sql, "Board_View_Test"));
        EXPECT_FALSE(ensure_book_view_schema(sql, "board_view_test"));

        const auto rows = sql.execute("SELECT col_from, is_arbitrary FROM board_view_test.page_diagram_links");
        ASSERT_EQ(rows.size(), 1);
        EXPECT_TRUE(rows[0][0].isNull());
        EXPECT_FALSE(rows[0][1].toBool());
        // The check refuses ranges outside 1..52, half ranges and an arbitrary flag without ranges.
        const char *refused[] = {
            "INSERT INTO board_view_test.page_diagram_links (col_from, col_to) VALUES (0, 5)",
            "INSERT INTO board_view_test.page_diagram_links (col_from, col_to) VALUES (6, 5)",
            "INSERT INTO board_view_test.page_diagram_links (row_from, row_to) VALUES (1, 53)",
            "INSERT INTO board_view_test.page_diagram_links (col_from) VALUES (3)",
            "INSERT INTO board_view_test.page_diagram_links (is_arbitrary) VALUES (true)",
        };
        // No transaction is open here, so each refused statement fails by itself; inside one, the
        // first failure would make the later statements fail for the wrong reason.
        for (const char *statement : refused)
            EXPECT_THROW(sql.execute(statement), eklo::core::DatabaseError) << statement;
        sql.execute("INSERT INTO board_view_test.page_diagram_links (col_from, col_to, row_from, row_to, is_arbitrary) "
                    "VALUES (5, 14, 5, 14, true)");
        sql.execute("DROP SCHEMA board_view_test CASCADE");
        db.close();
    }
    QSqlDatabase::removeDatabase("book_view_pg");
}
