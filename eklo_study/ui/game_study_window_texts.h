#pragma once
// The texts of the single-game study window that need no window: its clock, game caption,
// running statistics and the summary of a finished session.
#include "eklo_study/db/study_records.h"

#include <QString>
#include <QVariantMap>

namespace eklo::study {

// "Time: MM:SS"; the minutes are not wrapped at an hour (75 minutes read 75:00).
QString single_game_timer_text(int shown_seconds);
// "{black} (B) vs {white} (W)", then " - {result}", " | {event}" and " | {date}" for those not empty.
QString single_game_caption(const QVariantMap &game_info);
// "Attempts: {n} | Success: {m} | Accuracy: {percent:.1f}%".
QString single_game_attempt_text(int total_attempts, int successful_moves);
// "Session: {done}/{total} moves, {percent:.1f}% completion, {minutes:.1f} min".
QString single_game_session_text(int moves_attempted, int total_moves, double wall_seconds);
// The "Session Complete" box's text from the session's row (a missing column counts as 0).
QString single_game_summary_text(const StudySessionRecord &row);

} // namespace eklo::study
