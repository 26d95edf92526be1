#pragma once
// The games study window: pick a game of the local games file and study it by guessing its moves
// on board 2 (and board 1 in the diagram window), in timed sessions whose every guess is stored.
//
// Files by concern: study_games_window.cpp (shell, panels, menu, language, sign-in, closing),
// study_games_list.cpp (the game list), study_games_runs.cpp (starting, continuing and ending a
// run, the clock), study_games_guess.cpp (one guess, hints, chunks, the two configuration dialogs),
// study_games_view.cpp (view mode: the replay on board 2 with one stored guess per move),
// study_games_import.cpp (SGF import, the help window and the about box),
// study_games_statistics.cpp (the statistics windows' openers), study_games_settings.cpp (the
// settings dialog and its changes applied to a running study).
#include "eklo_core/toolkit/top_window.h"
#include "eklo_games_db/data/local_game.h"
#include "eklo_study/core/game_study_controller.h"
#include "eklo_study/db/study_records.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QWidget;

namespace eklo::games {
class GamesDatabase;
}

namespace eklo::toolkit {
class TagCanvas;
class TreeTable;
} // namespace eklo::toolkit

namespace eklo::study {

class AuthManager;
class Board2Manager;
class SpacedRepetitionManager;
struct StudySlot;
class DiagramWindow;
class StudyDatabase;

// The window's copy of the study settings.
struct GamesWindowSettings {
    QString diagram_mode = QStringLiteral("all");
    int diagram_moves_count = 25;
    int board1_size = 900;
    int board2_size = 550;
    int hint_size = 5;
    int max_attempts = 3;
    bool hide_move_numbers = false;
    bool hint_board1_enabled = true;
    int hint_board1_size = 5;
    bool hint_board2_enabled = true;
    int hint_board2_size = 5;
    int hint_board2_after = 2;
    int hint_board2_reduce_per_attempt = 0;
    bool show_wrong_click_hint = true;
    bool wrong_click_keep_all = false;
    QString game_mode = QStringLiteral("full_study");
    QString play_as_color = QStringLiteral("both");
    int sequential_chunk_size = 10;
    bool diagram_continue_numbering = false;
    bool diagram_smart_digits = true;
    int guess_initial_hint_size = 5;
    int guess_hint_reduce_per_attempt = 1;
    int guess_auto_place_after = 3;
    int view_moves_limit = 0; // 0: the whole game
    int view_auto_delay = 1000;
};

struct StudyGamesWindowOptions {
    QString games_file;                     // empty: the location rule (the study folder's "games.db" on this platform)
    std::optional<std::uint32_t> hint_seed; // tests: placement of the hint squares
};

class StudyGamesMainWindow : public toolkit::TopWindow {
    friend class StudyGamesMainWindowTestPeer;
    // The session statistics window shows a chosen session's game in the games panel.
    friend class SessionStatisticsWindow;

public:
    explicit StudyGamesMainWindow(QWidget *parent = nullptr, AuthManager *auth_manager = nullptr,
                                  StudyGamesWindowOptions options = {});
    ~StudyGamesMainWindow() override;

    // Files and services
    std::unique_ptr<games::GamesDatabase> games_db;
    std::unique_ptr<StudyDatabase> study_db;
    AuthManager *auth_manager = nullptr;
    GamesWindowSettings settings;
    QString &game_mode = settings.game_mode;

    // Run state
    DiagramWindow *current_study_window = nullptr;
    bool is_studying = false;
    std::optional<qint64> current_game_id;
    std::optional<qint64> current_session_id;
    bool is_paused = false;
    int session_elapsed_seconds = 0;
    double session_base_seconds = 0;
    std::optional<toolkit::TimerId> timer_job;
    int total_attempts_base = 0;
    int total_attempts = 0;
    int successful_moves = 0;
    int first_try_success = 0;
    std::optional<StudySessionRecord> selected_stats_session;
    QList<games::LocalGame> all_games;
    std::unique_ptr<GameStudyController> game_controller;
    std::unique_ptr<Board2Manager> board2_manager;
    std::optional<StudySessionRecord> resume_session_data;
    std::optional<QString> session_game_mode;

