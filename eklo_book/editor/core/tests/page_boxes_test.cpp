/*
 * Runs the page-box, viewer and editor reads on temporary SQLite files. A test that needs data
 * creates the file, fills it, closes its connection and then activates a profile with the same
 * path, since the reads are given no connection of their own. Two further cases cover a database
 * file that does not exist and an older table layout.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/core/tests/page_boxes_checks.h"
#include "eklo_book/editor/core/tests/problem_editor_diagram_checks.h"

#include <QSqlDatabase>

using namespace eklo::book;
namespace fx = eklo::book::testing;

TEST(PageBoxes, ReadsOnSqlite) {
    fx::TemporaryDataHome home;
    const QString shelf_path = home.path("shelf.sqlite");
    ConnectionPtr connection = Connection::open_sqlite(shelf_path, {.create = true});
    const fx::BoxShelf shelf = fx::fill_box_shelf(connection);
    connection->close();
    fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf_path));
    fx::check_page_box_reads(shelf);
}

TEST(PageBoxes, ReadsFailSoftWithoutADatabase) {
    fx::TemporaryDataHome home;
    fx::activate_profile(home, DatabaseConfig::create_sqlite(home.path("missing.sqlite")));
    // The box read throws, while the page search and the markup test turn the failure into their
    // "nothing found" answers, so their callers cannot tell it from a page without diagrams.
    EXPECT_ANY_THROW(read_page_boxes(7, 2));
    EXPECT_EQ(find_later_page_for_diagram(7, 101, 1), std::nullopt);
    EXPECT_FALSE(page_has_diagram_markup(7, 2));
}

TEST(PageBoxes, OlderFilesKeepDiagramsInBookDias) {
    fx::TemporaryDataHome home;
    const QString shelf_path = home.path("old.sqlite");
    ConnectionPtr connection = Connection::open_sqlite(shelf_path, {.create = true});
    connection->execute("CREATE TABLE Book_Dias (Dia_ID INTEGER PRIMARY KEY, Book_ID INTEGER, Dia_Name TEXT, SGF TEXT, "
                        "Symmetry INTEGER, W INTEGER, H INTEGER)");
    connection->execute("INSERT INTO Book_Dias VALUES (5, 1, 'Old', '(;SZ[9])', 0, 9, 9)");
    // Committed before the close, so the row is in the file when the reader opens it separately.
    connection->commit();
    connection->close();
    fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf_path));
    const std::optional<QVariantMap> record = read_diagram_for_viewer(5);
    ASSERT_TRUE(record);
    // The table above has no Board_Part column, so the read itself supplies "full".
    EXPECT_EQ(record->value("Board_Part").toString(), QStringLiteral("full"));
    EXPECT_EQ(record->value("SGF").toString(), QStringLiteral("(;SZ[9])"));
    EXPECT_FALSE(read_diagram_for_viewer(6));
}

TEST(PageBoxes, TheDiagramAProblemEditorOpens) {
    fx::TemporaryDataHome home;
    const QString shelf_path = home.path("shelf.sqlite");
    ConnectionPtr connection = Connection::open_sqlite(shelf_path, {.create = true});
    const fx::BoxShelf shelf = fx::fill_box_shelf(connection);
    connection->close();
    fx::activate_profile(home, DatabaseConfig::create_sqlite(shelf_path));
    fx::check_diagram_reads_for_editor(shelf);
}
