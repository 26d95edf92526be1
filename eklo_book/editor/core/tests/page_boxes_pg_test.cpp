/*
 * Repeats the shared page-box and editor checks on a PostgreSQL schema, and tries a malformed
 * schema name. Each test skips when no server is available. Those that read a shelf fill it over
 * their own connection, close that, and then activate a profile for the same schema, which is how
 * the reads find the data.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/core/tests/page_boxes_checks.h"
#include "eklo_book/editor/core/tests/problem_editor_diagram_checks.h"

using namespace eklo::book;
namespace fx = eklo::book::testing;

TEST(PageBoxesPg, ReadsOnPostgresql) {
    fx::PgTestSchema schema;
    if (!schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::TemporaryDataHome home;
    ConnectionPtr connection = schema.connect();
    const fx::BoxShelf shelf = fx::fill_box_shelf(connection, schema.schema());
    connection->close();
    fx::activate_profile(home, schema.config());
    fx::check_page_box_reads(shelf);
}

TEST(PageBoxesPg, ASchemaNameThatIsNoIdentifierIsRefused) {
    fx::PgTestSchema schema;
    if (!schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::TemporaryDataHome home;
    DatabaseConfig config = schema.config();
    config.pg_schema = QStringLiteral("books; DROP TABLE x");
    fx::activate_profile(home, config);
    // One bad profile shows two outcomes: the box read throws, while the page search reports no
    // page.
    EXPECT_ANY_THROW(read_page_boxes(7, 2));
    EXPECT_EQ(find_later_page_for_diagram(7, 101, 1), std::nullopt);
}

TEST(PageBoxesPg, TheDiagramAProblemEditorOpens) {
    fx::PgTestSchema schema;
    if (!schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::TemporaryDataHome home;
    ConnectionPtr connection = schema.connect();
    const fx::BoxShelf shelf = fx::fill_box_shelf(connection, schema.schema());
    connection->close();
    fx::activate_profile(home, schema.config());
    fx::check_diagram_reads_for_editor(shelf);
}