    // Widgets other parts address
    toolkit::TreeTable *games_tree = nullptr;
    QLineEdit *filter_var = nullptr; // the filter text
    QMenu *game_menu = nullptr;
    QComboBox *sort_combo = nullptr;
    QCheckBox *desc_check = nullptr;
    QWidget *games_panel = nullptr;
    QWidget *study_panel = nullptr;
    toolkit::TagCanvas *board2_canvas = nullptr;
    QPushButton *nav_start_btn = nullptr, *nav_back10_btn = nullptr, *nav_back_btn = nullptr,
                *nav_forward_btn = nullptr, *nav_forward10_btn = nullptr, *nav_end_btn = nullptr;
    QList<QAbstractButton *> nav_buttons;
    QPushButton *view_auto_btn = nullptr, *view_back_btn = nullptr;
    QLabel *timer_label = nullptr, *attempt_stats_label = nullptr, *feedback_label = nullptr,
           *game_info_label = nullptr, *info_label = nullptr, *user_info_label = nullptr;
    QPushButton *pause_button = nullptr, *finish_button = nullptr;
    QWidget *button_frame = nullptr;
    QList<QPushButton *> quick_buttons; // the games panel's seven buttons, in order

    // Actions of the menu's entries by label (tests and the window's own buttons).
    QAction *menu_entry(const QString &menu, const QString &label) const;

    QString sort_column = QStringLiteral("id");

    // True while a run is active (its session row open or its panel shown).
    bool run_active() const { return current_session_id.has_value() || is_studying; }
    // A run's serial number: a delayed end acts only on the run it was made for.
    int run_serial = 0;

    // View mode
    bool view_mode = false;
    int view_correct_count = 0;
    int view_total_count = 0;
    bool view_auto_playing = false;
    int view_auto_delay = 1000;
    std::optional<toolkit::TimerId> view_auto_after_id;

    QPointer<toolkit::TopWindow> help_window;

    // Spaced-repetition series (study_games_sr.cpp, study_games_sr_dialogs.cpp)
    std::unique_ptr<SpacedRepetitionManager> sr_manager;
    QPointer<QPushButton> edit_hints_button; // gone with a rebuild of the panels
    // The Game menu's series entries: start, continue, stop, statistics.
    QList<QAction *> sr_menu_actions;
    QPointer<toolkit::TopWindow> sr_config_dialog, sr_hints_dialog, sr_statistics_dialog;
    QList<qint64> sr_available_games() const;
    // While a game is chosen for a series, a double click on the list selects it.
    std::function<void()> list_double_click_override;

    QPointer<toolkit::TopWindow> statistics_window, session_statistics_window;

private:
    // Shell
    void _load_settings();
    void _create_ui();
    void _show_games_panel();
    void _show_study_panel();
    void _create_menu();
    void _set_language(const QString &code);
    void _bind_navigation_keys();
    void _position_windows();
    // Board 2's side on this screen: the settings' size, or smaller where the screen cannot hold the
    // games window around it (the settings keep what the user chose).
    int _board2_side_on_screen() const;
    // Gives board 2's canvas (and its manager, when a study runs) the side it has on this screen.
    void _size_board2_for_screen();
    void _update_statistics_summary();
    void _update_user_info();
    void _update_window_title();
    void _show_login_dialog();
    void _logout();
    void _on_close();

    // Game list
    void _load_game_list();
    void _apply_filter();
    void _sort_games_by(const QString &column);
    void _clear_filter();
    bool _select_game_by_id(qint64 game_id);

    // Runs
    bool _start_study();
    void _quick_start_mode(const QString &mode);
    void _select_random_game();
    void _continue_session();
    std::optional<StudySessionRecord> _get_selected_stats_session_to_continue() const;
    std::optional<StudySessionRecord> _choose_session_to_continue(const std::optional<StudySessionRecord> &latest,
                                                                  const std::optional<StudySessionRecord> &highlighted);
    std::optional<QString> _ask_continue_session_choice(const StudySessionRecord &latest,
                                                        const StudySessionRecord &highlighted);
    void _start_session();
    void _start_timer();
    void _update_timer_display();
    double _get_total_session_seconds() const { return session_base_seconds + session_elapsed_seconds; }
    void _toggle_pause();
    void _finish_session(bool show_summary = false);
    void _cleanup_finished_session();
    void _on_diagram_window_close();
    void _update_attempt_stats();
    void _show_final_session_summary(const AttemptBreakdown &summary);

