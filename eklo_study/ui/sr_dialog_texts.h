#pragma once
// The texts of the spaced-repetition configuration and hints dialogs that need no window: the
// schedule preview with the series' progress, the information line and the questions.
#include "eklo_study/db/study_database.h"

#include <QList>
#include <QString>

namespace eklo::study {

// "Full Study", "Sequential", or the mode itself.
QString sr_study_mode_text(const QString &study_mode);
// The confirmation's text of a selection mode ("sequential", "random", "choose").
QString sr_selection_text(const QString &selection_mode);

// The preview area: sessions 1 to min(10, games + R) over the games in list order (R the times
// each game is studied, min(M, N)), then the progress figures and the explanation. Without games,
// the request to import some.
QString sr_preview_text(int games_per_session, int repetitions_per_game, const QList<qint64> &game_ids,
                        const StudyDatabase::SrOverallStats &stats);
// The line under the preview, with the sessions that hold a game; empty without games.
QString sr_preview_info(int games_per_session, int repetitions_per_game, int game_count, const QString &study_mode);

QString sr_confirm_text(int games_per_session, int repetitions_per_game, const QString &selection_mode,
                        const QString &study_mode, int game_count);

// The hints editor's Reset to Defaults question (always the five default repetitions).
QString sr_hints_reset_question();

} // namespace eklo::study
