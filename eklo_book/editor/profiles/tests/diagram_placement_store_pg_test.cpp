/*
 * Runs the shared placement and planning checks on a PostgreSQL test schema, with a temporary data
 * home whose active profile points to that same schema.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/profiles/tests/placement_shelf.h"
#include "eklo_book/editor/profiles/tests/planning_checks.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

TEST(PlacementStorePg, SavesLevelsAndTextsOnPostgresql) {
    fx::PgTestSchema schema;
    // GTEST_SKIP returns from the test, so nothing below runs without a usable schema.
    if (!schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::TemporaryDataHome home;
    const QJsonObject file{{"active_profile", "test"},
                           {"profiles", QJsonObject{{"test", QJsonObject::fromVariantMap(schema.config().to_dict())}}}};
    home.write_config_file(QStringLiteral("db_profiles.json"), QJsonDocument(file).toJson());
    fx::check_placement_store([&] { return schema.connect(); }, schema.schema(), home.path("book_editor_config.json"));
    fx::check_planning_writes_nothing([&] { return schema.connect(); }, schema.schema());
}
