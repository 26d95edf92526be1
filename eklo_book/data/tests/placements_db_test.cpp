/*
 * Runs placement and board size saves against a PostgreSQL schema, where a writer waits for a
 * locked row and check constraints guard the ranges. The fixture fills the schema and writes a
 * profile file, so calls without a connection reach the same tables as calls that are given one.
 * The tests cover a save that meets a second writer, the repair of missing view columns, and the
 * refusal of a resize based on a stale record.
 */
#include "eklo_book/data/board_sizes.h"
#include "eklo_book/data/placements.h"
#include "eklo_book/data/tests/bookshelf_fixture.h"
#include "eklo_book/db/postgres_pool.h"
#include "eklo_book/db/sql_executor_adapter.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_core/errors.h"
#include "eklo_shared/board_view/book_view_schema.h"

#include <QThread>
#include <gtest/gtest.h>
#include <thread>

using namespace eklo::book;
using namespace eklo::book::testing;
namespace core = eklo::core;

namespace {

class PgPlacements : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion in SetUp also keeps the test body from running, so no test goes on
        // without a usable schema.
        ASSERT_TRUE(pg.ok());
        auto c = pg.connect();
        ids = make_current_bookshelf(c, {pg.schema(), TableSpelling::LowerCase, true});
        c->close();
        const DatabaseConfig cfg = pg.config();
        // A single arg call replaces the lowest marker left, so host and port fill %1 and %2, and
        // the last call fills %3 to %6 in one go.
        home.write_config_file("db_profiles.json",
                               QString(R"({"profiles": {"pg": {"db_type": "postgresql", "pg_host": "%1", "pg_port": %2,
                                   "pg_database": "%3", "pg_user": "%4", "pg_password": "%5", "pg_schema": "%6"}},
                                   "active_profile": "pg"})")
                                   .arg(cfg.pg_host)
                                   .arg(cfg.pg_port)
                                   .arg(cfg.pg_database, cfg.pg_user, cfg.pg_password, pg.schema())
                                   .toUtf8());
    }
    TemporaryDataHome home;
    PgTestSchema pg;
    FixtureIds ids;
};

TEST_F(PgPlacements, SaveThroughTheActiveProfileWithRowLocks) {
    auto all = load_placements(ids.book_en, 1, 3);
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].link_id, ids.link_b);
    EXPECT_EQ(save_placements(ids.book_en, {{&all[0], BoardView(1, 9, 11, 19)}, {&all[1], BoardView(1, 9, 1, 9)}}), 2);
    EXPECT_EQ(load_placements(ids.book_en, 1, 1)[0].stored, BoardView(1, 9, 11, 19));

    // A second writer holds the link row, changes it and commits while the save waits for the lock:
    // the save then reads the new row and reports the conflict.
    auto other = pg.connect();
    // The update is left uncommitted, so this connection keeps the row locked until its commit
    // below.
    other->run("UPDATE " + pg.schema() + ".page_diagram_links SET n_var = 5 WHERE link_id = ?", {ids.link_b});
    QString error;
    // The saver needs a connection of its own, since the other one has to stay free to commit
    // while the saver waits. It writes error by reference, so error is read after join. Only
    // ValueError is caught; another exception would leave the thread function and end the whole
    // test program.
    std::thread saver([&] {
        try {
            auto c = pg.connect();
            save_placement(c, pg.schema(), ids.book_en, all[0], BoardView(2, 8, 11, 19));
        } catch (const core::ValueError &e) {
            error = e.message();
        }
    });
    // The pause gives the saver time to reach the lock. If it gets there later, it still finds
    // n_var changed from 1 to 5 and reports the same conflict.
    QThread::msleep(300);
    other->commit();
    saver.join();
    EXPECT_EQ(error, QString("Page 1, diagram 1: placement or SGF changed after analysis; run analysis again"));
    EXPECT_EQ(all[0].stored, BoardView(1, 9, 11, 19));
}

TEST_F(PgPlacements, BoardViewSchemaAddsTheCheckOnPostgres) {
    auto c = pg.connect();
    c->run("ALTER TABLE " + pg.schema() + ".page_diagram_links DROP CONSTRAINT page_diagram_board_view_check");
    c->run("ALTER TABLE " + pg.schema() + ".page_diagram_links DROP COLUMN is_arbitrary");
    c->commit();
    ConnectionSqlExecutor executor(c);
    // True means that something had to be added. The restored check then refuses the reversed
    // range 5 to 2 below.
    EXPECT_TRUE(eklo::shared::ensure_book_view_schema(executor, pg.schema()));
    c->commit();
    EXPECT_THROW(c->run("UPDATE " + pg.schema() + ".page_diagram_links SET col_from = 5, col_to = 2"),
                 core::IntegrityError);
    c->rollback();
}

TEST_F(PgPlacements, BoardSizesInOneTransaction) {
    auto all = load_placements(ids.book_en, 1, 3);
    auto c = pg.connect();
    // The save also puts the new range into all[1], so the resize starts from a current record and
    // turns the full range 1 to 9 into 1 to 7.
    save_placement(c, pg.schema(), ids.book_en, all[1], BoardView(1, 9, 1, 9));
    EXPECT_EQ(save_board_sizes(c, pg.schema(), ids.book_en, {all[1]}, 7), 1);
    EXPECT_EQ(c->run("SELECT sgf FROM " + pg.schema() + ".book_diagrams WHERE diagram_id = ?", {ids.diagram9})
                  .rows[0][0]
                  .toString(),
              QString("(;GM[1]SZ[7]AB[cc])"));
    EXPECT_EQ(load_placements(c, pg.schema(), ids.book_en, 1, 1)[1].stored, BoardView(1, 7, 1, 7));
    // The SGF changed under the stale record: refused, nothing written.
    EXPECT_THROW(save_board_sizes(c, pg.schema(), ids.book_en, {all[1]}, 5), core::ValueError);
    // The refused save must end the transaction it worked in, which leaves the connection ready
    // for the next call.
    EXPECT_FALSE(c->in_transaction());
    EXPECT_EQ(load_placements(c, pg.schema(), ids.book_en, 1, 1)[1].stored, BoardView(1, 7, 1, 7));
}

} // namespace
