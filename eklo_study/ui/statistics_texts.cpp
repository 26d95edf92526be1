/*
 * Turns study records and totals into the strings the statistics windows show: times, durations,
 * table rows and whole pages. No widget or database is touched here. Timestamps arrive as text,
 * and where one has to be understood it goes through parse_study_time; a rejected one leads to a
 * fallback value, not an error. Page functions work out their ratios first, guarding divisions by
 * a count against zero, and then join a list of lines. Row functions return cells by position, so
 * their order must match the columns of the table they fill.
 */
#include "eklo_study/ui/statistics_texts.h"

#include "eklo_study/ui/session_texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace eklo::study {

namespace {

const QString kDoubleLine = QString(39, QChar(0x2550));

} // namespace

// Accepts yyyy-MM-ddTHH:mm:ss with an optional fraction, after trimming. A space instead of the T,
// a zone suffix such as Z, or a lone trailing dot gives nullopt, as does an impossible date. The
// result carries no zone from the text and counts as local time.
std::optional<QDateTime> parse_study_time(const QString &text) {
    const QString trimmed = text.trimmed();
    // The length test comes first, which makes at(10) valid and guarantees the 19 characters taken
    // below.
    if (trimmed.size() < 19 || trimmed.at(10) != QLatin1Char('T')) return std::nullopt;
    QDateTime time = QDateTime::fromString(trimmed.left(19), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!time.isValid()) return std::nullopt;
    const QString rest = trimmed.mid(19);
    if (!rest.isEmpty()) {
        // Only a fraction of a second may follow.
        if (rest.at(0) != QLatin1Char('.') || rest.size() == 1) return std::nullopt;
        for (qsizetype i = 1; i < rest.size(); ++i) {
            if (!rest.at(i).isDigit()) return std::nullopt;
        }
        // Takes at most three digits and pads on the right: .5 becomes 500 ms, .25 becomes 250 ms,
        // and .123456 is cut to 123 ms. Padding on the left would turn .5 into 5 ms.
        time = time.addMSecs(rest.mid(1, 3).leftJustified(3, QLatin1Char('0')).toInt());
    }
    return time;
}

// For example, 0.125 is exact in binary and gives 0.12, while 0.375 gives 0.38.
QString two_decimals(double value) {
    // printf rounds the exact binary value, and an exact tie to the even digit.
    char text[64];
    // The size bound makes snprintf cut an extremely large value short instead of writing past the
    // buffer.
    std::snprintf(text, sizeof text, "%.2f", value);
    return QString::fromLatin1(text);
}

// Empty text becomes a dash, and text that does not parse is shown unchanged, so an unusual
// timestamp stays visible in the table.
QString sr_format_datetime(const QString &text) {
    if (text.isEmpty()) return QStringLiteral("-");
    if (const auto time = parse_study_time(text)) return time->toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return text;
}

// Whole minutes, rounded down. From 10:00:00 to 11:35:30 is 5730 seconds: 1 hour, with 2130
// seconds left, gives 1h 35m. A span of 59 seconds gives 0m, and 25 hours stay 25h, as there is no
// day unit. A missing or unreadable end gives a dash.
QString sr_calculate_duration(const QString &started, const QString &completed) {
    const auto start = parse_study_time(started);
    const auto end = parse_study_time(completed);
    if (!start || !end) return QStringLiteral("-");
    const qint64 seconds = start->msecsTo(*end) / 1000;
    const qint64 hours = seconds / 3600, minutes = seconds % 3600 / 60;
    if (hours >= 1) return QStringLiteral("%1h %2m").arg(hours).arg(minutes);
    return QStringLiteral("%1m").arg(minutes);
}

QStringList sr_session_row(const SrSessionRecord &session, int slot_count) {
    const QString &started = session.started_at;
    const QString &completed = session.completed_at;
    const bool both = !started.isEmpty() && !completed.isEmpty();
    return {QString::number(session.session_number),
            sr_format_datetime(started),
            sr_format_datetime(completed),
            both ? sr_calculate_duration(started, completed) : QStringLiteral("-"),
            QString::number(slot_count),
            session.is_completed ? QStringLiteral("✅ Complete") : QStringLiteral("⏸ Paused")};
}

// Slot rows share the session columns, so the headings do not describe them: the game number
// stands under Session #, the repetition under Started At, the moves under Completed At, the
// accuracy under Duration and correct/attempted under Games.
QStringList sr_slot_row(const SrSlotRecord &slot) {
    const int attempted = slot.moves_attempted;
    const int correct = slot.moves_correct;
    return {QStringLiteral("  Game #%1").arg(slot.game_id),
            QStringLiteral("Rep %1").arg(slot.repetition_number),
            QStringLiteral("%1 moves").arg(attempted),
            attempted > 0 ? one_decimal(100.0 * correct / attempted) + QLatin1Char('%') : QStringLiteral("-"),
            QStringLiteral("%1/%2").arg(correct).arg(attempted),
            slot.is_completed ? QStringLiteral("✓") : QStringLiteral("⏸")};
}

