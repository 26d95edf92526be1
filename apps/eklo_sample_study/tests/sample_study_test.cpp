/*
 * Writes the sample study database into a temporary folder and reads it back through the program's
 * own database and controller classes. The first test compares the stored rows with the statistics
 * the writer returned; the second checks how particular records are parsed, picking them by the
 * black player's name.
 */
#include "apps/eklo_sample_study/sample_study.h"
#include "eklo_study/core/game_study_controller.h"
#include "eklo_study/db/study_database.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo;

TEST(SampleStudy, EveryRecordIsStoredAndOneSessionIsLeftToContinue) {
    QTemporaryDir dir;
    // The "sample" folder does not exist yet, so the writer has to create it.
    const QString file = dir.filePath("sample/games.db");
    const auto stats = sample::write_sample_study(EKLO_SAMPLE_STUDY_SOURCES, file);
    EXPECT_GE(stats.games, 4);
    study::StudyDatabase db(file);
    EXPECT_EQ(db.games_db->get_game_count(), stats.games);
    const auto latest = db.get_latest_session_to_continue();
    ASSERT_TRUE(latest.has_value());
    EXPECT_EQ(latest->session_id, stats.session_id);
    EXPECT_EQ(latest->current_move_index, stats.session_move_index);
    // Above zero, so the session really resumes partway into a game.
    EXPECT_GT(stats.session_move_index, 0);
    // Every stored record loads as a study with moves.
    for (const auto &row : db.games_db->get_all_games()) {
        // A new controller for each record, so no moves carry over from the previous one.
        study::GameStudyController controller;
        controller.load_game(row.sgf);
        EXPECT_GT(controller.total_moves, 10) << row.game_id;
    }
}

TEST(SampleStudy, HandWrittenRecordsReadTheMainLineOnly) {
    QTemporaryDir dir;
    const QString file = dir.filePath("games.db");
    sample::write_sample_study(EKLO_SAMPLE_STUDY_SOURCES, file);
    study::StudyDatabase db(file);
    for (const auto &row : db.games_db->get_all_games()) {
        study::GameStudyController controller;
        controller.load_game(row.sgf);
        const QString black = row.black_player;
        if (black == "Overlap Black")
            EXPECT_EQ(controller.current_diagram->get_footnotes(), QStringList{"9 at 6"}) << "the retaken point";
        if (black == "Main Line") EXPECT_EQ(controller.total_moves, 12) << "variations and comment text are no moves";
        if (black == QString::fromUtf16(u"Тарас Шевчук"))
            EXPECT_EQ(controller.total_moves, 19) << "passes take no number";
    }
}
