/*
 * Checks which data file is opened, how game rows are filtered and ordered, and how times and
 * counts are turned into text. The file choice runs against a temporary study folder, set through
 * an environment variable that is put back afterwards. The filter tests pass in-memory games
 * through the filter and compare lists of IDs, so the order is checked along with the selection.
 * The text tests build records from maps or plain values and compare the wording, mostly as whole
 * strings.
 */
#include "eklo_study/localization/localization.h"
#include "eklo_study/ui/games_list.h"
#include "eklo_study/ui/session_texts.h"
#include "eklo_study/utils/study_home.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::study;

namespace {

using eklo::games::LocalGame;

// Goes through from_json, so the rows are read by the same keys as stored ones. Date and move
// count default to empty and 0 for tests that do not look at them.
LocalGame game(int id, const QString &black, const QString &white, const QString &event, const QString &date = {},
               int moves = 0) {
    return LocalGame::from_json({{"Game_ID", id},
                                 {"Black_Player", black},
                                 {"White_Player", white},
                                 {"Event", event},
                                 {"Game_Date", date},
                                 {"Num_plays", moves}});
}

// Keeps the order of the rows, so one comparison covers both which games are left and how they are
// sorted.
QList<int> ids(const QList<LocalGame> &rows) {
    QList<int> result;
    for (const auto &row : rows) result.append(int(row.game_id));
    return result;
}

} // namespace

