/*
 * Formats session figures into text, from a single time line to the full result of a session and
 * an overall summary. The functions share no state; they divide by a count only after checking
 * that it is above zero, and pass percentages through one_decimal. The statistics tables use
 * one_decimal too, so a change to its rounding shows there as well.
 */
#include "eklo_study/ui/session_texts.h"

#include "eklo_study/localization/localization.h"

#include <QStringList>
#include <QVariantList>

#include <cmath>
#include <cstdio>

namespace eklo::study {

// For example, 0.25 is an exact tie and gives 0.2, while 0.35 is stored just below its value and
// gives 0.3.
QString one_decimal(double value) {
    // printf rounds the exact binary value, and an exact tie to the even digit.
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return QString::fromLatin1(text);
}

QString session_time_text(double total_seconds) {
    // With 0.0 as the first argument, std::max also returns 0.0 for NaN, and negative times become
    // 0. So 59.9 gives "Time: 00:59" and 3661 gives "Time: 01:01:01".
    const qint64 whole = static_cast<qint64>(std::floor(std::max(0.0, total_seconds)));
    const qint64 hours = whole / 3600, minutes = whole % 3600 / 60, seconds = whole % 60;
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (hours > 0) return QStringLiteral("Time: %1:%2:%3").arg(two(hours), two(minutes), two(seconds));
    return QStringLiteral("Time: %1:%2").arg(two(minutes), two(seconds));
}

QString attempt_stats_text(const AttemptStats &s) {
    // Stays at 0 if correct exceeds completed. For 7 correct of 8 completed, this is 1 and the
    // accuracy is 7 / 8 * 100 = 87.5.
    const int wrong = std::max(0, s.completed - s.correct);
    const double accuracy = s.completed > 0 ? static_cast<double>(s.correct) / s.completed * 100.0 : 0.0;
    // Each arg call fills the lowest-numbered marker left, so the calls must follow the numbering.
    // The percent sign after %3 is plain text.
    return QStringLiteral("Moves: %1/%2 (%3%) | Wrong moves: %4 | Clicks: %5 | Wrong clicks: %6 | 1st: %7 | 2nd: %8 | "
                          "3rd+: %9")
        .arg(s.correct)
        .arg(s.completed)
        .arg(one_decimal(accuracy))
        .arg(wrong)
        .arg(s.clicks)
        .arg(s.wrong_clicks)
        .arg(s.first)
        .arg(s.second)
        .arg(s.later);
}

QString session_result_text(const AttemptBreakdown &breakdown) {
    const StudySessionRecord &session = breakdown.session;
    const int attempted = breakdown.moves_attempted;
    const int guessed = breakdown.moves_guessed;
    const int total_clicks = breakdown.total_clicks;
    const int wrong_clicks = breakdown.wrong_clicks;
    QStringList lines;
    lines << QStringLiteral("Game #%1").arg(session.game_id) << QStringLiteral("Mode: %1").arg(session.game_mode)
          << QString();
    lines << QStringLiteral("Moves completed: %1/%2").arg(attempted).arg(session.total_moves.value_or(0))
          << QStringLiteral("Correct moves: %1 (%2%)").arg(guessed).arg(one_decimal(breakdown.move_accuracy))
          << QStringLiteral("Wrong / auto-placed moves: %1").arg(breakdown.wrong_moves) << QString();
    lines << QStringLiteral("Total clicks: %1").arg(total_clicks)
          << QStringLiteral("Wrong clicks: %1").arg(wrong_clicks) << QString();
    lines << QStringLiteral("Correct by attempt:");
    // Shares are taken of the attempted moves, or of the guessed ones if no attempts were counted:
    // 6 of 10 gives 60.0%. If both are 0, each share is 0.0.
    const int base = attempted > 0 ? attempted : guessed;
    if (breakdown.correct_by_attempt.isEmpty()) lines << QStringLiteral("  No correct moves recorded.");
    for (const auto &[attempt, count] : breakdown.correct_by_attempt) {
        lines << QStringLiteral("  Attempt %1: %2 (%3%)")
                     .arg(attempt)
                     .arg(count)
                     .arg(one_decimal(base > 0 ? static_cast<double>(count) / base * 100.0 : 0.0));
    }
    if (wrong_clicks > 0) {
        lines << QString() << QStringLiteral("Wrong clicks by attempt:");
        for (const auto &[attempt, count] : breakdown.wrong_by_attempt) {
            // The share is of all clicks, not of the wrong ones: 3 out of 20 clicks gives 15.0%.
            lines << QStringLiteral("  Attempt %1: %2 (%3% of clicks)")
                         .arg(attempt)
                         .arg(count)
                         .arg(one_decimal(total_clicks > 0 ? static_cast<double>(count) / total_clicks * 100.0 : 0.0));
        }
    }
    // Hours are not split off, so 3725 seconds read 62:05. A missing duration counts as 0.
    const qint64 duration = static_cast<qint64>(std::floor(session.duration_seconds.value_or(0.0)));
    lines << QString()
          << QStringLiteral("Time: %1:%2")
                 .arg(duration / 60, 2, 10, QLatin1Char('0'))
                 .arg(duration % 60, 2, 10, QLatin1Char('0'));
    return lines.join(QLatin1Char('\n'));
}

// The mode appears as its stored name, untranslated, with full_study for an empty one.
QString session_description(const StudySessionRecord &session) {
    const QString mode = session.game_mode.isEmpty() ? QStringLiteral("full_study") : session.game_mode;
    const QString started = session.started_at.left(16).replace(QLatin1Char('T'), ' ');
    return QStringLiteral("Game #%1, %2, move %3/%4, %5")
        .arg(QString::number(session.game_id), mode)
        .arg(session.current_move_index)
        .arg(session.total_moves.value_or(0))
        .arg(started);
}

QString statistics_summary_text(const StudyOverallStats &overall) {
    // Qt reads %10 as marker ten, not as marker one and a zero, so the ten calls fill the markers
    // in order. The time is in minutes: 5400 seconds give 90.0.
    return QStringLiteral("\n%1: %2\n%3: %4 min\n%5: %6%\n%7: %8\n%9: %10\n        ")
        .arg(tr(QStringLiteral("sessions")))
        .arg(overall.total_sessions)
        .arg(tr(QStringLiteral("total_time")))
        .arg(one_decimal(overall.total_time_seconds / 60.0))
        .arg(tr(QStringLiteral("completion")))
        .arg(one_decimal(overall.avg_completion))
        .arg(tr(QStringLiteral("first_try_short")))
        .arg(one_decimal(overall.avg_first_try))
        .arg(tr(QStringLiteral("unique_games_studied")))
        .arg(overall.unique_games);
}

} // namespace eklo::study
