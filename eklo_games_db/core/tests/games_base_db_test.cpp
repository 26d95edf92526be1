/*
 * Each test creates a games base of its own through TestGamesBase and then asks PostgreSQL itself,
 * by plain SQL, about the tables, seed rows, indexes and functions in it. Writes go through a
 * connection held by the test, while rows() and count() read on further connections, so a write
 * has to be committed before they can see it. The last test needs no server and looks only at how
 * connection parameters are checked and printed.
 */
#include "eklo_games_db/core/games_base.h"
#include "eklo_games_db/core/tests/games_base_fixture.h"

#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using eklo::games::testing::TestGamesBase;

namespace {

TEST(GamesBase, HoldsOneDistinctKeyPerPointAndColourAndTheRankDictionary) {
    TestGamesBase base;
    ASSERT_TRUE(base.ok());
    // A 19x19 board has 361 points, and two colours make 722 keys, of which 361 belong to Black.
    // The distinct count has to reach 722 as well, since two stones sharing a key could not be
    // told apart in a hash.
    EXPECT_EQ(base.rows("SELECT count(*), count(DISTINCT Hash_Key), min(X), max(X), min(Y), max(Y), "
                        "count(*) FILTER (WHERE Color = 'B') FROM ZobristKeys"),
              QStringList{"722|722|0|18|0|18|361"});
    // The order is numeric by Rank_Code, so -30 comes first as 30k and 100 last as AI 10d. Codes 1
    // and 11 are both a first grade, one dan and the other professional.
    EXPECT_EQ(base.rows("SELECT Rank_Name_EN FROM Ranks WHERE Rank_Code IN (-30, -1, 1, 9, 11, 19, 100) "
                        "ORDER BY Rank_Code"),
              (QStringList{"30k", "1k", "1d", "9d", "1p", "9p", "AI 10d"}));
}

// A long game's record is larger than a B-tree key may be; the hash index takes it.
TEST(GamesBase, StoresAndFindsARecordOfThreeThousandMoves) {
    TestGamesBase base;
    ASSERT_TRUE(base.ok());
    auto c = base.connect();
    QString record;
    // Two characters are added per move, starting "1A", "2B", "3C", so the record ends up 6000
    // characters long.
    for (int i = 0; i < 3000; ++i) record += QStringLiteral("%1%2").arg(QChar(u'1' + i % 9)).arg(QChar(u'A' + i % 10));
    {
        eklo::book::Transaction t(*c);
        c->run("INSERT INTO players (Player_Name) VALUES ('a'), ('b')");
        c->run("INSERT INTO gogames (Black_Player_ID, White_Player_ID, Num_Moves, Game_Record) VALUES (1, 2, 3000, ?)",
               {record});
    }
    EXPECT_EQ(c->run("SELECT Game_ID FROM gogames WHERE Game_Record = ?", {record}).rows.size(), 1);
    // One player on both sides makes the insert fail with DatabaseError.
    EXPECT_THROW(c->run("INSERT INTO gogames (Black_Player_ID, White_Player_ID, Num_Moves, Game_Record) "
                        "VALUES (1, 1, 1, 'G4')"),
                 eklo::core::DatabaseError);
    // PostgreSQL refuses further statements in a transaction after an error, so the connection is
    // rolled back before it is let go.
    c->rollback();
}

TEST(GamesBase, RankObservationsCollideAlsoWhenUndated) {
    TestGamesBase base;
    ASSERT_TRUE(base.ok());
    auto c = base.connect();
    {
        eklo::book::Transaction t(*c);
        c->run("INSERT INTO players (Player_Name) VALUES ('a')");
        for (int i = 0; i < 2; ++i) {
            // Two passes over a dated and an undated observation make four inserts, and two rows
            // may remain. Under SQL's usual rule NULLs are distinct in a unique index, which would
            // let the undated row in twice and give three.
            for (const QVariant &from : {QVariant(QStringLiteral("2020-01-01")), QVariant()}) {
                c->run("INSERT INTO PlayerRankings (Player_ID, Rank_Code, Source, Valid_From) VALUES (1, 19, 'sgf', ?) "
                       "ON CONFLICT DO NOTHING",
                       {from});
            }
        }
    }
    EXPECT_EQ(base.count("PlayerRankings"), 2);
}

TEST(GamesBase, RankAndRatingOnADate) {
    TestGamesBase base;
    ASSERT_TRUE(base.ok());
    auto c = base.connect();
    {
        eklo::book::Transaction t(*c);
        c->run("INSERT INTO players (Player_Name) VALUES ('a')");
        c->run("INSERT INTO PlayerRankings (Player_ID, Rank_Code, Source, Valid_From) VALUES "
               "(1, 15, 'sgf', '1990'), (1, 17, 'sgf', '1995-06'), (1, 19, 'sgf', '2001-03-04'), (1, 3, 'sgf', NULL)");
        c->run("INSERT INTO player_ratings (player_id, rating_date, rating, source) VALUES "
               "(1, '2000-01-01', 3500, 'goratings'), (1, '2005-01-01', 3600, 'goratings')");
    }
    // An incomplete date counts from its first day: '1995-06' leaves rank 15 in force on
    // 1995-05-31 and gives 17 from 1995-06-01. The undated rank 3 is not used as a fallback, so
    // 1989-12-31 yields null. Ratings follow the same rule of the latest entry not after the date,
    // so 2001-03-03 gets the 3500 of 2000-01-01.
    struct Case {
        const char *date;
        const char *rank;
        const char *rating;
    } cases[] = {
        {"1989-12-31", "null", "null"}, {"1990-01-01", "15", "null"}, {"1995-05-31", "15", "null"},
        {"1995-06-01", "17", "null"},   {"2001-03-03", "17", "3500"}, {"2001-03-04", "19", "3500"},
        {"2010-01-01", "19", "3600"},
    };
    for (const auto &k : cases) {
        EXPECT_EQ(base.rows("SELECT player_rank_at(1, ?::date), player_rating_at(1, ?::date)",
                            {QString::fromLatin1(k.date), QString::fromLatin1(k.date)}),
                  QStringList{QStringLiteral("%1|%2").arg(QLatin1String(k.rank), QLatin1String(k.rating))})
            << k.date;
    }
    EXPECT_EQ(base.rows("SELECT player_rank_at(1, NULL), player_rating_at(1, NULL)"), QStringList{"null|null"});
}

TEST(GamesBase, ParametersNameTheSchemaAndHideThePassword) {
    // The hyphen makes the schema name unacceptable to postgres_params, yet describe_conn_params
    // must still print the same parameters, with the password masked.
    const eklo::games::ConnParams p{{"host", "h"}, {"password", "secret"}, {"schema", "bad-name"}};
    EXPECT_THROW(eklo::games::postgres_params(p), eklo::core::ValueError);
    const QString shown = eklo::games::describe_conn_params(p);
    EXPECT_FALSE(shown.contains("secret"));
    EXPECT_TRUE(shown.contains("password=***"));
    EXPECT_TRUE(eklo::games::describe_conn_params({{"host", "h"}}).contains("password=MISSING"));
}

} // namespace
