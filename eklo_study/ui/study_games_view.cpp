// StudyGamesMainWindow: view mode. The selected game replays on board 2 through the run's
// controller (its played moves become the game's main line) and the board-2 navigation; each
// click is the one guess for the move at the replay position, stored at once, and moves the
// replay on. Delayed steps (the ringed wrong click, the end, auto step) act only on their run.
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_games_db/data/games_database.h"
#include "eklo_study/core/static_diagram.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/ui/board2_manager.h"
#include "eklo_study/ui/study_games_window.h"

#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace eklo::study {

namespace {
// Built on the first call and kept for the life of the program, so later calls only hand back the
// same reference.
const core::Logger &log() {
    static const auto logger = core::get_logger(QStringLiteral("eklo.study.ui.view"));
    return logger;
}
} // namespace

// The position is also the index in played_moves of the move to guess next: at 0 the first move is
// asked for, and at view_length() none is left. Without a board manager it reads as 0.
int StudyGamesMainWindow::view_position() const { return board2_manager ? board2_manager->navigation_move_index : 0; }

// Counts the whole loaded replay, not the moves shown so far. Without a controller it is 0, so the
// position tests below take the replay as ended.
int StudyGamesMainWindow::view_length() const {
    return game_controller ? static_cast<int>(game_controller->played_moves.size()) : 0;
}

void StudyGamesMainWindow::_view_game() {
    close_active_run();
    // game_mode is only borrowed: _start_study() runs with it set to "guess_next_move", while
    // session_game_mode carries "view_game". The user's own choice is put back right after the
    // call, before the result is looked at, so a failed start restores it too.
    const QString remembered = game_mode;
    game_mode = QStringLiteral("guess_next_move");
    session_game_mode = QStringLiteral("view_game");
    // Copied before _start_study() runs, so the counts and the position to resume from don't
    // depend on what the start does to the member.
    const std::optional<StudySessionRecord> continued = resume_session_data;
    const bool started = _start_study();
    game_mode = remembered;
    if (!started) {
        session_game_mode.reset();
        return;
    }
    view_mode = true;
    // A continued session counts on from its stored totals: with 7 right of 10 stored, the next
    // correct click makes 8 of 11.
    view_correct_count = continued ? continued->moves_guessed : 0;
    view_total_count = continued ? continued->moves_attempted : 0;

    std::vector<Move> replay;
    if (const auto game = games_db->get_game(*current_game_id)) replay = simple_sgf_parse(game->sgf);
    // A limit of 0 or less means the whole game, and the length test makes sure that resize only
    // ever cuts: a limit of 50 leaves 50 of 180 moves, but all 30 of a 30-move game.
    if (settings.view_moves_limit > 0 && settings.view_moves_limit < static_cast<int>(replay.size()))
        replay.resize(settings.view_moves_limit);
    game_controller->played_moves = replay;
    game_controller->board_stones.clear();
    for (const Move &move : replay) game_controller->board_stones[{move.x, move.y}] = move.color;

    // The buttons outlive a replay, so older connections to this window are dropped first. Two
    // toggles on one click would switch auto play on and straight off again.
    view_auto_btn->disconnect(this);
    connect(view_auto_btn, &QPushButton::clicked, this, [this] { _view_toggle_auto(); });
    view_back_btn->disconnect(this);
    view_back_btn->setText(QStringLiteral("◀ Back"));
    connect(view_back_btn, &QPushButton::clicked, this, [this] { _exit_view_mode(); });
    view_auto_btn->setEnabled(true);
    view_back_btn->setEnabled(true);

    board2_manager->clear_hint();
    board2_manager->enable_navigation();
    // view_record_click() stores the index after the guessed move. A last click at index 11 was
    // saved as 12, so the replay resumes there and asks for move 13.
    const int start = continued ? continued->current_move_index : 0;
    board2_manager->navigate_to_move(start);
    _update_view_move_label();

    const std::pair<QPushButton *, const char *> commands[] = {
        {nav_start_btn, "start"},     {nav_back10_btn, "back10"},       {nav_back_btn, "back"},
        {nav_forward_btn, "forward"}, {nav_forward10_btn, "forward10"}, {nav_end_btn, "end"}};
    for (const auto &[button, command] : commands) {
        // Earlier handlers are removed so that a press moves the board once, through _view_nav(),
        // which also refreshes the move label. The keyboard shortcuts click these same buttons and
        // so follow along.
        button->disconnect(this);
        const QString name = QString::fromLatin1(command);
        connect(button, &QPushButton::clicked, this, [this, name] { _view_nav(name); });
    }
    board2_manager->on_click = [this](int x, int y) { _view_on_board_click(x, y); };
}