// With 30 games studied out of 120 and 45 completed slots, the rate is 25 percent and the average
// 1.5 repetitions. An empty game list gives a rate of 0, and the divisor of at least 1 keeps the
// average defined when nothing has been studied.
QString sr_overall_text(const StudyDatabase::SrOverallStats &stats, int game_count) {
    const double rate = game_count > 0 ? 100.0 * stats.total_games_studied / game_count : 0.0;
    const double average = double(stats.total_slots_completed) / std::max(stats.total_games_studied, 1);
    const QStringList lines = {
        QString(),
        QStringLiteral("📊 OVERALL SPACED REPETITION STATISTICS"),
        QString(),
        QStringLiteral("Session Summary:"),
        QStringLiteral("  • Total Sessions: %1").arg(stats.total_sessions),
        QStringLiteral("  • Unique Games Studied: %1").arg(stats.total_games_studied),
        QStringLiteral("  • Total Game Views: %1").arg(stats.total_slots_completed),
        QStringLiteral("  • Games Not Yet Studied: %1").arg(stats.games_remaining),
        QString(),
        QStringLiteral("Progress:"),
        QStringLiteral("  • Completion Rate: %1%").arg(one_decimal(rate)),
        QStringLiteral("  • Average Repetitions per Game: %1").arg(one_decimal(average)),
        QString(),
        QStringLiteral("📝 Notes:"),
        QStringLiteral("  - Each game should be studied 5 times (5 repetitions)"),
        QStringLiteral("  - Games progress through increasing difficulty"),
        QStringLiteral("  - Hint regions shrink with each repetition"),
        QStringLiteral("  - Final repetition (Rep 5) has no hints"),
        QString(),
        QStringLiteral("Keep studying to master all %1 games in the database!").arg(game_count),
        QString(),
    };
    return lines.join(QLatin1Char('\n'));
}

QString study_overall_text(const StudyOverallStats &overall) {
    const int count = overall.total_sessions;
    const double seconds = overall.total_time_seconds;
    // The weeks the completed sessions span, from the first to the last, at least one.
    double weeks = 1.0;
    const auto first = parse_study_time(overall.first_completed_at);
    const auto last = parse_study_time(overall.last_completed_at);
    if (first && last) weeks = std::max(1.0, double(first->msecsTo(*last)) / (7.0 * 24 * 3600 * 1000));
    const QStringList lines = {
        QString(),
        kDoubleLine,
        QStringLiteral("      OVERALL STUDY STATISTICS"),
        kDoubleLine,
        QString(),
        QStringLiteral("Total Sessions Completed: %1").arg(count),
        QString(),
        QStringLiteral("Total Study Time: %1 hours").arg(two_decimals(seconds / 3600)),
        QStringLiteral("                  (%1 minutes)").arg(one_decimal(seconds / 60)),
        QString(),
        QStringLiteral("Unique Games Studied: %1").arg(overall.unique_games),
        QString(),
        QStringLiteral("Performance Metrics:"),
        QStringLiteral("  • Average Completion: %1%").arg(one_decimal(overall.avg_completion)),
        QStringLiteral("  • Average First-Try Success: %1").arg(one_decimal(overall.avg_first_try)),
        QString(),
        QStringLiteral("Study Consistency:"),
        QStringLiteral("  • Sessions per week: %1").arg(one_decimal(count / weeks)),
        QStringLiteral("  • Time per session: %1 min").arg(one_decimal(count > 0 ? seconds / count / 60 : 0.0)),
        QString(),
        QStringLiteral("Keep up the great work! 🎯"),
        QString(8, QLatin1Char(' ')),
    };
    return lines.join(QLatin1Char('\n'));
}

// With 5400 seconds over 3 sessions this shows 90 minutes, 1.50 hours and 30 minutes per session.
// A day without sessions shows 0 per session instead of dividing by zero.
QString study_daily_text(const StudyDailyStats &daily) {
    const int count = daily.sessions_completed;
    const double seconds = daily.total_time_seconds;
    const double minutes = seconds / 60;
    const QStringList lines = {
        QString(),
        kDoubleLine,
        QStringLiteral("    DAILY STATISTICS - %1").arg(daily.date),
        kDoubleLine,
        QString(),
        QStringLiteral("Sessions Completed: %1").arg(count),
        QString(),
        QStringLiteral("Total Time: %1 minutes").arg(one_decimal(minutes)),
        QStringLiteral("            (%1 hours)").arg(two_decimals(seconds / 3600)),
        QString(),
        QStringLiteral("Performance:"),
        QStringLiteral("  • Average Completion: %1%").arg(one_decimal(daily.avg_completion)),
        QStringLiteral("  • First-Try Successes: %1").arg(daily.first_try_total),
        QString(),
        QStringLiteral("Efficiency:"),
        QStringLiteral("  • Time per session: %1 min").arg(one_decimal(count > 0 ? minutes / count : 0.0)),
        QString(12, QLatin1Char(' ')),
    };
    return lines.join(QLatin1Char('\n'));
}

// A shorter form of study_daily_text, without the hours and the time per session; nothing is
// divided by the session count, so no zero check is needed.
QString daily_info_text(const StudyDailyStats &daily) {
    const QStringList lines = {
        QString(),
        QStringLiteral("Daily Statistics (%1):").arg(daily.date),
        QString(),
        QStringLiteral("Sessions Completed: %1").arg(daily.sessions_completed),
        QStringLiteral("Total Time: %1 minutes").arg(one_decimal(daily.total_time_seconds / 60)),
        QStringLiteral("Average Completion: %1%").arg(one_decimal(daily.avg_completion)),
        QStringLiteral("First-Try Successes: %1").arg(daily.first_try_total),
        QString(8, QLatin1Char(' ')),
    };
    return lines.join(QLatin1Char('\n'));
}

// The start time is cut, not parsed: 2024-03-05T14:07:09 becomes 2024-03-05T14:07, keeping the T
// that sr_format_datetime would replace. A session without a recorded duration shows as 0 minutes.
QStringList study_history_row(const StudySessionRecord &session) {
    return {QString::number(session.session_id),        session.started_at.left(16),
            QString::number(session.moves_attempted),   one_decimal(session.completion_percent),
            QString::number(session.first_try_success), one_decimal(session.duration_seconds.value_or(0.0) / 60)};
}

} // namespace eklo::study
