#pragma once
// The stored records of the study tables. Each is read from a row of its table (columns the row
// lacks keep their defaults) or from the mapping its to_map gives; texts keep a stored NULL apart
// from the empty text (a null QString).
#include "eklo_book/db/row.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace eklo::study {

// One study run of a game (Study_Sessions).
struct StudySessionRecord {
    qint64 session_id = 0;
    qint64 game_id = 0;
    int session_number = 1;
    QString game_mode; // full_study, guess_next_move, sequential_memorization, view_game, ...
    QString started_at;
    QString completed_at; // NULL (or empty) while the run is open
    std::optional<double> duration_seconds;
    std::optional<int> total_moves;
    int moves_attempted = 0;
    int moves_guessed = 0;
    double completion_percent = 0.0;
    int current_move_index = 0;
    int continuation_count = 0;
    int first_try_success = 0;
    std::optional<double> avg_attempts_per_move;
    std::optional<int> diagram_step;
    std::optional<int> hint_size;
    std::optional<int> max_attempts;

    static StudySessionRecord from_row(const book::Row &row);
    static StudySessionRecord from_json(const QVariantMap &data);
    QVariantMap to_map() const;
    bool operator==(const StudySessionRecord &) const = default;
};

// A session of the history listing with the names of its game (Unknown for a missing player).
struct SessionHistoryRecord {
    StudySessionRecord session;
    QString black_player;
    QString white_player;
    QString result;
    QString game_date;
    QString event;

    static SessionHistoryRecord from_row(const book::Row &row);
    // The session's columns and Black_Player, White_Player, Result, Game_Date and Event.
    QVariantMap to_map() const;
    bool operator==(const SessionHistoryRecord &) const = default;
};

// The guess clicks of one session, counted (get_session_attempt_breakdown).
struct AttemptBreakdown {
    StudySessionRecord session;
    int total_clicks = 0;
    int correct_clicks = 0;
    int wrong_clicks = 0;
    QList<std::pair<int, int>> correct_by_attempt; // (attempt number, count), ascending
    QList<std::pair<int, int>> wrong_by_attempt;
    int moves_attempted = 0;
    int moves_guessed = 0;
    int wrong_moves = 0;
    double move_accuracy = 0.0; // percent of the attempted moves guessed

    // The mapping of the same keys ("session" the session's to_map, the pairs as [attempt, count]).
    static AttemptBreakdown from_json(const QVariantMap &data);
    QVariantMap to_json() const;
    bool operator==(const AttemptBreakdown &) const = default;
};

// The correct guesses of one session (get_session_success_counts).
struct SessionSuccessCounts {
    int correct_moves = 0;
    int first_try = 0; // guessed at the first attempt
    bool operator==(const SessionSuccessCounts &) const = default;
};

// The completed sessions started on one day (get_daily_stats). The mapping form has the same keys.
struct StudyDailyStats {
    QString date; // YYYY-MM-DD
    int sessions_completed = 0;
    double total_time_seconds = 0.0;
    double avg_completion = 0.0;
    int first_try_total = 0;

    static StudyDailyStats from_json(const QVariantMap &data);
    QVariantMap to_json() const;
    bool operator==(const StudyDailyStats &) const = default;
};

// All completed sessions (get_overall_stats); first_completed_at and last_completed_at bound their
// span. The mapping form has the same keys.
struct StudyOverallStats {
    int total_sessions = 0;
    double total_time_seconds = 0.0;
    double avg_completion = 0.0;
    double avg_first_try = 0.0;
    int unique_games = 0;
    QString first_completed_at;
    QString last_completed_at;

    static StudyOverallStats from_json(const QVariantMap &data);
    QVariantMap to_json() const;
    bool operator==(const StudyOverallStats &) const = default;
};

// One session of a spaced-repetition series (SR_Sessions).
struct SrSessionRecord {
    qint64 sr_session_id = 0;
    int session_number = 0;
    int games_per_session = 0;
    int repetitions_per_game = 0;
    QString game_selection_mode; // "sequential" or "random"; NULL in rows written without one
    QString sr_study_mode;
    QString hint_config_json;
    QString game_order_json;
    QString started_at;
    QString completed_at;
    bool is_completed = false;
    int current_slot_index = 0;
    std::optional<qint64> current_game_id;
    int current_move_index = 0;

    static SrSessionRecord from_row(const book::Row &row);
    static SrSessionRecord from_json(const QVariantMap &data);
    // Column name -> value, every column of the table; NULL as a null value.
    QVariantMap to_map() const;
    bool operator==(const SrSessionRecord &) const = default;
};

// The progress of one slot of a series session (SR_Slot_Progress).
struct SrSlotRecord {
    qint64 progress_id = 0;
    qint64 sr_session_id = 0;
    int slot_index = 0;
    qint64 game_id = 0;
    int repetition_number = 0;
    QString started_at;
    QString completed_at;
    bool is_completed = false;
    int moves_attempted = 0;
    int moves_correct = 0;
    int total_attempts = 0;

    static SrSlotRecord from_row(const book::Row &row);
    static SrSlotRecord from_json(const QVariantMap &data);
    QVariantMap to_map() const;
    bool operator==(const SrSlotRecord &) const = default;
};

} // namespace eklo::study