    // Guessing
    void _on_board1_click(int x, int y);
    void _show_hints();
    void _clear_hints();
    void _show_guess_hint(int size);
    void _on_move_completed(int move_num, int x, int y, StoneColor color, int attempts, double time_taken);
    void _on_diagram_changed(int index, int total);
    void _sequential_back_chunk();
    void _sequential_nav_back_10();
    void _remove_session_attempts_after_sequential_back(int new_index, int old_index);
    void _configure_guess_next_move();
    void _configure_sequential();

    // View mode
    void _view_game();
    void _view_on_board_click(int x, int y);
    void _view_advance_after_click(bool is_correct);
    void _view_toggle_auto();
    void _view_auto_step();
    void _update_view_move_label();
    // "start", "back10", "back", "forward", "forward10" or "end".
    void _view_nav(const QString &command);
    void _exit_view_mode();

    // Import, help and about
    void _import_sgf();
    void _import_folder();
    void _open_settings();
    void _show_help();
    void _show_about();

    // Spaced-repetition series
    void _start_spaced_repetition();
    // "continue", "new" or "cancel" (modal; tests answer it in a subclass).
    virtual QString _ask_sr_start_choice(const SrSessionRecord &latest);
    QStringList _get_sr_series_summary();
    static QString _sr_study_mode_label(const QString &mode);
    void _show_sr_series_details_window(QWidget *over);
    QString _format_sr_series_details();
    void _confirm_new_sr_series(int games_per_session, int repetitions_per_game, const QString &selection_mode,
                                const QString &study_mode);
    void _continue_sr_series(const SrSessionRecord &latest);
    bool _prepare_sr_manual_slot(SpacedRepetitionManager &manager, const std::optional<StudySlot> &slot);
    // The starting game number 1..count, nothing on Cancel (modal; tests answer it in a subclass).
    virtual std::optional<int> _ask_starting_game_number(int count);
    // A game for a hand-picked slot, nothing on Cancel (waits; tests answer it in a subclass).
    virtual std::optional<qint64> _choose_game_for_sr(int repetition, std::optional<qint64> present);
    bool _start_sr_game(SpacedRepetitionManager &manager, const StudySlot &slot);
    bool _ensure_game_selected_for_start(qint64 game_id);
    void _close_current_study_view();
    void _complete_sr_game();
    void _edit_sr_hints();
    void _pause_sr_session();
    void _finish_sr_session();
    void _load_active_sr_session();
    void _update_sr_menu_state(bool active);
    void _continue_sr_study();
    void _stop_sr_study();
    void _show_sr_statistics();

    // Statistics (study_games_statistics.cpp)
    void _view_session_statistics();
    void _view_statistics();
    void _view_daily_stats();

    void view_record_click(bool is_correct, int move_index);
    void view_step_to(int position);
    void stop_view_mode();
    int view_position() const;
    int view_length() const;
    void build_games_panel(QWidget *container);
    void build_study_panel(QWidget *container);
    void restore_own_study_values();
    void show_edit_hints_button(bool shown);
    GamesWindowSettings own_settings_; // the window's own values while a series' game holds its own
    bool sr_values_active_ = false;
    bool sr_reset_on_confirm_ = false;
    void set_feedback(const QString &text, const QString &colour);
    void close_active_run();
    void save_progress();
    int distinct_attempted_moves(int fallback) const;
    void open_context_menu(const QString &iid, const QPoint &global);

    StudyGamesWindowOptions options_;
    std::unique_ptr<AuthManager> owned_auth_;
    QWidget *container_ = nullptr;
    bool desc_ = false;
    // The step of a wrong click shown with its ring, pending for half a second.
    std::optional<toolkit::TimerId> view_advance_id_;
};

} // namespace eklo::study
