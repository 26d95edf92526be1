// The frame-style commands read a PostgreSQL book and write nothing to it.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/tests/frame_styles_checks.h"
#include "eklo_book/editor/tests/placement_shelf.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace fx = eklo::book::testing;

TEST(FrameStylesPg, PlanningWritesNothing) {
    fx::PgTestSchema schema;
    if (!schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::TemporaryDataHome home;
    fx::fill_placement_shelf(schema.connect(), schema.schema());
    // The commands find their book through the active profile, so the test schema's connection
    // settings are written as profile "test" before the check starts.
    const QJsonObject file{{"active_profile", "test"},
                           {"profiles", QJsonObject{{"test", QJsonObject::fromVariantMap(schema.config().to_dict())}}}};
    home.write_config_file(QStringLiteral("db_profiles.json"), QJsonDocument(file).toJson());
    // The check gets a function instead of an open connection, so it can connect to the same
    // schema whenever it needs to look at the tables.
    fx::check_frame_planning_writes_nothing([&] { return schema.connect(); }, schema.schema(),
                                            home.path("editor/book_editor_config.json"));
}
