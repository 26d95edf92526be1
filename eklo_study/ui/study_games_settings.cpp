// The games window's settings entry: the settings dialog, and its changes applied at once to a
// running study (the hint values, the attempt limit, the numbering and board 2's size).
#include "eklo_study/ui/board2_manager.h"
#include "eklo_study/ui/diagram_window.h"
#include "eklo_study/ui/settings_dialog.h"
#include "eklo_study/ui/study_games_window.h"

#include "eklo_core/toolkit/tag_canvas.h"

namespace eklo::study {

void StudyGamesMainWindow::_open_settings() {
    const int board2_size_before = settings.board2_size;
    auto *dialog = new StudySettingsDialog(this, *study_db);
    dialog->show();
    dialog->wait_closed();

    if (sr_values_active_) {
        // A series' game keeps its repetition's values; the window's own ones come back after it.
        const GamesWindowSettings series = settings;
        _load_settings();
        own_settings_ = settings;
        settings.game_mode = series.game_mode;
        settings.hide_move_numbers = series.hide_move_numbers;
        settings.hint_board1_enabled = series.hint_board1_enabled;
        settings.hint_board2_enabled = own_settings_.hint_board2_enabled && series.hint_board2_size > 0;
        settings.hint_board2_size = series.hint_board2_size;
        settings.hint_board2_after = series.hint_board2_after;
    } else {
        _load_settings();
    }

    if (game_controller) {
        auto &c = *game_controller;
        c.hint_board1_enabled = settings.hint_board1_enabled;
        c.hint_board1_size = settings.hint_board1_size;
        c.hint_board2_enabled = settings.hint_board2_enabled;
        c.hint_board2_size = settings.hint_board2_size;
        c.hint_board2_after = settings.hint_board2_after;
        c.hint_board2_reduce_per_attempt = settings.hint_board2_reduce_per_attempt;
        c.max_attempts = settings.max_attempts;
        c.move_guesser.max_attempts = settings.max_attempts;
        c.diagram_continue_numbering = settings.diagram_continue_numbering;
        c.diagram_smart_digits = settings.diagram_smart_digits;
        if (current_study_window) current_study_window->render_diagram();
    }
    if (settings.board2_size != board2_size_before) _size_board2_for_screen();
    if (board2_manager) {
        board2_manager->render_board();
        board2_manager->show_hint();
    }
    if (settings.board2_size != board2_size_before) _position_windows();
}

} // namespace eklo::study
