#pragma once
// What the study application remembers about studying, kept in the local games file beside its
// Games table: one row per study session, one per guess click, the study settings as key-value
// texts, an (unused) schedule and the spaced-repetition series tables.
//
// Rows and computed figures come as the records of study_records.h; timestamps written here are
// local ISO 8601 text ("2025-10-21T14:03:07.123456", the fraction left out when zero). Every write
// commits before it returns, so a second connection on the same file never waits on this one.
#include "eklo_games_db/data/games_database.h"
#include "eklo_study/db/study_records.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <tuple>
#include <utility>

namespace eklo::study {

struct DefaultSetting {
    const char *key;
    const char *value;
    const char *description;
};
// The settings every opening inserts where the key is missing.
const QList<DefaultSetting> &default_study_settings();

// (local ISO form) of `time`, as the study tables store it.
QString study_timestamp(const QDateTime &time);

class StudyDatabase {
public:
    // Opens a GamesDatabase on the file (created with its folder when missing) and shares its
    // connection; without a path the games file's default applies.
    explicit StudyDatabase(std::optional<QString> db_path = std::nullopt);
    ~StudyDatabase();
    StudyDatabase(const StudyDatabase &) = delete;
    StudyDatabase &operator=(const StudyDatabase &) = delete;

    std::unique_ptr<games::GamesDatabase> games_db;
    book::ConnectionPtr conn;
    QString db_path;

    void connect();
    void close();

    // Sessions
    qint64 start_session(qint64 game_id, int session_number = 1, int diagram_step = 25, int hint_size = 5,
                         int max_attempts = 3, const QString &game_mode = QStringLiteral("full_study"));
    void complete_session(qint64 session_id, int total_moves, int moves_attempted, int moves_guessed,
                          int first_try_success, std::optional<double> duration_seconds = std::nullopt,
                          std::optional<int> current_move_index = std::nullopt);
    void update_session_progress(qint64 session_id, int total_moves, int moves_attempted, int moves_guessed,
                                 int first_try_success, std::optional<int> current_move_index,
                                 double duration_seconds = 0.0);
    void increment_session_continuation(qint64 session_id);
    std::optional<StudySessionRecord> get_latest_session_to_continue();
    // Removes a session and its attempts (a run whose start failed after the row was added).
    void delete_session(qint64 session_id);

    // Attempts
    void record_guess_attempt(qint64 session_id, int move_number, int attempt_number, bool is_correct,
                              bool hint_used = false, int hint_size = 0, double time_spent = 0.0);
    int get_session_attempt_count(qint64 session_id);
    int get_session_attempted_move_count(qint64 session_id);
    void delete_session_attempts_for_move_range(qint64 session_id, int start_move, int end_move);
    SessionSuccessCounts get_session_success_counts(qint64 session_id);
    // Nothing for an unknown session.
    std::optional<AttemptBreakdown> get_session_attempt_breakdown(qint64 session_id);

    // Statistics
    std::optional<StudySessionRecord> get_session_stats(qint64 session_id);
    QList<StudySessionRecord> get_game_sessions(qint64 game_id);
    // Latest start first: NULL figures as 0, an empty mode as full_study, a missing player as
    // Unknown, the resume point and the completion within the game's moves.
    QList<SessionHistoryRecord> get_session_history_details(int limit = 300);
    // date as "YYYY-MM-DD", today (local) when empty.
    StudyDailyStats get_daily_stats(const QString &date = {});
    // Over completed sessions; first_completed_at and last_completed_at bound their span.
    StudyOverallStats get_overall_stats();
    // The completed sessions, latest start first.
    QList<StudySessionRecord> get_completed_sessions(int limit = 100);

    // Settings
    std::optional<QString> get_setting(const QString &key) const;
    QString get_setting(const QString &key, const QString &fallback) const;
    void set_setting(const QString &key, const QString &value);
    // Every (key, value) in one transaction: all of them are stored, or none.
    void set_settings(const QList<std::pair<QString, QString>> &values);
    QVariantMap get_all_settings() const;

    // Spaced-repetition series (study_database_sr.cpp): sessions of a series and their slots.
    qint64 sr_create_session(int session_number, int games_per_session, int repetitions_per_game,
                             const QString &game_selection_mode = QStringLiteral("sequential"),
                             const QString &sr_study_mode = QStringLiteral("full_study"),
                             const std::optional<QString> &hint_config_json = std::nullopt,
                             const std::optional<QString> &game_order_json = std::nullopt);
    qint64 sr_create_slot(qint64 sr_session_id, int slot_index, qint64 game_id, int repetition_number);
    // Many slots in one transaction (a new session writes all of its slots at once).
    void sr_create_slots(qint64 sr_session_id, const QList<std::tuple<int, qint64, int>> &slot_rows);
    void sr_update_session_progress(qint64 sr_session_id, int slot_index, std::optional<qint64> game_id,
                                    int move_index);
    void sr_update_slot_game(qint64 sr_session_id, int slot_index, qint64 game_id,
                             const std::optional<QString> &game_order_json = std::nullopt);
    void sr_complete_slot(qint64 sr_session_id, int slot_index, int moves_attempted, int moves_correct,
                          int total_attempts);
    void sr_complete_session(qint64 sr_session_id);
    void sr_reset_all_progress();
    void sr_update_hint_config(qint64 sr_session_id, const QString &hint_config_json);
    std::optional<SrSessionRecord> sr_get_active_session();
    std::optional<SrSessionRecord> sr_get_latest_session();
    int sr_get_last_session_number();
    QList<SrSlotRecord> sr_get_session_slots(qint64 sr_session_id);
    // Newest first, without the JSON columns and the current game.
    QList<SrSessionRecord> sr_get_session_history();
    // The slots' game, repetition, slot, times, completion and figures.
    QList<SrSlotRecord> sr_get_session_games(qint64 session_id);
    // The distinct games of SR_Slot_Progress, completed or not, ascending.
    QList<qint64> sr_get_slot_game_ids();
    struct SrOverallStats {
        int total_sessions = 0;
        int total_games_studied = 0;
        int total_slots_completed = 0;
        int games_remaining = 0;
        bool all_games_completed = false;
    };
    SrOverallStats sr_get_overall_stats(const QList<qint64> &available_games);

private:
    book::Connection &connection() const;
    void create_schema();
    void add_missing_columns(const QString &table, const QList<std::pair<QString, QString>> &columns);
};

} // namespace eklo::study
