#pragma once
// Makes a games file for trying the study: every SGF record of a sample folder ("games/" and
// "records/", in name order) and one unfinished full-study session of the first game.
#include <QString>

namespace eklo::sample {

struct SampleStudyStats {
    int games = 0;
    qint64 session_id = 0;
    qint64 session_game_id = 0;
    int session_move_index = 0;
};

// Replaces the file; raises the suite's errors on failure.
SampleStudyStats write_sample_study(const QString &source_dir, const QString &games_db);

} // namespace eklo::sample
