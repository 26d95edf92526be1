/*
 * Runs the same migration on a SQLite file in a temporary directory, with an empty schema name.
 * The steps build on each other: no table, then a table lacking some columns, then a complete one,
 * where a further call must report no change.
 */
#include "eklo_shared/board_view/book_view_schema.h"
#include "eklo_shared/tests/qt_sql_executor.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::shared;
using eklo::core::SqlDialect;

namespace {

// Names come in table order, which lets the test check that new columns are appended after the old
// ones.
QStringList columns(QtSqlExecutor &sql, const QString &table = "page_diagram_links") {
    QStringList names;
    for (const QVariantList &row : sql.execute(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table)))
        names.append(row.value(0).toString());
    return names;
}

} // namespace

TEST(BookViewSchema, SqliteAddsMissingColumnsOnce) {
    // Declared outside the inner block so that the directory outlives the open connection to the
    // file in it.
    QTemporaryDir dir;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "book_view_sqlite");
        db.setDatabaseName(dir.filePath("books.db"));
        ASSERT_TRUE(db.open());
        QtSqlExecutor sql(db, SqlDialect::SQLite);
        EXPECT_FALSE(ensure_book_view_schema(sql, "")); // no table yet
        // With col_from already present, only the four other columns are to be added.
        sql.execute("CREATE TABLE page_diagram_links (link_id INTEGER PRIMARY KEY, page_id INTEGER, col_from INTEGER)");
        sql.execute("INSERT INTO page_diagram_links (page_id) VALUES (7)");
        ASSERT_TRUE(db.transaction());
        EXPECT_TRUE(ensure_book_view_schema(sql, ""));
        ASSERT_TRUE(db.commit());
        EXPECT_EQ(columns(sql),
                  (QStringList{"link_id", "page_id", "col_from", "col_to", "row_from", "row_to", "is_arbitrary"}));
        const auto rows = sql.execute("SELECT col_from, row_to, is_arbitrary FROM page_diagram_links");
        ASSERT_EQ(rows.size(), 1);
        EXPECT_TRUE(rows[0][0].isNull()); // existing rows get no range
        EXPECT_TRUE(rows[0][1].isNull());
        // SQLite has no boolean type, so the flag's default reads as the integer 0.
        EXPECT_EQ(rows[0][2].toInt(), 0);
        EXPECT_FALSE(ensure_book_view_schema(sql, "")); // nothing left to add
        EXPECT_THROW(ensure_book_view_schema(sql, "main; DROP TABLE x"), eklo::core::ValueError);
        EXPECT_TRUE(columns(sql).contains("is_arbitrary"));
        db.close();
    }
    QSqlDatabase::removeDatabase("book_view_sqlite");
}
