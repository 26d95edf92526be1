/*
 * Gives tests and benchmarks callable names for operations of one games window. Each method
 * forwards its arguments to the window member of the same name with a leading underscore and hands
 * back whatever that member returns. The peer keeps no state beyond a reference to the window, so
 * a temporary one made for a single call works as well as a long-lived one, and effects of earlier
 * calls stay in the window itself.
 */
#pragma once
// What tests and benchmarks reach of the games study window beyond its public face: the operations its menus, buttons, list and boards call.
#include "eklo_study/ui/study_games_window.h"

namespace eklo::study {

class StudyGamesMainWindowTestPeer {
public:
    // Binds to the caller's window without owning it. The window must outlive the peer; explicit
    // keeps a window from turning into a peer by implicit conversion.
    explicit StudyGamesMainWindowTestPeer(StudyGamesMainWindow &window) : w_(window) {}

    void apply_filter() { w_._apply_filter(); }
    QString ask_sr_start_choice(const SrSessionRecord &latest) { return w_._ask_sr_start_choice(latest); }
    // An empty optional comes through unchanged, so a caller can tell "no number" from any number,
    // zero included.
    std::optional<int> ask_starting_game_number(int count) { return w_._ask_starting_game_number(count); }
    std::optional<qint64> choose_game_for_sr(int repetition, std::optional<qint64> present) {
        return w_._choose_game_for_sr(repetition, present);
    }
    void continue_session() { w_._continue_session(); }
    void continue_sr_study() { w_._continue_sr_study(); }
    void edit_sr_hints() { w_._edit_sr_hints(); }
    // A bare finish_session() passes false; a test that wants the summary has to ask for it with
    // true.
    void finish_session(bool show_summary = false) { w_._finish_session(show_summary); }
    QString format_sr_series_details() { return w_._format_sr_series_details(); }
    QStringList get_sr_series_summary() { return w_._get_sr_series_summary(); }
    void import_folder() { w_._import_folder(); }
    void import_sgf() { w_._import_sgf(); }
    void load_game_list() { w_._load_game_list(); }
    void logout() { w_._logout(); }
    void on_board1_click(int x, int y) { w_._on_board1_click(x, y); }
    void on_close() { w_._on_close(); }
    void open_settings() { w_._open_settings(); }
    void pause_sr_session() { w_._pause_sr_session(); }
    void quick_start_mode(const QString &mode) { w_._quick_start_mode(mode); }
    bool select_game_by_id(qint64 game_id) { return w_._select_game_by_id(game_id); }
    void set_language(const QString &code) { w_._set_language(code); }
    void show_about() { w_._show_about(); }
    void show_help() { w_._show_help(); }
    void show_login_dialog() { w_._show_login_dialog(); }
    void show_sr_series_details_window(QWidget *over) { w_._show_sr_series_details_window(over); }
    void show_sr_statistics() { w_._show_sr_statistics(); }
    void start_spaced_repetition() { w_._start_spaced_repetition(); }
    bool start_study() { return w_._start_study(); }
    void stop_sr_study() { w_._stop_sr_study(); }
    void toggle_pause() { w_._toggle_pause(); }
    void update_user_info() { w_._update_user_info(); }
    void update_window_title() { w_._update_window_title(); }
    void view_daily_stats() { w_._view_daily_stats(); }
    void view_game() { w_._view_game(); }
    void view_nav(const QString &command) { w_._view_nav(command); }
    void view_on_board_click(int x, int y) { w_._view_on_board_click(x, y); }
    void view_session_statistics() { w_._view_session_statistics(); }
    void view_statistics() { w_._view_statistics(); }
    void view_toggle_auto() { w_._view_toggle_auto(); }

private:
    // Being a reference, it cannot be pointed at another window later, and copies of a peer drive
    // the same window.
    StudyGamesMainWindow &w_;
};

} // namespace eklo::study