// The data files an installation ships are read where it installed them, so a newer installation's
// file reaches a user who already has one in the study folder; without a shipped file the study
// folder's is used, and nothing is made inside the installation.
TEST(GamesFileLocation, TheShippedFileWhereTheInstallationHasOneElseTheStudyFolders) {
    QTemporaryDir dir;
    const QString study = dir.filePath("home/.eklo");
    // Restores the variable on every way out of the test, including an early return from a failed
    // ASSERT. A null value means it was not set before, so it is unset again instead of being set
    // to empty.
    struct StudyHome {
        QByteArray before = qgetenv(STUDY_HOME_ENV);
        explicit StudyHome(const QString &folder) { qputenv(STUDY_HOME_ENV, folder.toUtf8()); }
        ~StudyHome() { before.isNull() ? qunsetenv(STUDY_HOME_ENV) : qputenv(STUDY_HOME_ENV, before); }
    } home(study);
    const QString resources = dir.filePath("app");
    // Neither folder has a file yet, so the study folder's path is returned although nothing
    // exists there.
    EXPECT_EQ(choose_games_file(resources), QDir(study).filePath("games.db"));
    EXPECT_TRUE(QDir(study).exists()) << "the folder is created";
    EXPECT_FALSE(QFile::exists(dir.filePath("app/.eklo"))) << "nothing is made in the installation";
    {
        // The inner scope closes the file, so its content is written before the next lookup.
        QFile own(QDir(study).filePath("games.db"));
        ASSERT_TRUE(own.open(QIODevice::WriteOnly));
        own.write("the user's games");
    }
    // The user's own file exists now, and the answer stays the same while the installation ships
    // none.
    EXPECT_EQ(choose_games_file(resources), QDir(study).filePath("games.db"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("app/.eklo")));
    for (const QString name : {"games.db", "eklo_joseki_v2.db"}) {
        QFile f(dir.filePath("app/.eklo/" + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("shipped");
    }
    // Both files exist here, and the shipped one wins over the user's.
    EXPECT_EQ(choose_games_file(resources), dir.filePath("app/.eklo/games.db"));
    EXPECT_EQ(study_data_file("eklo_joseki_v2.db", resources), dir.filePath("app/.eklo/eklo_joseki_v2.db"));
    EXPECT_EQ(study_data_file("eklo_joseki_v2.db", QString()), QDir(study).filePath("eklo_joseki_v2.db"))
        << "a program that is not installed reads the study folder";
}

TEST(GamesListFilter, MatchesPlayersEventAndIdCaseInsensitively) {
    const QList<LocalGame> games = {game(120, "Lee", "Cho", "Meijin"),   game(112, "Park", "Kim", "Kisei"),
                                    game(12, "Iyama", "Ida", "Honinbo"), game(7, "a12b", "x", "y"),
                                    game(8, "p", "q", "Cup 2012"),       game(9, "r", "s", "t")};
    // 12, 112 and 120 match by ID, 7 by the player a12b and 8 by the event Cup 2012; 9 matches
    // nowhere. The IDs sort as numbers: as text, 112 would come before 12.
    EXPECT_EQ(ids(filter_and_sort_games(games, "12", "id", false)), (QList<int>{7, 8, 12, 112, 120}));
    EXPECT_EQ(ids(filter_and_sort_games(games, "LEE", "id", false)),
              ids(filter_and_sort_games(games, "lee", "id", false)));
    // An empty query keeps every game.
    EXPECT_EQ(ids(filter_and_sort_games(games, "", "id", true)), (QList<int>{120, 112, 12, 9, 8, 7}));
}

TEST(GamesListFilter, StableSortsByColumn) {
    // Newest added first, as the file lists them; equal keys keep that order.
    const QList<LocalGame> games = {game(5, "bob", "x", "e", "2020-01-02", 100), game(4, "Alice", "y", "e", "2021", 50),
                                    game(3, "bob", "z", "e", "2019", 0), game(2, "", "w", "e", "", 200)};
    struct Case {
        QString column;
        bool desc;
        QList<int> order;
    };
    // The two bobs stay as 5, 3. Dates compare as text, so 2021 is above 2020-01-02 and an empty
    // date is lowest. Moves compare as numbers: as text, 100 would come before 50. All events are
    // equal, so both directions must give 5, 4, 3, 2; reversing an ascending result would break
    // that.
    const std::vector<Case> cases = {
        {"black", false, {2, 4, 5, 3}}, {"date", true, {4, 5, 3, 2}},   {"date", false, {2, 3, 5, 4}},
        {"moves", false, {3, 4, 5, 2}}, {"event", false, {5, 4, 3, 2}}, {"event", true, {5, 4, 3, 2}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ids(filter_and_sort_games(games, "", c.column, c.desc)), c.order) << c.column.toStdString() << c.desc;
    // An empty player name is shown as Unknown, while an empty date stays blank.
    EXPECT_EQ(game_row_values(games[3]), (QStringList{"2", "Unknown", "w", "", "", "e", "200"}));
    // With nothing but an ID, the move count is blank too, not 0.
    EXPECT_EQ(game_row_values(LocalGame::from_json({{"Game_ID", 1}})),
              (QStringList{"1", "Unknown", "Unknown", "", "", "", ""}));
}

TEST(SessionTexts, ClockAndStatisticsLine) {
    struct Case {
        double seconds;
        QString text;
    };
    // Fractions are dropped, not rounded: 126.7 s reads 02:06. From one hour on an hours field
    // appears, so 3605 s reads 01:00:05, unlike the single-game clock, which keeps counting
    // minutes.
    for (const Case c :
         {Case{1, "Time: 00:01"}, Case{3605, "Time: 01:00:05"}, Case{126.7, "Time: 02:06"}, Case{59.99, "Time: 00:59"}})
        EXPECT_EQ(session_time_text(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(attempt_stats_text({}), "Moves: 0/0 (0.0%) | Wrong moves: 0 | Clicks: 0 | Wrong clicks: 0 | 1st: 0 | "
                                      "2nd: 0 | 3rd+: 0");
    // 2 of 3 moves is 66.7%, and the wrong moves are the rest, 3 - 2 = 1. The 7 clicks are 2 right
    // and 5 wrong.
    EXPECT_EQ(attempt_stats_text({7, 3, 2, 1, 1, 0, 5}),
              "Moves: 2/3 (66.7%) | Wrong moves: 1 | Clicks: 7 | Wrong clicks: 5 | 1st: 1 | 2nd: 1 | 3rd+: 0");
    // 0.25 is exact in binary, a true tie, and goes to the even digit 2.
    EXPECT_EQ(one_decimal(0.25), "0.2");
    EXPECT_EQ(one_decimal(0.35), "0.3") << "0.35 is stored just below the tie";
    EXPECT_EQ(one_decimal(2), "2.0");
}

TEST(SessionTexts, ResultBoxFromTheBreakdown) {
    // The figures agree with each other: 10 + 5 right and 10 + 3 wrong clicks make 28, and 15
    // guessed plus 5 wrong moves make 20. Keep that when changing one of them.
    const QVariantMap breakdown = {
        {"session",
         QVariantMap{{"Game_ID", 4}, {"Game_Mode", "full_study"}, {"Total_Moves", 40}, {"Duration_Seconds", 754.9}}},
        {"total_clicks", 28},
        {"correct_clicks", 15},
        {"wrong_clicks", 13},
        {"correct_by_attempt", QVariantList{QVariantList{1, 10}, QVariantList{2, 5}}},
        {"wrong_by_attempt", QVariantList{QVariantList{1, 10}, QVariantList{2, 3}}},
        {"moves_attempted", 20},
        {"moves_guessed", 15},
        {"wrong_moves", 5},
        {"move_accuracy", 75.0},
    };
    // The two lists have different bases. Correct moves are shares of the 20 moves attempted,
    // 10/20 = 50.0%; wrong clicks are shares of all 28 clicks, 10/28 = 35.7%. 754.9 s is cut to
    // 12:34.
    EXPECT_EQ(session_result_text(AttemptBreakdown::from_json(breakdown)),
              "Game #4\nMode: full_study\n\nMoves completed: 20/40\nCorrect moves: 15 "
              "(75.0%)\nWrong / auto-placed moves: 5\n\nTotal clicks: 28\nWrong clicks: "
              "13\n\nCorrect by attempt:\n  Attempt 1: 10 (50.0%)\n  Attempt 2: 5 "
              "(25.0%)\n\nWrong clicks by attempt:\n  Attempt 1: 10 (35.7% of clicks)\n  "
              "Attempt 2: 3 (10.7% of clicks)\n\nTime: 12:34");
    // Without per-attempt lists a sentence replaces the correct ones, the wrong-click section is
    // left out altogether, and a missing duration reads 00:00.
    const QVariantMap none = {{"session", QVariantMap{{"Game_ID", 1}, {"Game_Mode", "guess_next_move"}}},
                              {"moves_attempted", 0}};
    EXPECT_TRUE(session_result_text(AttemptBreakdown::from_json(none))
                    .contains("Correct by attempt:\n  No correct moves recorded.\n\nTime: 00:00"));
}

TEST(SessionTexts, DescriptionAndSummary) {
    // The missing mode reads as full_study and the missing position as move 0. The start time is
    // cut to the minute.
    EXPECT_EQ(session_description(StudySessionRecord::from_json(
                  {{"Game_ID", 9}, {"Started_At", "2025-10-21T14:03:07.123456"}, {"Total_Moves", 211}})),
              "Game #9, full_study, move 0/211, 2025-10-21 14:03");
    Localization::get_language(); // the saved choice is read once, before the test sets its own
    Localization::current_language = "en";
    EXPECT_EQ(statistics_summary_text({}),
              "\nSessions: 0\nTotal time: 0.0 min\nCompletion: 0.0%\n1st: 0.0\nUnique Games Studied: 0\n        ");
}
