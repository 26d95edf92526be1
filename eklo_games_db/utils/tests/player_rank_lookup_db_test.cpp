/*
 * Runs PlayerRankLookup against a test database holding one ranked and one unranked player, and
 * checks which of several rankings it picks.
 */
#include "eklo_games_db/utils/player_rank_lookup.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_games_db/core/tests/games_base_fixture.h"

#include <gtest/gtest.h>

using eklo::games::PlayerRankLookup;
using eklo::games::testing::TestGamesBase;

namespace {

TEST(PlayerRankLookup, ExactYearThenLatestEarlierYearByNameOrSynonym) {
    TestGamesBase base;
    ASSERT_TRUE(base.ok());
    auto c = base.connect();
    c->run("INSERT INTO players (Player_ID, Player_Name) VALUES (1, 'Cho Chikun'), (2, 'Unranked')");
    c->run("INSERT INTO playernamesynonyms (player_id, name_variant) VALUES (1, '趙治勲')");
    // Each year has two rows: in 1986 the later date makes 18 win over 17, and in 1990 the undated
    // 19 must lose to the dated 16.
    c->run("INSERT INTO PlayerRankings (Player_ID, Year, Rank_Code, Source, Valid_From) VALUES "
           "(1, 1986, 17, 'sgf', '1986-04-01'), (1, 1986, 18, 'sgf', '1986-09-01'), (1, 1990, 19, 'sgf', NULL), "
           "(1, 1990, 16, 'sgf', '1990-01-05')");
    c->commit();
    const PlayerRankLookup lookup(*c);
    using R = std::optional<std::pair<QString, int>>;
    // 1988 has no row, so the search goes back to 1986.
    EXPECT_EQ(lookup.find_rank_by_name_and_year("Cho Chikun", 1988), R({"8p", 18}));
    EXPECT_EQ(lookup.find_rank_by_name_and_year("Cho Chikun", 1990), R({"6p", 16})); // dated rows first
    // Reaches the fourth query: no player has this main name, and the synonym has no row for 1987.
    EXPECT_EQ(lookup.find_rank_by_name_and_year(QStringLiteral("趙治勲"), 1987), R({"8p", 18}));
    // Rankings later than the year asked are not used, even when they are all there is.
    EXPECT_EQ(lookup.find_rank_by_name_and_year("Cho Chikun", 1980), std::nullopt);
    EXPECT_EQ(lookup.find_rank_by_name_and_year("cho chikun", 1990), std::nullopt); // names are compared exactly
    EXPECT_EQ(lookup.find_rank_code_only("Unranked", 2000), std::nullopt);
    EXPECT_EQ(lookup.find_rank_code_only("Cho Chikun", 2020), 16);
}

} // namespace
