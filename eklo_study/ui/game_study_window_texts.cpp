/*
 * Turns the session's figures into label and summary strings without keeping any state.
 * Percentages are computed here from the counters, except in the summary, which takes them from
 * the stored row.
 */
#include "eklo_study/ui/game_study_window_texts.h"

#include "eklo_study/ui/session_texts.h"
#include "eklo_study/ui/statistics_texts.h"

namespace eklo::study {

// Expects zero or more seconds; the window clamps before calling. Example: 4505 seconds give 4505
// / 60 = 75 and 4505 % 60 = 5, so "Time: 75:05".
QString single_game_timer_text(int shown_seconds) {
    return QStringLiteral("Time: %1:%2")
        .arg(shown_seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(shown_seconds % 60, 2, 10, QLatin1Char('0'));
}

// The names are filled in together in one pass, so a percent marker inside a name stays as it is.
// The optional parts are appended afterwards and never go through arg.
QString single_game_caption(const QVariantMap &game_info) {
    QString caption = QStringLiteral("%1 (B) vs %2 (W)")
                          .arg(game_info.value(QStringLiteral("black")).toString(),
                               game_info.value(QStringLiteral("white")).toString());
    const QString result = game_info.value(QStringLiteral("result")).toString();
    const QString event = game_info.value(QStringLiteral("event")).toString();
    const QString date = game_info.value(QStringLiteral("date")).toString();
    if (!result.isEmpty()) caption += QStringLiteral(" - ") + result;
    if (!event.isEmpty()) caption += QStringLiteral(" | ") + event;
    if (!date.isEmpty()) caption += QStringLiteral(" | ") + date;
    return caption;
}

QString single_game_attempt_text(int total_attempts, int successful_moves) {
    // Before the first attempt the accuracy is 0 rather than a division by zero. Example: 3
    // successes in 7 attempts are 42.857, shown as 42.9%.
    const double accuracy = total_attempts > 0 ? static_cast<double>(successful_moves) / total_attempts * 100.0 : 0.0;
    return QStringLiteral("Attempts: %1 | Success: %2 | Accuracy: %3%")
        .arg(total_attempts)
        .arg(successful_moves)
        .arg(one_decimal(accuracy));
}

QString single_game_session_text(int moves_attempted, int total_moves, double wall_seconds) {
    // A game without moves counts as 0% complete. Example: 12 of 250 moves after 90 seconds read
    // 4.8% completion and 1.5 min.
    const double completion = total_moves > 0 ? static_cast<double>(moves_attempted) / total_moves * 100.0 : 0.0;
    return QStringLiteral("Session: %1/%2 moves, ").arg(moves_attempted).arg(total_moves) +
           QStringLiteral("%1% completion, ").arg(one_decimal(completion)) +
           QStringLiteral("%1 min").arg(one_decimal(wall_seconds / 60.0));
}

QString single_game_summary_text(const StudySessionRecord &row) {
    return QStringLiteral("\nSession Complete!\n\n") +
           QStringLiteral("Moves Attempted: %1 / %2\n").arg(row.moves_attempted).arg(row.total_moves.value_or(0)) +
           QStringLiteral("Completion: %1%\n").arg(one_decimal(row.completion_percent)) +
           QStringLiteral("First-Try Success: %1\n").arg(row.first_try_success) +
           QStringLiteral("Average Attempts: %1\n").arg(two_decimals(row.avg_attempts_per_move.value_or(0.0))) +
           QStringLiteral("Time: %1 minutes\n").arg(one_decimal(row.duration_seconds.value_or(0.0) / 60.0)) +
           QStringLiteral("\nGreat job! Keep studying!\n") + QString(12, QLatin1Char(' '));
}

} // namespace eklo::study
