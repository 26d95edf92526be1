#pragma once
// A top-level window for studying one game of the local games file with the dual-board widget:
// a session clock with pause, running attempt and session figures, and a summary when the session
// is finished. The session and every correctly found move are stored in the study database.
//
// The game is loaded before the session starts, so a game that fails to load leaves no open
// session behind for "Continue Session" to offer.
#include "eklo_core/toolkit/top_window.h"
#include "eklo_study/ui/game_study_board_widget.h"

#include <QVariantMap>

#include <optional>

class QLabel;
class QPushButton;

namespace eklo::study {

class StudyDatabase;

struct GameStudyWindowOptions : BoardWidgetGameOptions {
    int board1_size = 1000;
    int board2_size = 600;
};

class GameStudyWindow : public toolkit::TopWindow {
    friend class GameStudyWindowTestPeer;

public:
    // game_info needs the keys black, white, result, event and date (core::KeyError otherwise,
    // before anything is stored). A game the widget cannot load raises after the window is gone.
    GameStudyWindow(QWidget *parent, qint64 game_id, QString sgf_content, QVariantMap game_info,
                    StudyDatabase &study_db, GameStudyWindowOptions options = {}, StudyClock clock = {});
    ~GameStudyWindow() override;

    qint64 game_id;
    QString sgf_content;
    QVariantMap game_info;
    StudyDatabase &study_db;
    GameStudyWindowOptions options;
    StudyClock clock;

    std::optional<qint64> session_id;
    double session_start_time = 0;
    int moves_attempted = 0;
    int moves_guessed = 0;
    int first_try_success = 0;
    int total_attempts = 0;
    int successful_moves = 0;
    bool is_paused = false;
    std::optional<double> pause_start_time;
    double total_pause_duration = 0.0;
    int session_elapsed_seconds = 0;
    std::optional<toolkit::TimerId> timer_job;

    GameStudyBoardWidget *study_widget = nullptr;
    QLabel *game_label = nullptr;
    QLabel *timer_label = nullptr;
    QLabel *attempt_stats_label = nullptr;
    QLabel *session_stats_label = nullptr;
    QPushButton *pause_button = nullptr;
    QPushButton *finish_button = nullptr;

private:
    void _create_ui();
    void _start_session();
    void _start_timer();
    void _update_timer();
    void _toggle_pause();
    void _on_move_completed(double time_spent, const GuessStatistics &stats);
    void _finish_session();
    void set_timer_colour(const QString &colour);
};

// The module's own start ("eklo_study --single-game"): an empty 19-line record with sample
// players, game id 1 and the study database on its default file, over a hidden root window.
int game_study_window_main();

} // namespace eklo::study
