/*
 * Checks on PostgreSQL that set_levels compares the levels a caller was shown with the stored
 * ones, and changes nothing when one of them differs. A second connection makes the conflicting
 * change and reads the outcome.
 */
#include "eklo_book/editor/core/contents_store.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book;
namespace cs = eklo::book::editor::contents_store;
namespace fx = eklo::book::testing;

namespace {

TEST(ContentsStorePg, ALevelChangedByAnotherConnectionRefusesTheWholeUpdate) {
    fx::PgTestSchema schema;
    if (!schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    const QString s = schema.schema();
    const QString contents = qualified_table(s, "book_contents");
    ConnectionPtr c = schema.connect();
    BookshelfSchemaOptions options;
    options.schema = s;
    create_bookshelf_schema(c, options);
    c->execute(QStringLiteral("INSERT INTO %1 (book_id, book_name, pdf_path) VALUES (5, 'b', 'b.pdf')")
                   .arg(qualified_table(s, "books")));
    c->execute(QStringLiteral("INSERT INTO %1 (content_id, book_id, num_page, level) VALUES (1, 5, 5, 1), (2, 5, 5, "
                              "3), (3, 5, 9, 2)")
                   .arg(contents));
    c->commit();
    ConnectionPtr other = schema.connect();
    // Committed before the call, so the level 2 passed for entry 3 below is out of date.
    other->execute(QStringLiteral("UPDATE %1 SET level = 4 WHERE content_id = 3").arg(contents));
    other->commit();
    EXPECT_THROW(cs::set_levels(*c, s, 5, {{1, 1}, {2, 3}, {3, 2}}, 2), eklo::core::ValueError);
    QList<int> levels;
    for (const Row &r :
         other->execute(QStringLiteral("SELECT level FROM %1 ORDER BY content_id").arg(contents)).fetchall())
        levels << r[0].toInt();
    // Entries 1 and 2 keep their levels although theirs matched: one stale entry stops the whole
    // update.
    EXPECT_EQ(levels, QList<int>({1, 3, 4}));
    other->rollback();
    cs::set_levels(*c, s, 5, {{1, 1}, {2, 3}, {3, 4}}, 2);
    // The second connection sees the new levels without a commit in this test, so set_levels
    // commits its own work.
    EXPECT_EQ(other->execute(QStringLiteral("SELECT count(*) FROM %1 WHERE level = 2").arg(contents))
                  .fetchone()
                  .value()[0]
                  .toInt(),
              3);
    other->rollback();
    // A schema name that is no identifier raises ValueError.
    EXPECT_THROW(cs::set_levels(*c, "x; DROP", 5, {{1, 2}}, 3), eklo::core::ValueError);
    other->close();
    c->close();
}

} // namespace
