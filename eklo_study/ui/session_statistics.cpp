/*
 * Turns session records, held as maps keyed by field name, into filtered, sorted and totalled
 * figures and into the strings of two tables and a summary line. Nothing here keeps state between
 * calls besides constant tables. Attempt figures have to be attached to the maps before sorting or
 * aggregating, because those steps read them by name and take a missing one as zero. Aggregation
 * yields plain totals and averages, which the summary row and the summary line then format; the
 * row of a single session formats its map directly.
 */
#include "eklo_study/ui/session_statistics.h"

#include "eklo_study/localization/localization.h"
#include "eklo_study/ui/session_texts.h"
#include "eklo_study/ui/statistics_texts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

namespace eklo::study {

namespace {

int whole(const QVariantMap &s, const char *key) { return s.value(QLatin1String(key)).toInt(); }
double real(const QVariantMap &s, const char *key) { return s.value(QLatin1String(key)).toDouble(); }

// A time that parse_study_time can't read gets the lowest qint64, so such sessions come first in
// ascending order and last in descending order.
qint64 time_key(const QVariantMap &s, const char *key) {
    const auto time = parse_study_time(s.value(QLatin1String(key)).toString());
    return time ? time->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

// Both bounds are inclusive: with the pairs (1, 5), (2, 3), (4, 1), the range 2 to 2 gives 3 and
// the range 3 to the largest int gives 1. An empty list gives 0.
int count_for_attempts(const QList<std::pair<int, int>> &pairs, int from, int to) {
    int total = 0;
    for (const auto &[attempt, count] : pairs) {
        if (attempt >= from && attempt <= to) total += count;
    }
    return total;
}

// Sixteen characters of an ISO date and time reach up to the minutes, so the seconds are cut off.
// An empty value stays empty.
QString minute_text(const QVariantMap &s, const char *key) {
    return s.value(QLatin1String(key)).toString().left(16).replace(QLatin1Char('T'), QLatin1Char(' '));
}

} // namespace

// Order matters here: the window builds its filter choices and its summary rows by walking this
// list. The mode is the stored value, and the translation key can differ from it, as
// sequential_memorization is looked up as sequential_mem.
const QList<GameModeEntry> &session_game_modes() {
    static const QList<GameModeEntry> modes = {
        {"full_study", "full_study", "Full Study"},
        {"guess_next_move", "guess_next_move", "Guess Next Move"},
        {"sequential_memorization", "sequential_mem", "Sequential Memorization"},
        {"spaced_repetition", "spaced_repetition", "Spaced Repetition"},
        {"view_game", "view_game", "View Game"},
    };
    return modes;
}

QString session_mode(const QVariantMap &session) {
    const QString mode = session.value(QStringLiteral("Game_Mode")).toString();
    return mode.isEmpty() ? QStringLiteral("full_study") : mode;
}

QString session_mode_label(const QString &mode) {
    for (const auto &entry : session_game_modes()) {
        if (mode == QLatin1String(entry.mode))
            return study::tr(QString::fromLatin1(entry.key), QString::fromLatin1(entry.fallback));
    }
    return mode;
}

QList<QVariantMap> filter_sessions_by_period(const QList<QVariantMap> &sessions, const QString &period,
                                             const QDateTime &now) {
    int days = 0;
    if (period == QLatin1String("day")) days = 1;
    else if (period == QLatin1String("week")) days = 7;
    else if (period == QLatin1String("month")) days = 30;
    // Zero days stands for no limit, so any period other than the three above returns the whole
    // list, including sessions without a readable start.
    if (days == 0) return sessions;
    const QDateTime cutoff = now.addDays(-days);
    QList<QVariantMap> kept;
    for (const QVariantMap &s : sessions) {
        const auto started = parse_study_time(s.value(QStringLiteral("Started_At")).toString());
        // A session started exactly at the cutoff is kept. There is no upper bound, so a start
        // later than now passes too.
        if (started && *started >= cutoff) kept.append(s);
    }
    return kept;
}

void attach_attempt_figures(QVariantMap &session, const AttemptBreakdown &breakdown) {
    const auto &correct = breakdown.correct_by_attempt;
    session.insert(QStringLiteral("Second_Try_Success"), count_for_attempts(correct, 2, 2));
    session.insert(QStringLiteral("Third_Plus_Success"),
                   count_for_attempts(correct, 3, std::numeric_limits<int>::max()));
    session.insert(QStringLiteral("Wrong_Moves"), breakdown.wrong_moves);
    session.insert(QStringLiteral("Wrong_Clicks"), breakdown.wrong_clicks);
}

void sort_sessions(QList<QVariantMap> &sessions, const QString &column, bool reverse) {
    using Key = std::variant<qint64, double, QString>;
    // One column yields one type of key for every session, so comparisons stay within a single
    // variant alternative. Game types are ordered by their lower-case translated label, so their
    // order follows the interface language.
    const auto key_of = [&column](const QVariantMap &s) -> Key {
        if (column == QLatin1String("started")) return time_key(s, "Started_At");
        if (column == QLatin1String("ended")) return time_key(s, "Completed_At");
        if (column == QLatin1String("game_type")) return session_mode_label(session_mode(s)).toLower();
        static const QList<std::pair<const char *, const char *>> numbers = {
            {"db_game_id", "Game_ID"},
            {"moves", "Moves_Guessed"},
            {"continuations", "Continuation_Count"},
            {"completion", "Completion_Percent"},
            {"first_try", "First_Try_Success"},
            {"second_try", "Second_Try_Success"},
            {"third_plus", "Third_Plus_Success"},
            {"wrong_moves", "Wrong_Moves"},
            {"wrong_clicks", "Wrong_Clicks"},
            {"avg_attempts", "Avg_Attempts_Per_Move"},
            {"duration", "Duration_Seconds"},
        };
        for (const auto &[name, field] : numbers) {
            if (column == QLatin1String(name)) return real(s, field);
        }
        // An unknown column gives every session the same key, which leaves the list in its given
        // order.
        return 0.0;
    };
    QList<std::pair<Key, qsizetype>> keys;
    // Each key is computed once and paired with its index, so times aren't parsed again in every
    // comparison; the maps are gathered by index afterwards.
    for (qsizetype i = 0; i < sessions.size(); ++i) keys.append({key_of(sessions[i]), i});
    std::stable_sort(keys.begin(), keys.end(), [reverse](const auto &a, const auto &b) {
        // Swapping the operands keeps ties in place when descending; negating the result would
        // claim that equal keys precede each other and break the ordering that stable_sort needs.
        return reverse ? b.first < a.first : a.first < b.first;
    });
    QList<QVariantMap> sorted;
    for (const auto &entry : keys) sorted.append(sessions[entry.second]);
    sessions = sorted;
}

SessionAggregate aggregate_sessions(const QList<QVariantMap> &sessions) {
    SessionAggregate a;
    double completion_sum = 0.0, attempts_sum = 0.0;
    int attempts_count = 0;
    for (const QVariantMap &s : sessions) {
        ++a.sessions;
        // Only sessions with an end count towards the completion average. The sums below take in
        // unfinished ones as well.
        if (!s.value(QStringLiteral("Completed_At")).toString().isEmpty()) {
            ++a.completed;
            completion_sum += real(s, "Completion_Percent");
        }
        a.guessed += whole(s, "Moves_Guessed");
        a.attempted += whole(s, "Moves_Attempted");
        a.first += whole(s, "First_Try_Success");
        a.second += whole(s, "Second_Try_Success");
        a.third_plus += whole(s, "Third_Plus_Success");
        a.wrong_moves += whole(s, "Wrong_Moves");
        a.wrong_clicks += whole(s, "Wrong_Clicks");
        // A zero average is left out of the mean: 1.5, 0 and 2.5 give (1.5 + 2.5) / 2 = 2.0, not
        // 1.33.
        if (const double avg = real(s, "Avg_Attempts_Per_Move"); avg != 0.0) {
            attempts_sum += avg;
            ++attempts_count;
        }
        a.seconds += real(s, "Duration_Seconds");
    }
    a.average_completion = a.completed > 0 ? completion_sum / a.completed : 0.0;
    a.average_attempts = attempts_count > 0 ? attempts_sum / attempts_count : 0.0;
    return a;
}

QString session_duration_text(double seconds) {
    // The check comes before the cast because converting NaN or an infinity to an integer is
    // undefined. Those and negative values become 0; 3725.9 becomes 3725, shown as 01:02:05.
    const qint64 total = std::isfinite(seconds) && seconds > 0 ? static_cast<qint64>(seconds) : 0;
    const qint64 hours = total / 3600, minutes = total % 3600 / 60, rest = total % 60;
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (hours > 0) return QStringLiteral("%1:%2:%3").arg(two(hours), two(minutes), two(rest));
    return QStringLiteral("%1:%2").arg(two(minutes), two(rest));
}

// The order of the values follows the window's summary columns, so a change in one needs the same
// change in the other. The last value is the mean time per session, 0 when there are none.
QStringList summary_row_values(const QString &label, const SessionAggregate &f) {
    return {label,
            QString::number(f.sessions),
            QStringLiteral("%1/%2").arg(f.guessed).arg(f.attempted),
            one_decimal(f.average_completion) + QLatin1Char('%'),
            QString::number(f.first),
            QString::number(f.second),
            QString::number(f.third_plus),
            QString::number(f.wrong_moves),
            QString::number(f.wrong_clicks),
            two_decimals(f.average_attempts),
            session_duration_text(f.seconds),
            session_duration_text(f.sessions > 0 ? f.seconds / f.sessions : 0.0)};
}

QStringList session_row_values(const QVariantMap &s) {
    QString moves = QStringLiteral("%1/%2").arg(whole(s, "Moves_Guessed")).arg(whole(s, "Moves_Attempted"));
    // The third number appears only if there is a total: 12/15/40 with it, 12/15 when it is 0 or
    // absent.
    if (const int total = whole(s, "Total_Moves"); total != 0) moves += QStringLiteral("/%1").arg(total);
    return {minute_text(s, "Started_At"),
            minute_text(s, "Completed_At"),
            session_mode_label(session_mode(s)),
            s.value(QStringLiteral("Game_ID")).toString(),
            moves,
            QString::number(whole(s, "Continuation_Count")),
            one_decimal(real(s, "Completion_Percent")) + QLatin1Char('%'),
            QString::number(whole(s, "First_Try_Success")),
            QString::number(whole(s, "Second_Try_Success")),
            QString::number(whole(s, "Third_Plus_Success")),
            QString::number(whole(s, "Wrong_Moves")),
            QString::number(whole(s, "Wrong_Clicks")),
            two_decimals(real(s, "Avg_Attempts_Per_Move")),
            session_duration_text(real(s, "Duration_Seconds"))};
}

QString session_summary_line(const QString &period, const std::optional<QString> &mode, const SessionAggregate &v) {
    const QStringList items = {
        study::tr(QStringLiteral("period")) + QStringLiteral(": ") + study::tr(period),
        study::tr(QStringLiteral("mode")) + QStringLiteral(": ") +
            (mode ? session_mode_label(*mode) : study::tr(QStringLiteral("total"))),
        study::tr(QStringLiteral("sessions")) + QStringLiteral(": ") + QString::number(v.sessions),
        study::tr(QStringLiteral("completed")) + QStringLiteral(": ") + QString::number(v.completed),
        study::tr(QStringLiteral("moves")) + QStringLiteral(": %1/%2").arg(v.guessed).arg(v.attempted),
        study::tr(QStringLiteral("total_time")) + QStringLiteral(": ") + session_duration_text(v.seconds),
    };
    return items.join(QStringLiteral(" | "));
}

} // namespace eklo::study