void StudyGamesMainWindow::_view_on_board_click(int x, int y) {
    // A set view_advance_id_ means that a wrong click is still waiting for its step. Further
    // clicks are dropped until then, or the same position would be guessed and counted twice.
    if (!game_controller || !board2_manager || view_advance_id_) return;
    if (is_paused) {
        set_feedback(QStringLiteral("Game is paused - Resume to continue guessing"), QStringLiteral("orange"));
        return;
    }
    const int position = view_position();
    // With 30 moves the last index is 29, so position 30 has no move to compare and must not reach
    // the indexing below.
    if (position >= view_length()) {
        toolkit::dialogs().show_info(this, QStringLiteral("End"), QStringLiteral("No more moves to guess!"));
        return;
    }
    const Move &move = game_controller->played_moves[position];
    const bool correct = move.x == x && move.y == y;
    if (!correct && settings.show_wrong_click_hint) {
        board2_manager->show_wrong_click_hint(x, y, settings.wrong_click_keep_all);
        // The click is stored now, with the move it guessed; only the step waits for the ring.
        view_record_click(false, position);
        // The position is captured, not read again later: a wrong click at 14 leads to 15 even if
        // the navigation was used during the 500 ms. The serial tells a newer run apart, and
        // view_mode a replay stopped meanwhile.
        const int serial = run_serial;
        view_advance_id_ = after(500, [this, serial, position] {
            // Cleared before the checks, so that an early return can't leave board clicks blocked.
            view_advance_id_.reset();
            if (serial != run_serial || !view_mode) return;
            view_step_to(position + 1);
        });
        return;
    }
    _view_advance_after_click(correct);
}

// Takes correct clicks, and wrong ones when the ring is switched off. The position is read once,
// so the recorded move and the step refer to the same place.
void StudyGamesMainWindow::_view_advance_after_click(bool is_correct) {
    const int position = view_position();
    view_record_click(is_correct, position);
    view_step_to(position + 1);
}

