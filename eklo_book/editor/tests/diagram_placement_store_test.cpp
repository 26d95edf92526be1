/*
 * Runs the shared placement-store and planning checks on a SQLite book that the active profile
 * also points to.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/diagram_placement_store.h"
#include "eklo_book/editor/tests/placement_shelf.h"
#include "eklo_book/editor/tests/planning_checks.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

TEST(PlacementStore, SavesLevelsAndTextsOnSqlite) {
    fx::TemporaryDataHome home;
    const QString path = home.path("shelf.sqlite");
    // Creates the file once and closes it; the later connections open it without the create option
    // and rely on it being there.
    Connection::open_sqlite(path, {.create = true})->close();
    const QJsonObject file{
        {"active_profile", "test"},
        {"profiles",
         QJsonObject{{"test", QJsonObject::fromVariantMap(DatabaseConfig::create_sqlite(path).to_dict())}}}};
    home.write_config_file(QStringLiteral("db_profiles.json"), QJsonDocument(file).toJson());
    fx::check_placement_store([&] { return Connection::open_sqlite(path); }, QString(),
                              home.path("editor/book_editor_config.json"));
    // Works on the same file after the store check, so the two checks do not start from separate
    // books.
    fx::check_planning_writes_nothing([&] { return Connection::open_sqlite(path); }, QString());
}
