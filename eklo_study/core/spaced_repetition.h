#pragma once
// A spaced-repetition series: M games per session, N repetitions per game. The schedule says
// which game, at which repetition, fills each slot of a session; the manager keeps the one series
// of the study database (its order of games, the current session, slot and move, the hint plan);
// the hint plan gives the hint region size and whether move numbers are hidden per repetition.
#include "eklo_study/db/study_database.h"

#include <QList>
#include <QString>

#include <optional>
#include <random>
#include <utility>

namespace eklo::study {

struct StudySlot {
    qint64 game_id = 0;
    int repetition_number = 1;
    int slot_index = 0;
    bool operator==(const StudySlot &) const = default;
    QString to_string() const;
};

struct StudySession {
    int session_number = 1;
    // The session's slots ("slots" is a keyword of the toolkit's headers).
    QList<StudySlot> study_slots;
    QString to_string() const;
};

class SpacedRepetitionSchedule {
public:
    explicit SpacedRepetitionSchedule(int games_per_session = 5, int repetitions_per_game = 5);

    int games_per_session;
    int repetitions_per_game;

    StudySession generate_session(int session_number, const QList<qint64> &available_games) const;
    QList<StudySession> generate_preview(int num_sessions, const QList<qint64> &available_games) const;
    // How often each game is studied: a session holds at most M games, so with fewer games per
    // session than repetitions a game leaves the series after M sessions.
    int repetitions_studied() const;
    // The sessions that hold a game: total_games + repetitions_studied() - 1 (0 without games).
    int calculate_total_sessions_needed(int total_games) const;
    QString format_session_preview(const QList<StudySession> &sessions) const;
};

// (hint region size 0..10, hide move numbers)
using RepetitionHint = std::pair<int, bool>;

class SRHintConfig {
public:
    explicit SRHintConfig(int repetitions_count = 5);

    QList<RepetitionHint> hints;

    RepetitionHint get_hint_for_repetition(int rep_num) const;
    void update_hint(int rep_num, int region_size, bool hide_numbers);
    // "[[5, true], [7, true], ...]"
    QString to_json() const;
    // ValueError for text that is not a JSON array of pairs.
    static SRHintConfig from_json(const QString &json_str);
};

// "[12, 7, 3]"
QString game_order_to_json(const QList<qint64> &order);
// ValueError for text that is not a JSON array of whole numbers.
QList<qint64> game_order_from_json(const QString &json_str);

class SpacedRepetitionManager {
public:
    explicit SpacedRepetitionManager(StudyDatabase &study_db);

    StudyDatabase &study_db;
    std::optional<SpacedRepetitionSchedule> schedule;
    std::optional<StudySession> current_session;
    std::optional<qint64> current_session_id;
    int current_slot_index = 0;
    int current_move_index = 0;
    QString game_selection_mode = QStringLiteral("sequential");
    QString sr_study_mode = QStringLiteral("full_study");
    QList<qint64> game_order;
    std::optional<SRHintConfig> hint_config;
    // Random orders; seeded from the system at construction, reseeded by tests.
    std::mt19937 random_engine;

    void initialize_schedule(int games_per_session, int repetitions_per_game,
                             const QString &game_selection_mode = QStringLiteral("sequential"),
                             const QString &sr_study_mode = QStringLiteral("full_study"));
    std::optional<StudySession> get_or_resume_session(const QList<qint64> &available_games);
    StudySession start_new_session(int session_number, const QList<qint64> &available_games);
    std::optional<StudySlot> get_current_slot() const;
    void complete_current_game(int moves_attempted = 0, int moves_correct = 0, int total_attempts = 0);
    void assign_current_slot_game(qint64 game_id);
    void complete_session();
    bool is_session_completed() const;
    void save_progress(int move_index);
    QString get_progress_summary() const;
    QString get_detailed_progress() const;
    RepetitionHint get_hint_for_current_game() const;
    void update_hint_config(const SRHintConfig &new_plan);
    StudyDatabase::SrOverallStats get_overall_stats(const QList<qint64> &available_games);
    void reset_all_progress();

private:
    friend class SpacedRepetitionManagerTestPeer;
    friend class StudyGamesMainWindow; // completes a resumed series' stored order with the games at hand

    void _prepare_game_order(const QList<qint64> &available_games);

    // The slots stored for a session row, or nothing when it has none.
    std::optional<QList<StudySlot>> stored_slots(qint64 sr_session_id);
};

} // namespace eklo::study
