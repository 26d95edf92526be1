/*
 * Exercises the linking of games to ids of outside sources, and the filling of empty rank and
 * rating cells, against a live PostgreSQL database. A shared fixture seeds players and undated
 * games; a test then writes through link() or plain SQL and compares rows read back as strings,
 * cells joined by '|'. Setup is committed first, because the second client and the backfills use
 * connections of their own and see only committed rows.
 */
#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_games_db/core/tests/games_base_fixture.h"
#include "eklo_games_db/services/game_backfills.h"
#include "eklo_games_db/services/game_external_refs.h"

#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace eklo::games;
using eklo::games::testing::TestGamesBase;

namespace {

struct GamesWithPlayers : ::testing::Test {
    TestGamesBase base;
    void SetUp() override {
        ASSERT_TRUE(base.ok());
        auto c = base.connect();
        c->run("INSERT INTO players (player_id, player_name) VALUES (1, 'Ann'), (2, 'Bo'), (3, 'Cy')");
        for (int id : {7, 8, 9}) {
            c->run("INSERT INTO gogames (game_id, black_player_id, white_player_id, num_moves, game_record) "
                   "VALUES (?, 1, 2, 0, '')",
                   {id});
        }
        c->commit();
    }
    qint64 link(eklo::book::Connection &c, qint64 game, const QString &source, const QVariant &id,
                double confidence = 0.9, const std::optional<QString> &url = std::nullopt) {
        // The guard lives until the return value has been made, so the whole upsert runs inside it
        // and an exception from the upsert unwinds through it.
        eklo::book::Transaction t(c);
        return upsert_game_external_ref(c, game, source, id, url, "exact", confidence, "{}");
    }
    // True once some session waits for an advisory lock.
    bool someone_waits() {
        auto watch = base.connect();
        // Polls up to 500 times with 10 ms pauses, so it gives up after roughly five seconds
        // instead of hanging the test.
        for (int k = 0; k < 500; ++k) {
            const bool waiting = watch->run("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted")
                                     .rows[0][0]
                                     .toInt() > 0;
            watch->rollback();
            if (waiting) return true;
            QThread::msleep(10);
        }
        return false;
    }
};

TEST_F(GamesWithPlayers, AGameKeepsOneLinkPerSourceAndAnOutsideIdOneGame) {
    auto c = base.connect();
    const qint64 first = link(*c, 7, "cwa", 42, 0.5, QString("http://cwa/42"));
    // No address is passed this time, so the stored one stays while the confidence moves from 0.5
    // to 0.75 in the same row.
    EXPECT_EQ(link(*c, 7, "cwa", 42, 0.75), first);
    EXPECT_EQ(base.rows("SELECT game_id, external_id, source_url, confidence FROM game_external_refs"),
              QStringList{"7|42|http://cwa/42|0.75"});

    try {
        link(*c, 8, "cwa", QString("42"));
        ADD_FAILURE() << "no conflict";
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), "cwa:42 already points to Game_ID 7");
    }
    // The game keeps the first id its source gave it.
    EXPECT_EQ(link(*c, 7, "cwa", 43, 1.0, QString("http://cwa/43")), first);
    EXPECT_EQ(base.rows("SELECT game_id, external_id, source_url, confidence FROM game_external_refs"),
              QStringList{"7|42|http://cwa/43|1"});

    const qint64 other_source = link(*c, 8, "higo", 42);
    EXPECT_NE(other_source, first);
    EXPECT_EQ(base.rows("SELECT source, game_id, external_id, match_method, verified_at IS NOT NULL "
                        "FROM game_external_refs ORDER BY ref_id"),
              (QStringList{"cwa|7|42|exact|true", "higo|8|42|exact|true"}));
}

TEST_F(GamesWithPlayers, ALinkIsWrittenOnlyWhenTheCallerCommits) {
    auto c = base.connect();
    {
        // The upsert does not commit by itself: rolling back the caller's transaction removes the
        // row. The block ends this guard before link() opens another on the same connection.
        eklo::book::Transaction t(*c);
        upsert_game_external_ref(*c, 7, "kba", 5, std::nullopt, "exact", 1.0, "{}");
        t.rollback();
    }
    EXPECT_EQ(base.count("game_external_refs"), 0);
    // A confidence of 1.5 is refused by the database, hence DatabaseError and not the ValueError
    // of a link conflict.
    EXPECT_THROW(link(*c, 7, "kba", 6, 1.5), eklo::core::DatabaseError);
    EXPECT_EQ(base.count("game_external_refs"), 0);
}

