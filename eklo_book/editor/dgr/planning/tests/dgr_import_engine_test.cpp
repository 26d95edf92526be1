/*
 * Runs the shared engine checks on a SQLite file and on a PostgreSQL schema, and tests the time
 * stamp of the output names directly. Each test builds its own shelf, because the checks change
 * links, diagrams and files. The PostgreSQL tests are skipped when the schema is not available,
 * and the check of stale temporary files runs on SQLite alone.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/dgr/planning/tests/dgr_import_engine_checks.h"

#include "eklo_book/editor/dgr/planning/dgr_import_engine.h"

#include <QDateTime>
#include <chrono>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

struct SqliteShelf {
    // Declared first because `path` is initialised from it; it is also destroyed last.
    fx::TemporaryDataHome home;
    QString path = home.path("shelf.sqlite");
    fx::ImportShelf shelf;
    SqliteShelf() {
        // Creates the database file, so that the connections opened later need no create option.
        Connection::open_sqlite(path, {.create = true})->close();
        // The callback captures `this`, so the object must stay where it was built.
        shelf.connect = [this] { return Connection::open_sqlite(path); };
        shelf.config = DatabaseConfig::create_sqlite(path);
        shelf.folder = home.path("files");
        fx::fill_import_shelf(shelf);
    }
};

struct PgShelf {
    fx::TemporaryDataHome home;
    fx::PgTestSchema schema;
    fx::ImportShelf shelf;
    PgShelf() {
        // Leaves the shelf unfilled and without a connection, so a test must ask schema.ok()
        // before using it.
        if (!schema.ok()) return;
        shelf.connect = [this] { return schema.connect(); };
        shelf.config = schema.config();
        shelf.folder = home.path("files");
        fx::fill_import_shelf(shelf);
    }
};

} // namespace

// Checks that microseconds keep their leading zeros and carry over: 1000001 µs after 14:25:01
// gives 142502_000001.
TEST(DgrImportEngine, TimeStampsCarryTheRealMicroseconds) {
    using namespace std::chrono;
    const QDateTime local(QDate(2024, 1, 31), QTime(14, 25, 1));
    const system_clock::time_point second{seconds(local.toSecsSinceEpoch())};
    struct Case {
        microseconds after;
        const char *stamp;
    };
    for (const Case &c :
         {Case{microseconds(0), "20240131_142501_000000"}, Case{microseconds(1), "20240131_142501_000001"},
          Case{microseconds(123456), "20240131_142501_123456"}, Case{microseconds(999999), "20240131_142501_999999"},
          Case{microseconds(1000001), "20240131_142502_000001"}}) {
        EXPECT_EQ(editor::dgr_sequence_import::import_time_stamp(second + c.after), c.stamp) << c.after.count();
    }
}

// The temporary shelf lives until the end of the full expression, so the reference stays valid
// throughout the check.
TEST(DgrImportEngine, ImportsThePlannedLinks) { fx::check_engine_imports_planned_links(SqliteShelf().shelf); }
TEST(DgrImportEngine, RefusesBeforeWriting) { fx::check_engine_refuses_before_writing(SqliteShelf().shelf); }
TEST(DgrImportEngine, RefusesAGameChangedSincePreview) {
    fx::check_engine_refuses_a_game_changed_since_preview(SqliteShelf().shelf);
}
TEST(DgrImportEngine, RollsBackAFailureInTheMiddle) {
    fx::check_engine_rolls_back_a_failure_in_the_middle(SqliteShelf().shelf);
}
TEST(DgrImportEngine, RemovesItsStaleTemporaryFiles) {
    fx::check_engine_removes_its_stale_temporary_files(SqliteShelf().shelf);
}

TEST(DgrImportEnginePg, ImportsThePlannedLinks) {
    PgShelf s;
    if (!s.schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_engine_imports_planned_links(s.shelf);
}
TEST(DgrImportEnginePg, RefusesBeforeWriting) {
    PgShelf s;
    if (!s.schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_engine_refuses_before_writing(s.shelf);
}
TEST(DgrImportEnginePg, RefusesAGameChangedSincePreview) {
    PgShelf s;
    if (!s.schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_engine_refuses_a_game_changed_since_preview(s.shelf);
}
TEST(DgrImportEnginePg, RollsBackAFailureInTheMiddle) {
    PgShelf s;
    if (!s.schema.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_engine_rolls_back_a_failure_in_the_middle(s.shelf);
}
