#pragma once
// The session statistics that need no window: game-mode labels, the period filter, the attempt
// figures added to each session, the stable sort by a column, the aggregation of a list of sessions
// and the rows and texts the window shows.
#include "eklo_study/db/study_records.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace eklo::study {

class StudyDatabase;

struct GameModeEntry {
    const char *mode, *key, *fallback;
};
// full_study, guess_next_move, sequential_memorization, spaced_repetition, view_game.
const QList<GameModeEntry> &session_game_modes();
// A session's mode: its Game_Mode, full_study when empty.
QString session_mode(const QVariantMap &session);
// The localised label of a mode (its fallback text without a key); any other mode as it is.
QString session_mode_label(const QString &mode);

// "all" keeps every session; "day", "week", "month" those started in the last 1, 7, 30 days
// before `now` (a session without a readable start is dropped).
QList<QVariantMap> filter_sessions_by_period(const QList<QVariantMap> &sessions, const QString &period,
                                             const QDateTime &now);
// Second_Try_Success, Third_Plus_Success, Wrong_Moves and Wrong_Clicks from an attempt breakdown
// (all 0 without one).
void attach_attempt_figures(QVariantMap &session, const AttemptBreakdown &breakdown);
// Stable: equal keys keep the given order in both directions.
void sort_sessions(QList<QVariantMap> &sessions, const QString &column, bool reverse);

struct SessionAggregate {
    int sessions = 0, completed = 0, guessed = 0, attempted = 0;
    double average_completion = 0.0;
    int first = 0, second = 0, third_plus = 0, wrong_moves = 0, wrong_clicks = 0;
    double average_attempts = 0.0, seconds = 0.0;
};
SessionAggregate aggregate_sessions(const QList<QVariantMap> &sessions);

// HH:MM:SS from one hour on, else MM:SS (whole seconds).
QString session_duration_text(double seconds);
QStringList summary_row_values(const QString &label, const SessionAggregate &figures);
QStringList session_row_values(const QVariantMap &session);
// "{period}: … | {mode}: … | {sessions}: … | {completed}: … | {moves}: g/a | {total_time}: …"
QString session_summary_line(const QString &period, const std::optional<QString> &mode,
                             const SessionAggregate &visible);

} // namespace eklo::study
