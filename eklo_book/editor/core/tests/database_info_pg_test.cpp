/*
 * Checks the database summary on PostgreSQL: tables are listed from the configured schema, the
 * three known ones are counted, and the place is shown as host, port and database instead of a
 * file.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/core/database_info.h"
#include "eklo_core/errors.h"

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

TEST(DatabaseInfoPg, ListsTheProfileSchemaAndShowsHostPortAndDatabase) {
    fx::PgTestSchema schema;
    if (!schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    ConnectionPtr c = schema.connect();
    for (const char *sql : {"CREATE TABLE books (book_id INTEGER)", "CREATE TABLE book_pages (page_id INTEGER)",
                            "CREATE TABLE book_diagrams (diagram_id INTEGER)", "INSERT INTO books VALUES (1), (2)",
                            "INSERT INTO book_pages VALUES (1)"})
        c->execute(sql, {});
    c->commit();
    const DatabaseConfig config = schema.config();
    const DatabaseInfo info = read_database_info(c, config);
    EXPECT_EQ(info.kind, "postgresql");
    EXPECT_EQ(info.tables, QStringList({"book_diagrams", "book_pages", "books"}));
    EXPECT_EQ(info.books, 2);
    EXPECT_EQ(info.pages, 1);
    EXPECT_EQ(info.diagrams, 0);
    // There is no file to measure, so the size stays 0, and a size of 0 leaves the "Size:" line
    // out of the text.
    EXPECT_EQ(info.size_mb, 0);
    EXPECT_EQ(info.path, QStringLiteral("%1:%2/%3").arg(config.pg_host).arg(config.pg_port).arg(config.pg_database));
    EXPECT_FALSE(database_info_text(info).contains("Size:"));

    DatabaseConfig hostile = config;
    // Only the schema name differs from the working configuration, so the ValueError is due to it.
    hostile.pg_schema = QStringLiteral("x; DROP TABLE books");
    EXPECT_THROW(read_database_info(c, hostile), eklo::core::ValueError);
    c->close();
}
