// Analysis, planning and previews of the workflow window read a SQLite book and write nothing.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/tests/dgr_workflow_review_checks.h"
#include "eklo_book/editor/tests/placement_shelf.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace fx = eklo::book::testing;
using eklo::book::Connection;
using eklo::book::DatabaseConfig;

TEST(WorkflowReviewSqlite, AnalysisPlanningAndPreviewsWriteNothing) {
    fx::TemporaryDataHome home;
    const QString path = home.path("shelf.sqlite");
    // The book is filled before the profile names it, and both lie in the temporary home, so the
    // run stays away from the user's own data.
    fx::fill_placement_shelf(Connection::open_sqlite(path, {.create = true}), QString());
    // The window reaches the book through the active profile, which therefore has to point to the
    // same file as the connections made below.
    const QJsonObject profiles{
        {"active_profile", "test"},
        {"profiles",
         QJsonObject{{"test", QJsonObject::fromVariantMap(DatabaseConfig::create_sqlite(path).to_dict())}}}};
    home.write_config_file(QStringLiteral("db_profiles.json"), QJsonDocument(profiles).toJson());
    fx::check_review_writes_nothing([&] { return Connection::open_sqlite(path); }, QString(), home.path());
}