// Linking one outside id from two clients at once: the second waits and then sees the first one's
// row (the same game: that row is renewed; another game: the conflict), never the unique key.
TEST_F(GamesWithPlayers, TwoClientsLinkingOneOutsideIdAtOnceWaitForEachOther) {
    for (const qint64 second_game : {7, 8}) {
        auto first = base.connect();
        first->run("DELETE FROM game_external_refs");
        first->commit();
        eklo::book::Transaction t(*first);
        // The row stays uncommitted until t.commit(), and that open transaction is what the other
        // client must wait for.
        const qint64 ref = upsert_game_external_ref(*first, 7, "cwa", 42, std::nullopt, "exact", 0.5, "{}");
        qint64 second_ref = -1;
        QString second_error;
        std::thread second([&] {
            auto own = base.connect();
            // An exception leaving a thread's function would end the process, so the message is
            // carried out in a variable instead.
            try {
                second_ref = link(*own, second_game, "cwa", 42);
            } catch (const eklo::core::Error &e) {
                second_error = e.message();
            }
            own->close();
        });
        // EXPECT and not ASSERT: returning from the test here would destroy a joinable
        // std::thread, which terminates the program.
        EXPECT_TRUE(someone_waits());
        // The commit has to come before join(), since the second client cannot finish while the
        // first transaction is open. After join() the results can be read without a race.
        t.commit();
        second.join();
        if (second_game == 7) {
            EXPECT_EQ(second_ref, ref);
            EXPECT_EQ(second_error, "");
        } else {
            EXPECT_EQ(second_error, "cwa:42 already points to Game_ID 7");
        }
        EXPECT_EQ(base.count("game_external_refs"), 1);
    }
}

TEST_F(GamesWithPlayers, BackfillsFillOnlyEmptyCellsOfDatedGames) {
    {
        auto c = base.connect();
        // Game 7 takes for each side the latest rank not after 2011-06-01: 19 for black, 12 for
        // white. 'circa 1990', '1998s' and NULL count as no date, or game 10 would get ranks from
        // them.
        c->run("INSERT INTO PlayerRankings (player_id, rank_code, source, valid_from) VALUES "
               "(1, 15, 't', '2000'), (1, 19, 't', '2010-05-01'), (2, 12, 't', '2005'), "
               "(3, 14, 't', 'circa 1990'), (3, 13, 't', NULL), (1, 16, 't', '1998s')");
        // Player 2's only rating is from 2015, later than any game here, so white_rating stays
        // empty throughout.
        c->run("INSERT INTO player_ratings (player_id, rating_date, rating, source) VALUES "
               "(1, '2001-01-01', 3500, 't'), (2, '2015-01-01', 3100, 't')");
        // 7: dated 2011, nothing filled by the file; 8: dated 2001 with ranks and a rating from the
        // file; 9: undated; 10: dated before every usable observation of its players.
        c->run("UPDATE gogames SET game_date = '2011-06-01' WHERE game_id = 7");
        c->run("INSERT INTO gogames (game_id, black_player_id, white_player_id, num_moves, game_record, game_date) "
               "VALUES (10, 3, 1, 0, '', '1999-12-31')");
        // These values differ from what the observations would give black (rank 15, rating 3500),
        // so an overwrite would show.
        c->run("UPDATE gogames SET game_date = '2001-06-01', black_rank = 3, white_rank = 4, black_rating = 2000 "
               "WHERE game_id = 8");
        c->commit();
    }
    GameRankBackfill ranks(base.conn_params());
    GameRatingBackfill ratings(base.conn_params());
    const BackfillCounts none{{"black", 0}, {"white", 0}};
    EXPECT_EQ(ranks.preview(), (BackfillCounts{{"black", 1}, {"white", 1}}));
    EXPECT_EQ(ratings.preview(), (BackfillCounts{{"black", 1}, {"white", 0}}));
    EXPECT_EQ(ranks.apply(), (BackfillCounts{{"black", 1}, {"white", 1}}));
    EXPECT_EQ(ratings.apply(), (BackfillCounts{{"black", 1}, {"white", 0}}));
    EXPECT_EQ(base.rows("SELECT game_id, black_rank, white_rank, black_rating, white_rating FROM gogames "
                        "ORDER BY game_id"),
              (QStringList{"7|19|12|3500|null", "8|3|4|2000|null", "9|null|null|null|null", "10|null|null|null|null"}));
    EXPECT_EQ(ranks.preview(), none);
    EXPECT_EQ(ranks.apply(), none);
    EXPECT_EQ(ratings.apply(), none);
}

TEST_F(GamesWithPlayers, AFailingBackfillLeavesBothColoursAsTheyWere) {
    {
        auto c = base.connect();
        c->run("INSERT INTO PlayerRankings (player_id, rank_code, source, valid_from) VALUES "
               "(1, 15, 't', '2000'), (2, 12, 't', '2000')");
        c->run("UPDATE gogames SET game_date = '2011-06-01'");
        // White's cells refuse the value, after black's were filled.
        c->run("ALTER TABLE gogames ADD CONSTRAINT white_rank_small CHECK (white_rank < 10)");
        c->commit();
    }
    EXPECT_THROW(GameRankBackfill(base.conn_params()).apply(), eklo::core::DatabaseError);
    // Black's 15 passes the check and white's 12 breaks it; zero filled rows show that black's
    // update was undone as well.
    EXPECT_EQ(base.rows("SELECT count(*) FROM gogames WHERE black_rank IS NOT NULL OR white_rank IS NOT NULL"),
              QStringList{"0"});
}

} // namespace