// Counts and label are kept even without a session id. The two database writes are caught
// separately: if storing the guess fails, the error is logged, the progress is still saved and the
// replay goes on.
void StudyGamesMainWindow::view_record_click(bool is_correct, int move_index) {
    ++view_total_count;
    if (is_correct) ++view_correct_count;
    if (current_session_id) {
        try {
            // Moves are stored counting from 1, so index 0 goes in as move 1. The attempt number
            // is fixed at 1 because a click moves the replay on, right or wrong.
            study_db->record_guess_attempt(*current_session_id, move_index + 1, 1, is_correct, false, 0, 0.0);
        } catch (const std::exception &e) {
            log().error(QStringLiteral("Failed to record the replay click: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    // 2 of 3 gives 66.67 and shows 67. In the default rounding mode nearbyint takes exact halves
    // to the even number, so 1 of 8 (12.5) shows 12.
    const int percent = view_total_count > 0
                            ? static_cast<int>(std::nearbyint(100.0 * view_correct_count / view_total_count))
                            : 0;
    attempt_stats_label->setText(
        QStringLiteral("Correct: %1/%2 (%3%)").arg(view_correct_count).arg(view_total_count).arg(percent));
    if (current_session_id) {
        try {
            study_db->update_session_progress(*current_session_id, view_length(), view_total_count, view_correct_count,
                                              view_correct_count, std::min(move_index + 1, view_length()),
                                              _get_total_session_seconds());
        } catch (const std::exception &e) {
            log().error(QStringLiteral("Failed to save the replay progress: %1").arg(QString::fromUtf8(e.what())));
        }
    }
}

// The end is judged by the position the board reports after navigating, not by the argument. Only
// when no move is left does it go on to schedule the finish.
void StudyGamesMainWindow::view_step_to(int position) {
    board2_manager->clear_wrong_click_hint();
    board2_manager->navigate_to_move(position);
    _update_view_move_label();
    if (view_position() < view_length()) return;
    set_feedback(QStringLiteral("Replay completed."), QStringLiteral("blue"));
    const int serial = run_serial;
    // The wait leaves the last move and the message on view for 300 ms. In that time the user may
    // end the run or start another, hence both checks before finishing.
    after(300, [this, serial] {
        if (serial == run_serial && run_active()) _finish_session(true);
    });
}

void StudyGamesMainWindow::_view_toggle_auto() {
    // Read on each press, so a changed setting counts from the next one; 0 or a negative value
    // becomes 1000 ms.
    view_auto_delay = settings.view_auto_delay > 0 ? settings.view_auto_delay : 1000;
    view_auto_playing = !view_auto_playing;
    if (view_auto_playing) {
        view_auto_btn->setText(QStringLiteral("⏸ Pause"));
        // The first step is taken at once; the delay applies from the second on.
        _view_auto_step();
    } else {
        view_auto_btn->setText(QStringLiteral("▶ Auto"));
        if (view_auto_after_id) toolkit::scheduler().cancel(*view_auto_after_id);
        view_auto_after_id.reset();
    }
}

// Each step schedules the next, so at most one timer is pending and its id is what
// _view_toggle_auto() and stop_view_mode() cancel. Steps made here record no guess and leave the
// counts alone.
void StudyGamesMainWindow::_view_auto_step() {
    view_auto_after_id.reset();
    if (!view_auto_playing || !board2_manager) return;
    board2_manager->nav_forward_1();
    _update_view_move_label();
    // Arriving at the end this way turns auto play off and leaves the session open, unlike
    // view_step_to(), which schedules the finish.
    if (view_position() >= view_length()) {
        view_auto_playing = false;
        view_auto_btn->setText(QStringLiteral("▶ Auto"));
        return;
    }
    const int serial = run_serial;
    view_auto_after_id = after(view_auto_delay, [this, serial] {
        view_auto_after_id.reset();
        if (serial == run_serial) _view_auto_step();
    });
}

void StudyGamesMainWindow::_update_view_move_label() {
    if (!view_mode || !game_controller || !board2_manager) return;
    const int total = view_length();
    // The label names the move to guess, counting from 1: position 0 of 30 shows 1/30. The minimum
    // keeps the end at 30/30 instead of 31/30, and an empty replay at 0/0.
    set_feedback(QStringLiteral("Replay Game: move %1/%2").arg(std::min(view_position() + 1, total)).arg(total),
                 QStringLiteral("blue"));
}

void StudyGamesMainWindow::_view_nav(const QString &command) {
    if (!board2_manager) return;
    if (command == QLatin1String("start")) board2_manager->nav_goto_start();
    else if (command == QLatin1String("back10")) board2_manager->nav_back_10();
    else if (command == QLatin1String("back")) board2_manager->nav_back_1();
    else if (command == QLatin1String("forward")) board2_manager->nav_forward_1();
    else if (command == QLatin1String("forward10")) board2_manager->nav_forward_10();
    else if (command == QLatin1String("end")) board2_manager->nav_goto_end();
    _update_view_move_label();
}

// Cancels both delayed steps and puts the two view buttons back to their idle state. It doesn't
// finish the session; _exit_view_mode() does that as a second step.
void StudyGamesMainWindow::stop_view_mode() {
    view_auto_playing = false;
    if (view_auto_after_id) toolkit::scheduler().cancel(*view_auto_after_id);
    view_auto_after_id.reset();
    if (view_advance_id_) toolkit::scheduler().cancel(*view_advance_id_);
    view_advance_id_.reset();
    view_mode = false;
    view_auto_btn->setText(QStringLiteral("▶ Auto"));
    view_auto_btn->disconnect(this);
    view_auto_btn->setEnabled(false);
    view_back_btn->setText(QStringLiteral("◀ Back"));
    view_back_btn->setEnabled(false);
}

void StudyGamesMainWindow::_exit_view_mode() {
    // Comes first, so that no auto or ring step is pending and view_mode is off by the time the
    // session is finished.
    stop_view_mode();
    _finish_session(false);
}

} // namespace eklo::study
