/*
 * Checks how the importer finds or creates the rows a game refers to, such as players,
 * tournaments, rounds and ranks, in a PostgreSQL games base. Starting rows are written by exec(),
 * which commits on a connection of its own; the importer then works on its connection, and
 * base.rows() reads the outcome from outside. The importer's work must therefore be committed
 * before it is read back. The last two tests run several importers in threads against one base.
 */
#include "eklo_games_db/importers/tests/importer_fixture.h"

#include "eklo_book/db/transaction.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_games_db/importers/tests/importer_test_peer.h"

#include <QFile>
#include <QThread>

#include <thread>

using eklo::testing::error_message;
using namespace eklo::games;
using eklo::games::testing::ImporterTest;
using eklo::games::testing::sgf_game;

namespace {

using ReferenceRecords = ImporterTest;

TEST_F(ReferenceRecords, PlayerMatchingNeverMergesTwoPeople) {
    // Players 1 and 2 share name and country, so nothing in the table can tell which of them "Wang
    // Lei" means.
    exec("INSERT INTO players (Player_ID, Player_Name, Player_Name_CN, Country_Code) OVERRIDING SYSTEM VALUE VALUES "
         "(1, 'Wang Lei', NULL, 'CN'), (2, 'Wang Lei', NULL, 'CN'), (3, 'Kim', NULL, 'KR'), (4, 'Chen', '陈耀烨', "
         "'CN'), "
         "(5, 'Park', NULL, NULL)");
    // The ids above were given by hand and did not move the identity counter. Starting at 10 keeps
    // new players apart from the five given ones; the ids expected below follow the order of the
    // calls, so an added call that creates a player shifts all later ones.
    exec("ALTER TABLE players ALTER COLUMN Player_ID RESTART WITH 10");
    // The two spellings for player 3 differ only in case and point to one player, so the match
    // stays unique.
    exec("INSERT INTO playernamesynonyms (player_id, name_variant, source, is_incorrect) VALUES "
         "(3, 'Kim Jiseok', 'kba', false), (3, 'KIM JISEOK', 'cwa', false), (5, 'Wrong Park', 'x', true), "
         "(4, '陈耀燁', 'cwa', false), (4, '王檄', 'cwa', false)");
    auto &i = *importer;
    eklo::book::Transaction t(*i.connection());
    EXPECT_EQ(i.get_or_create_player("Wang Lei"), 10);  // two players carry the name: a new one
    EXPECT_EQ(i.get_or_create_player("kim jiseok"), 3); // one correct synonym, any case, two spellings
    EXPECT_EQ(i.get_or_create_player("Kim", "JP"), 11); // another country
    EXPECT_EQ(i.get_or_create_player("Kim", "KR"), 3);
    EXPECT_EQ(i.get_or_create_player("Wrong Park"), 12);            // an incorrect spelling is not a match
    EXPECT_EQ(i.get_or_create_player(QStringLiteral("陈耀燁")), 4); // same name key as the stored Chinese name
    EXPECT_EQ(i.get_or_create_player(QStringLiteral("王檄")), 13);  // a "cwa" alias with another key
    EXPECT_EQ(i.get_or_create_player("   "), 14);
    EXPECT_EQ(i.get_or_create_player(""), 14); // both blank: one "Unknown" player
    EXPECT_EQ(i.get_or_create_player(QStringLiteral("이세돌")), 15);
    t.commit();
    // A name in Hangul is stored both as the main name and in the Korean field, while the
    // "Unknown" player gets no Korean name.
    EXPECT_EQ(
        base.rows(
            "SELECT Player_Name, coalesce(Player_Name_KR, '-') FROM players WHERE Player_ID IN (14, 15) ORDER BY 1"),
        (QStringList{"Unknown|-", QStringLiteral("이세돌|이세돌")}));
}

TEST_F(ReferenceRecords, KnownPlayersFillEmptyNameFieldsOnly) {
    QTemporaryDir dir;
    QFile f(dir.filePath("known.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        R"({"players": [{"name_en": "Iyama Yuta", "name_jp": "井山裕太", "name_cn": "井山裕太", "name_kr": "이야마 유타", "country": "JP"}]})");
    // Closing writes out the buffered text before the loader opens the file.
    f.close();
    // The Korean field is already filled, and the file offers another value for it: "kept" must
    // survive while the empty Japanese and Chinese fields are filled.
    exec("INSERT INTO players (Player_Name, Player_Name_KR) VALUES ('Iyama Yuta', 'kept')");
    // The default list is empty; a list of its own is used through a loader built on the file.
    const KnownPlayersLoader loader(dir.filePath("known.json"));
    // The same entry is found by its Japanese name here and by its English name in lower case
    // below.
    ASSERT_TRUE(loader.find_player(QStringLiteral("井山裕太")));
    auto &i = *importer;
    i.connection()->run("SELECT 1");
    PostgreSQLGamesImporterTestPeer(i).update_player_all_names(
        1, KnownPlayersLoader::get_all_names(*loader.find_player("iyama yuta")));
    i.connection()->commit();
    EXPECT_EQ(base.rows("SELECT Player_Name, Player_Name_JP, Player_Name_CN, Player_Name_KR FROM players"),
              QStringList{QStringLiteral("Iyama Yuta|井山裕太|井山裕太|kept")});
    // Country_Code is a real column of players, but this function accepts name fields only and
    // refuses it with an error.
    EXPECT_EQ(error_message<eklo::core::ValueError>(
                  [&] { PostgreSQLGamesImporterTestPeer(i).update_player_name_field(1, "Country_Code", "x"); }),
              "Invalid name field: Country_Code");
}

TEST_F(ReferenceRecords, RankObservationsAndTheCurrentRank) {
    exec("INSERT INTO players (Player_Name) VALUES ('A'), ('B')");
    auto &i = *importer;
    {
        // No commit() is called here: the test counts on the end of this block to finish the
        // transaction before the rows are read.
        eklo::book::Transaction t(*i.connection());
        PostgreSQLGamesImporterTestPeer(i).update_player_rank(1, 17, QString("2010-05-01"));
        PostgreSQLGamesImporterTestPeer(i).update_player_rank(
            1, 15, QString("2005-01-01")); // older: recorded, current rank unchanged
        PostgreSQLGamesImporterTestPeer(i).update_player_rank(1, 15,
                                                              QString("2005-01-01")); // the same observation again
        PostgreSQLGamesImporterTestPeer(i).update_player_rank(2, 5, std::nullopt);
        PostgreSQLGamesImporterTestPeer(i).update_player_rank(
            2, 6, std::nullopt); // undated: only an empty current rank is set
        // Without a rank code nothing is recorded, even though a date is given.
        PostgreSQLGamesImporterTestPeer(i).update_player_rank(2, std::nullopt, QString("2001-01-01"));
    }
    // Six calls leave four rows, because the repeated observation and the one without a code add
    // none.
    EXPECT_EQ(base.rows("SELECT Player_ID, Rank_Code, coalesce(Valid_From, '-'), Date_Precision FROM PlayerRankings "
                        "ORDER BY Ranking_ID"),
              (QStringList{"1|17|2010-05-01|day", "1|15|2005-01-01|day", "2|5|-|unknown", "2|6|-|unknown"}));
    // Player 1 keeps 17 from 2010 over 15 from 2005. Player 2 keeps 5, since the undated 6 came
    // when a current rank was already set.
    EXPECT_EQ(base.rows("SELECT Current_Rank_Code FROM players ORDER BY Player_ID"), (QStringList{"17", "5"}));
}

TEST_F(ReferenceRecords, TournamentsEditionsRoundsPlacesAndSources) {
    auto &i = *importer;
    eklo::book::Transaction t(*i.connection());
    const auto cup = i.get_or_create_tournament("Cup");
    // The country given the second time does not make another tournament of the same name.
    EXPECT_EQ(i.get_or_create_tournament("Cup", "JP"), cup);
    EXPECT_EQ(i.get_or_create_tournament(""), std::nullopt);
    const auto part = i.get_or_create_tournament_part(cup, 2020, QString("8th"));
    EXPECT_EQ(i.get_or_create_tournament_part(cup, 2020, QString("8th")), part);
    // Without a season this is a part of its own, although tournament and year equal those of the
    // "8th" part.
    const auto plain = i.get_or_create_tournament_part(cup, 2020);
    EXPECT_NE(plain, part);
    EXPECT_EQ(i.get_or_create_tournament_part(cup, 2020), plain);
    // Year 0 counts as no year, so no part is created.
    EXPECT_EQ(i.get_or_create_tournament_part(cup, 0), std::nullopt);
    // Clears the number that was derived from "8th". The next call finds the existing part and
    // fills it in again, which is why the final row reads "8th|8"; the part without a season has
    // no number to derive.
    i.connection()->run("UPDATE tournamentparts SET Edition_Number = NULL");
    i.get_or_create_tournament_part(cup, 2020, QString("8th"));
    const auto round = i.get_or_create_round(part, 3, QString("Round 3"));
    // Within a part the number identifies the round: "R3" finds round 3 and leaves its stored name
    // as "Round 3".
    EXPECT_EQ(i.get_or_create_round(part, 3, QString("R3")), round);
    EXPECT_EQ(i.get_or_create_round(part, 0), std::nullopt);
    EXPECT_EQ(i.get_or_create_place("Seoul"), i.get_or_create_place("Seoul"));
    EXPECT_EQ(i.get_or_create_source("cwa"), i.get_or_create_source("cwa"));
    EXPECT_EQ(i.get_or_create_place(""), std::nullopt);
    t.commit();
    EXPECT_EQ(
        base.rows("SELECT coalesce(Season, '-'), coalesce(Edition_Number::text, '-'), Source FROM tournamentparts "
                  "ORDER BY Part_ID"),
        (QStringList{"8th|8|sgf", "-|-|sgf"}));
    EXPECT_EQ(base.rows("SELECT Round_Name, Raw_Round_Name FROM rounds"), QStringList{"Round 3|Round 3"});
    EXPECT_EQ(base.count("places"), 1);
    EXPECT_EQ(base.count("sources"), 1);
    EXPECT_EQ(base.count("tournamentnames"), 1);
}

TEST_F(ReferenceRecords, RankTextsThroughTheRulesTable) {
    // The rules with the highest priorities give no rank: 5 has a pattern that is not a valid
    // regex, 4 has no target and 3 is disabled. They must be passed over without hiding the rules
    // below them.
    exec(
        "INSERT INTO rank_assignment_rules (Rule_ID, Source_Value, Match_Type, Target_Rank_Code, Enabled, Priority) "
        "OVERRIDING SYSTEM VALUE VALUES "
        "(1, '9 DAN', 'exact', 19, true, 100), (2, 'dan', 'regex', 5, true, 100), (3, 'kyu', 'regex', -5, false, 200), "
        "(4, 'kyu', 'regex', NULL, true, 200), (5, '([', 'regex', 1, true, 300), (6, 'ky', 'regex', -9, true, 50), "
        "(7, 'ky', 'regex', -8, true, 60)");
    auto &i = *importer;
    // None of the rules matches "9p", so 19 comes from the importer's own reading of the text.
    EXPECT_EQ(i.parse_rank("9p"), 19);
    EXPECT_EQ(i.parse_rank("  9 dan  "), 19); // exact, trimmed, case folded
    // The regex rule for "dan" matches in any case and gives 5, ahead of the plain reading, which
    // would be 1.
    EXPECT_EQ(i.parse_rank("1 Dan"), 5);
    // Rules 5, 4 and 3 fall away, then rule 7 with priority 60 wins over rule 6 with 50: -8, not
    // -9.
    EXPECT_EQ(i.parse_rank("5 kyu"), -8); // the higher priority of two regex rules
    EXPECT_EQ(i.parse_rank("pro"), std::nullopt);
    EXPECT_EQ(i.parse_rank(""), std::nullopt);
    i.connection()->rollback();
    // A text that no rule matched is looked up again: a rule added meanwhile is found.
    exec("INSERT INTO rank_assignment_rules (Rule_ID, Source_Value, Match_Type, Target_Rank_Code) OVERRIDING SYSTEM "
         "VALUE "
         "VALUES (8, 'pro', 'exact', 11)");
    EXPECT_EQ(i.parse_rank("pro"), 11);
    exec("DELETE FROM rank_assignment_rules");
    // With the rules gone, a fresh look-up would read the words and give 1; the 5 shows that the
    // rule's answer was kept.
    EXPECT_EQ(i.parse_rank("1 Dan"), 5); // cached for the importer's lifetime
    // With no rule for them, the servers' uncertain ranks and ranks in words are still read.
    EXPECT_EQ(i.parse_rank("13k*"), -13);
    // A rank read from the words is not settled like one from a rule: the same text gives 14 once
    // a rule for it exists.
    EXPECT_EQ(i.parse_rank("4 dan"), 4);
    EXPECT_EQ(i.parse_rank("1 kyu"), -1);
    EXPECT_EQ(i.parse_rank("pro"), 11) << "cached from its rule";
    exec(
        "INSERT INTO rank_assignment_rules (Source_Value, Match_Type, Target_Rank_Code) VALUES ('4 dan', 'exact', 14)");
    EXPECT_EQ(i.parse_rank("4 dan"), 14) << "a rule added later wins over the reading of the words";
}

// Two importers creating one new player at the same moment: the second waits and finds the first's.
TEST_F(ReferenceRecords, TwoImportersCreatingOnePlayerMakeOneRow) {
    auto other = make_importer();
    // This transaction stays open while the thread runs, so the new player is not yet visible to
    // the other connection.
    eklo::book::Transaction first(*importer->connection());
    const qint64 created = importer->get_or_create_player("Newcomer");
    std::thread second([&] {
        PostgreSQLGamesImporter own(base.conn_params(), false);
        eklo::book::Transaction t(*own.connection());
        EXPECT_EQ(own.get_or_create_player("Newcomer"), created);
    });
    // A third connection watches from outside, as the first importer is in the middle of its
    // transaction and the second is blocked.
    auto watch = base.connect();
    bool waiting = false;
    // Polls up to 500 times with pauses of 10 ms, about five seconds. An advisory lock that is not
    // granted shows that the second importer has reached its wait.
    for (int k = 0; k < 500 && !waiting; ++k) {
        waiting = watch->run("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted")
                      .rows[0][0]
                      .toInt() > 0;
        watch->rollback();
        if (!waiting) QThread::msleep(10);
    }
    // A check that does not return on failure: leaving the test here would destroy a thread that
    // was not joined, which ends the whole program.
    EXPECT_TRUE(waiting);
    // The commit must come before the join. The second importer waits for this transaction, so
    // joining first would block both for good.
    first.commit();
    second.join();
    EXPECT_EQ(base.rows("SELECT count(*) FROM players WHERE Player_Name = 'Newcomer'"), QStringList{"1"});
}

// The same new game from two importers at once is stored once; the second finds it as a duplicate.
TEST_F(ReferenceRecords, TwoImportersStoringOneGameStoreItOnce) {
    const QString game = sgf_game("PB[X]PW[Y]");
    // Starts at 0 and is raised from several threads. Relaxed order is enough, because the value
    // is read only after all threads are joined.
    QAtomicInt stored;
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k) {
        threads.emplace_back([&] {
            // Each thread builds its own importer, so no connection is shared and the threads meet
            // only in the database.
            PostgreSQLGamesImporter own(base.conn_params(), false);
            ImportOptions o;
            o.update_fuseki = false;
            if (PostgreSQLGamesImporterTestPeer(own).import_single_game(game, o)) stored.fetchAndAddRelaxed(1);
        });
    }
    for (auto &t : threads) t.join();
    EXPECT_EQ(stored.loadRelaxed(), 1);
    EXPECT_EQ(base.count("gogames"), 1);
    // Two players for X and Y also show that the imports which lost the race left no second copies
    // of them.
    EXPECT_EQ(base.count("players"), 2);
}

} // namespace
