/*
 * Runs the shared placement and planning checks on a SQLite file, then checks that a repository is
 * tied to the database that was active when it was made.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/profiles/diagram_placement_store.h"
#include "eklo_book/editor/profiles/tests/placement_shelf.h"
#include "eklo_book/editor/profiles/tests/planning_checks.h"

#include "eklo_core/errors.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

TEST(PlacementStore, SavesLevelsAndTextsOnSqlite) {
    fx::TemporaryDataHome home;
    const QString path = home.path("shelf.sqlite");
    // The file is created and closed first, because the later calls open it without the create
    // option.
    Connection::open_sqlite(path, {.create = true})->close();
    const QJsonObject file{
        {"active_profile", "test"},
        {"profiles",
         QJsonObject{{"test", QJsonObject::fromVariantMap(DatabaseConfig::create_sqlite(path).to_dict())}}}};
    home.write_config_file(QStringLiteral("db_profiles.json"), QJsonDocument(file).toJson());
    fx::check_placement_store([&] { return Connection::open_sqlite(path); }, QString(),
                              home.path("editor/book_editor_config.json"));
    fx::check_planning_writes_nothing([&] { return Connection::open_sqlite(path); }, QString());

    // A repository made on one database refuses to work on another that became active since.
    editor::diagram_placement_store::PlacementRepository repository({5});
    const QString other = home.path("other.sqlite");
    Connection::open_sqlite(other, {.create = true})->close();
    // The profile keeps its name and differs in the database path alone, so comparing profile
    // names would not notice the change.
    const QJsonObject moved{
        {"active_profile", "test"},
        {"profiles",
         QJsonObject{{"test", QJsonObject::fromVariantMap(DatabaseConfig::create_sqlite(other).to_dict())}}}};
    home.write_config_file(QStringLiteral("db_profiles.json"), QJsonDocument(moved).toJson());
    try {
        repository.load();
        ADD_FAILURE() << "no refusal";
    } catch (const eklo::core::Error &e) {
        EXPECT_EQ(e.message(), "The active database changed. Reopen Translator.");
    }
}
