#pragma once
// The texts of the two statistics windows that do not need a window: times and durations, the
// spaced-repetition rows and overall figures, the study figures overall and of one day, and a row
// of the session history.
#include "eklo_study/db/study_database.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace eklo::study {

// A stored local ISO time ("2025-10-21T14:03:07", optional fraction); nothing when unreadable.
std::optional<QDateTime> parse_study_time(const QString &text);

// A number with two decimals, exact ties to the even digit.
QString two_decimals(double value);

// "-" for an empty time, "YYYY-MM-DD HH:MM" for an ISO time, any other text unchanged.
QString sr_format_datetime(const QString &text);
// "{h}h {m}m" from one hour on, else "{m}m"; "-" when either time is missing or unreadable.
QString sr_calculate_duration(const QString &started, const QString &completed);

// The six values of a series session's row and of one of its slot rows.
QStringList sr_session_row(const SrSessionRecord &session, int slot_count);
QStringList sr_slot_row(const SrSlotRecord &slot);

// The overall tab of the spaced-repetition statistics over `game_count` games.
QString sr_overall_text(const StudyDatabase::SrOverallStats &stats, int game_count);

// The overall study figures (`get_overall_stats`); sessions per week over the weeks from the first
// to the last completed session, at least one.
QString study_overall_text(const StudyOverallStats &overall);
// The figures of one day (`get_daily_stats`).
QString study_daily_text(const StudyDailyStats &daily);
// The games window's daily information box.
QString daily_info_text(const StudyDailyStats &daily);
// A row of the session history (a completed Study_Sessions row).
QStringList study_history_row(const StudySessionRecord &session);

} // namespace eklo::study
