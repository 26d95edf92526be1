/*
 * Runs the study of one game from start to end: it opens a new or saved session, keeps its clock
 * and attempt counts, and saves and clears it. _start_study builds the controller, boards and
 * labels, then calls _start_session for the database row and _start_timer for the clock.
 * _finish_session saves the results and ends in _cleanup_finished_session, which close_active_run
 * calls directly. A filled resume_session_data marks a continued session; it has to be set after
 * the earlier run is closed, because the cleanup empties it. session_game_mode, when set, replaces
 * game_mode in the new row.
 */
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_games_db/data/games_database.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/localization/localization.h"
#include "eklo_study/ui/board2_manager.h"
#include "eklo_study/ui/diagram_window.h"
#include "eklo_study/ui/session_texts.h"
#include "eklo_study/ui/study_games_window.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <random>

namespace eklo::study {

namespace {

const core::Logger &log() {
    // Created on the first call and shared by the later ones.
    static const auto logger = core::get_logger(QStringLiteral("eklo.study.ui.runs"));
    return logger;
}

QString what(const std::exception &e) { return QString::fromUtf8(e.what()); }

} // namespace

// The colour goes straight into a style sheet, so it must be a colour that Qt style sheets can
// read, such as blue or orange. It replaces whatever style the label had.
void StudyGamesMainWindow::set_feedback(const QString &text, const QString &colour) {
    feedback_label->setText(text);
    feedback_label->setStyleSheet(QStringLiteral("color: %1").arg(colour));
}

// Does nothing without an active run, so it can be called before any start. It does not call
// complete_session; _finish_session is the path that records results.
void StudyGamesMainWindow::close_active_run() {
    if (!run_active()) return;
    if (timer_job) toolkit::scheduler().cancel(*timer_job);
    timer_job.reset();
    _cleanup_finished_session();
}

// Starts the game selected in the tree and returns whether the study is running. It ends an old
// clock and diagram window itself but does not reset current_session_id first, so the earlier run
// has to be closed beforehand, by close_active_run or _close_current_study_view. Otherwise a
// failure before _start_session would reach the delete in the catch block with the earlier run's
// row id.
bool StudyGamesMainWindow::_start_study() {
    const QStringList selected = games_tree->selection();
    if (selected.isEmpty()) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Warning"), QStringLiteral("Please select a game first"));
        return false;
    }
    const qint64 game_id = games_tree->value(selected.front(), QStringLiteral("id")).toLongLong();
    const auto game = games_db->get_game(game_id);
    if (!game) {
        toolkit::dialogs().show_error(this, QStringLiteral("Error"), QStringLiteral("Game not found"));
        return false;
    }
    // One clock and one diagram window at a time.
    if (timer_job) toolkit::scheduler().cancel(*timer_job);
    timer_job.reset();
    if (current_study_window) {
        // The handler is emptied first, so that destroying the window cannot reach
        // _on_diagram_window_close and finish a session.
        current_study_window->on_close = {};
        current_study_window->destroy_window();
        current_study_window = nullptr;
    }
    current_game_id = game_id;
    ++run_serial;
    // Decides two things further down: whether to jump to the saved move, and, after a failure,
    // whether the session row belongs to this start and may be deleted.
    const bool continuing = resume_session_data.has_value();
    try {
        study_db->set_setting(QStringLiteral("last_game_id"), QString::number(game_id));
        game_controller = std::make_unique<GameStudyController>(
            [this](int move_num, int x, int y, StoneColor color, int attempts, double time_taken) {
                _on_move_completed(move_num, x, y, color, attempts, time_taken);
            },
            [this](int index, int total) { _on_diagram_changed(index, total); }, options_.hint_seed);
        StudyLoadOptions load;
        load.diagram_mode = settings.diagram_mode;
        load.moves_per_diagram = settings.diagram_moves_count;
        load.max_attempts = settings.max_attempts;
        load.hint_size = settings.hint_size;
        load.hide_move_numbers = settings.hide_move_numbers;
        load.hint_board1_enabled = settings.hint_board1_enabled;
        load.hint_board1_size = settings.hint_board1_size;
        load.hint_board2_enabled = settings.hint_board2_enabled;
        load.hint_board2_size = settings.hint_board2_size;
        load.hint_board2_after = settings.hint_board2_after;
        load.hint_board2_reduce_per_attempt = settings.hint_board2_reduce_per_attempt;
        load.game_mode = settings.game_mode;
        load.play_as_color = settings.play_as_color;
        load.sequential_chunk_size = settings.sequential_chunk_size;
        load.diagram_continue_numbering = settings.diagram_continue_numbering;
        load.diagram_smart_digits = settings.diagram_smart_digits;
        game_controller->load_game(game->sgf, load);

        const bool sequential = game_mode == QLatin1String("sequential_memorization");
        // The old manager goes before the canvas is resized, and the new one is built afterwards
        // because it takes its board size from the canvas width.
        board2_manager.reset();
        _size_board2_for_screen();
        board2_manager = std::make_unique<Board2Manager>(
            *board2_canvas, board2_canvas->width(), nav_buttons, [this](int x, int y) { _on_board1_click(x, y); },
            study_db.get());
        board2_manager->set_controller(game_controller.get());
        // Drops the click handlers of the previous start. They hold a plain pointer to the manager
        // that has just been destroyed, and without this each click would also run the old
        // handler.
        for (auto *button : nav_buttons) button->disconnect(this);
        auto *b2 = board2_manager.get();
        connect(nav_start_btn, &QPushButton::clicked, this, [b2] { b2->nav_goto_start(); });
        if (sequential) connect(nav_back10_btn, &QPushButton::clicked, this, [this] { _sequential_nav_back_10(); });
        else connect(nav_back10_btn, &QPushButton::clicked, this, [b2] { b2->nav_back_10(); });
        connect(nav_back_btn, &QPushButton::clicked, this, [b2] { b2->nav_back_1(); });
        connect(nav_forward_btn, &QPushButton::clicked, this, [b2] { b2->nav_forward_1(); });
        connect(nav_forward10_btn, &QPushButton::clicked, this, [b2] { b2->nav_forward_10(); });
        connect(nav_end_btn, &QPushButton::clicked, this, [b2] { b2->nav_goto_end(); });
        board2_manager->enable_navigation();

        // In guess_next_move the guesses are made on board 2, so no diagram window exists and
        // current_study_window stays null. Code that uses the window has to test for that.
        if (game_mode != QLatin1String("guess_next_move")) {
            current_study_window = new DiagramWindow(
                this, settings.board1_size, [this] { _on_diagram_window_close(); },
                [this](int x, int y) { _on_board1_click(x, y); }, study_db.get());
            current_study_window->set_controller(game_controller.get());
            current_study_window->show();
        }
        _position_windows();
        _show_study_panel();

        const auto name = [](const QString &player) { return player.isEmpty() ? QStringLiteral("Unknown") : player; };
        QString line = QStringLiteral("%1 vs %2").arg(name(game->black_player), name(game->white_player));
        if (!game->result.isEmpty()) line += QStringLiteral(" (%1)").arg(game->result);
        if (game_mode == QLatin1String("guess_next_move")) {
            const QString colour = settings.play_as_color == QLatin1String("black")   ? QStringLiteral("Black")
                                   : settings.play_as_color == QLatin1String("white") ? QStringLiteral("White")
                                                                                      : QStringLiteral("Both");
            line += QStringLiteral(" - Play as: ") + colour;
        } else if (sequential) {
            line += QStringLiteral(" - Memorize %1 moves").arg(settings.sequential_chunk_size);
        }
        game_info_label->setText(line);

        // Called once for the opening position and again after a saved position is restored.
        const auto draw = [&] {
            if (current_study_window) {
                current_study_window->render_diagram();
                current_study_window->update_info(*game);
            }
            board2_manager->render_board();
        };
        draw();
        int restored = 0;
        if (continuing) {
            restored = resume_session_data->current_move_index;
            game_controller->restore_to_move(restored);
            // Read back from the controller, so that the message below names the move it really
            // stands at, even if that differs from the saved one.
            restored = game_controller->current_move_index;
            board2_manager->navigation_move_index = static_cast<int>(game_controller->get_played_moves().size());
            draw();
        }
        _show_hints();

        if (game_mode == QLatin1String("guess_next_move")) {
            set_feedback(QStringLiteral("Click on Board 2 to guess the next move"), QStringLiteral("blue"));
        } else if (sequential) {
            view_back_btn->setText(QStringLiteral("◀ Prev Chunk"));
            // The button serves several modes, so its earlier handler is removed before the chunk
            // handler is connected. _cleanup_finished_session puts the Back text in place again.
            view_back_btn->disconnect(this);
            connect(view_back_btn, &QPushButton::clicked, this, [this] { _sequential_back_chunk(); });
            view_back_btn->setEnabled(true);
            set_feedback(
                QStringLiteral("Memorize %1 moves, then place them on Board 2").arg(settings.sequential_chunk_size),
                QStringLiteral("blue"));
        } else {
            set_feedback(QStringLiteral("Click on Board 1 to guess the next move"), QStringLiteral("blue"));
        }
        // Comes after the mode's own hint text and replaces it.
        if (continuing)
            set_feedback(QStringLiteral("Continued session from move %1").arg(restored), QStringLiteral("blue"));
        pause_button->setEnabled(true);
        finish_button->setEnabled(true);
        // The session row is created only after the game is loaded and the boards are drawn, so a
        // failure up to here adds no row. The timer follows because _start_session sets the
        // elapsed seconds to zero.
        _start_session();
        _start_timer();
        return true;
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Failed to start study: %1").arg(what(e)));
        if (timer_job) toolkit::scheduler().cancel(*timer_job);
        timer_job.reset();
        if (current_study_window) {
            current_study_window->on_close = {};
            current_study_window->destroy_window();
            current_study_window = nullptr;
        }
        // A row added by this start holds no progress: it goes again.
        if (!continuing && current_session_id) {
            // A failed delete is caught here, since an exception leaving this block would skip the
            // resets and the error message below.
            try {
                study_db->delete_session(*current_session_id);
            } catch (const std::exception &inner) {
                log().error(QStringLiteral("Could not remove the session of the failed start: %1").arg(what(inner)));
            }
        }
        // Borrowed series settings are not put back here; _start_sr_game does that when it gets
        // false.
        current_session_id.reset();
        current_game_id.reset();
        resume_session_data.reset();
        session_game_mode.reset();
        pause_button->setEnabled(false);
        finish_button->setEnabled(false);
        _show_games_panel();
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Failed to start study: ") + what(e));
        return false;
    }
}

// Stores the mode as a setting before the start, so the choice stays even when _start_study
// returns false, for example because no game is selected.
void StudyGamesMainWindow::_quick_start_mode(const QString &mode) {
    close_active_run();
    study_db->set_setting(QStringLiteral("game_mode"), mode);
    game_mode = mode;
    _start_study();
}

void StudyGamesMainWindow::_select_random_game() {
    const auto games = games_db->get_all_games();
    if (games.isEmpty()) {
        toolkit::dialogs().show_info(this, QStringLiteral("Info"), QStringLiteral("No games in database"));
        return;
    }
    // Seeded once, at the first use, and kept for later picks. The range includes both ends, so 5
    // games give 0 to 4; an empty list would give an upper end of -1, which is why it returns
    // earlier.
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<qsizetype> pick(0, games.size() - 1);
    _select_game_by_id(games[pick(random)].game_id);
}

// Needs current_game_id to be set when a new row is made. A continued session reuses its own row,
// so its attempts go on counting under the same id.
void StudyGamesMainWindow::_start_session() {
    if (resume_session_data) {
        current_session_id = resume_session_data->session_id;
    } else {
        // A series game sets session_game_mode to spaced_repetition beforehand, so its row carries
        // that mark and not the study mode. _continue_session later uses the mark to turn such
        // rows away.
        current_session_id = study_db->start_session(*current_game_id, 1, settings.diagram_moves_count,
                                                     settings.hint_size, settings.max_attempts,
                                                     session_game_mode.value_or(game_mode));
    }
    // Time from earlier runs of the session is kept apart from this run's seconds. A saved session
    // without a duration starts from 0.
    session_base_seconds = resume_session_data ? resume_session_data->duration_seconds.value_or(0.0) : 0.0;
    session_elapsed_seconds = 0;
    is_paused = false;
    total_attempts_base = total_attempts = successful_moves = first_try_success = 0;
    if (resume_session_data) {
        successful_moves = resume_session_data->moves_guessed;
        first_try_success = resume_session_data->first_try_success;
        // The base is never lower than the correct moves, since each of those took at least one
        // attempt. With 0 stored attempts and 30 correct moves it becomes 30, and
        // _update_attempt_stats then shows no negative count of wrong clicks.
        total_attempts_base = std::max(study_db->get_session_attempt_count(*current_session_id), successful_moves);
    }
    _update_attempt_stats();
}

// Adds a second and schedules itself again, also during a pause. Resuming therefore needs no new
// timer: clearing is_paused is enough. The chain ends only when timer_job is cancelled, so whoever
// ends a run must do that.
void StudyGamesMainWindow::_start_timer() {
    if (!is_paused) ++session_elapsed_seconds;
    _update_timer_display();
    timer_job = after(1000, [this] { _start_timer(); });
}

void StudyGamesMainWindow::_update_timer_display() {
    timer_label->setText(session_time_text(_get_total_session_seconds()));
}

// Switches between paused and running. A replay returns early with its own texts; a study opens
// board 2's navigation for the pause and closes it on resume.
void StudyGamesMainWindow::_toggle_pause() {
    is_paused = !is_paused;
    if (view_mode) {
        // A replay keeps its position and navigation; only the clock and auto step stop.
        pause_button->setText(is_paused ? QStringLiteral("▶ ") + study::tr(QStringLiteral("resume"))
                                        : QStringLiteral("⏸ ") + study::tr(QStringLiteral("pause")));
        // Auto play is switched off before the paused message is set, so that the message is the
        // last text written here.
        if (is_paused && view_auto_playing) _view_toggle_auto();
        if (is_paused)
            set_feedback(QStringLiteral("Session Paused - Use navigation buttons to review moves"),
                         QStringLiteral("orange"));
        else _update_view_move_label();
        return;
    }
    if (is_paused) {
        pause_button->setText(QStringLiteral("▶ ") + study::tr(QStringLiteral("resume")));
        if (board2_manager) {
            board2_manager->enable_navigation();
            board2_manager->render_board();
        }
        set_feedback(QStringLiteral("Session Paused - Use navigation buttons to review moves"),
                     QStringLiteral("orange"));
    } else {
        pause_button->setText(QStringLiteral("⏸ ") + study::tr(QStringLiteral("pause")));
        if (board2_manager) board2_manager->disable_navigation();
        set_feedback(QStringLiteral("Session Resumed - Continue guessing moves"), QStringLiteral("blue"));
    }
}

// Counts the moves that have stored attempts. A count of 0, or no session, means there is nothing
// to go by, and the caller's fallback is used, which is the current move index in the calls here.
int StudyGamesMainWindow::distinct_attempted_moves(int fallback) const {
    const int counted = current_session_id ? study_db->get_session_attempted_move_count(*current_session_id) : 0;
    return counted > 0 ? counted : fallback;
}

// Saves the session and returns to the games panel. Results are written and the summary is shown
// before the cleanup, because the cleanup clears the session id and the counters they depend on.
void StudyGamesMainWindow::_finish_session(bool show_summary) {
    if (timer_job) toolkit::scheduler().cancel(*timer_job);
    timer_job.reset();
    if (current_study_window) {
        const int size = current_study_window->board1_manager->board_size;
        // The size is read while the window still exists. A size of 0 or less is not stored, so
        // the previous setting stays.
        if (size > 0) {
            settings.board1_size = size;
            study_db->set_setting(QStringLiteral("board1_size"), QString::number(size));
        }
    }
    std::optional<AttemptBreakdown> breakdown;
    if (current_session_id && game_controller) {
        try {
            const int index = game_controller->current_move_index;
            // A replay has its own counters and position. It keeps one count of correct moves,
            // which fills both the correct and the first-try value. An empty session_game_mode
            // compares as unequal and takes the study branch.
            if (session_game_mode == QLatin1String("view_game"))
                study_db->complete_session(*current_session_id, view_length(), view_total_count, view_correct_count,
                                           view_correct_count, _get_total_session_seconds(), view_position());
            else
                study_db->complete_session(*current_session_id, game_controller->total_moves,
                                           distinct_attempted_moves(index), successful_moves, first_try_success,
                                           _get_total_session_seconds(), index);
            if (show_summary) breakdown = study_db->get_session_attempt_breakdown(*current_session_id);
        } catch (const std::exception &e) {
            log().error(QStringLiteral("Failed to save session: %1").arg(what(e)));
            // Without a breakdown no summary appears, so a failed save is not followed by a result
            // dialog. The cleanup still runs.
            breakdown.reset();
        }
    }
    if (show_summary && breakdown) _show_final_session_summary(*breakdown);
    _cleanup_finished_session();
    _update_statistics_summary();
}

// Brings the window back to its state without a run. It can follow _finish_session, which has
// already cancelled the timer, or run alone from close_active_run, so each step tests for what is
// left. sr_manager is not touched, which lets a paused series be continued. The controller and
// board 2's manager also stay until the next start replaces them.
void StudyGamesMainWindow::_cleanup_finished_session() {
    if (current_study_window) {
        current_study_window->on_close = {};
        current_study_window->destroy_window();
        current_study_window = nullptr;
    }
    if (timer_job) toolkit::scheduler().cancel(*timer_job);
    timer_job.reset();
    is_paused = false;
    stop_view_mode();
    current_game_id.reset();
    current_session_id.reset();
    session_elapsed_seconds = 0;
    session_base_seconds = 0;
    total_attempts_base = total_attempts = successful_moves = first_try_success = 0;
    session_game_mode.reset();
    resume_session_data.reset();
    // Gives back the window's own settings after a series game; for other runs it does nothing.
    restore_own_study_values();
    show_edit_hints_button(false);
    pause_button->setText(QStringLiteral("⏸ ") + study::tr(QStringLiteral("pause")));
    finish_button->setText(QStringLiteral("✓ ") + study::tr(QStringLiteral("finish_session")));
    pause_button->setEnabled(false);
    finish_button->setEnabled(false);
    for (auto *button : nav_buttons) button->setEnabled(false);
    view_back_btn->setText(QStringLiteral("◀ Back"));
    view_back_btn->disconnect(this);
    view_back_btn->setEnabled(false);
    feedback_label->setText(QString());
    _show_games_panel();
}

// Closing the diagram window counts as finishing: the session is saved, without a summary. The
// pointer is cleared first so that neither the finish nor the cleanup destroys the window again.
void StudyGamesMainWindow::_on_diagram_window_close() {
    current_study_window = nullptr; // it destroys itself after this call
    _finish_session(false);
}

// Starts from the counters in memory and replaces them with stored figures when the session has
// stored attempts.
void StudyGamesMainWindow::_update_attempt_stats() {
    AttemptStats stats;
    stats.clicks = total_attempts_base + total_attempts;
    stats.completed = game_controller ? game_controller->current_move_index : 0;
    stats.correct = successful_moves;
    stats.first = first_try_success;
    // With 12 earlier attempts, 3 new ones and 10 correct moves there are 15 clicks, of which 5
    // were wrong.
    stats.wrong_clicks = std::max(0, stats.clicks - stats.correct);
    if (current_session_id) {
        const int counted = study_db->get_session_attempted_move_count(*current_session_id);
        if (counted > 0) {
            stats.completed = counted;
            if (const auto breakdown = study_db->get_session_attempt_breakdown(*current_session_id)) {
                stats.first = stats.second = stats.later = 0;
                // Attempts from the third on are added up. Counts of 6, 3, 1 and 2 for attempts 1
                // to 4 become first 6, second 3 and later 3.
                for (const auto &[attempt, count] : breakdown->correct_by_attempt) {
                    if (attempt == 1) stats.first = count;
                    else if (attempt == 2) stats.second = count;
                    else stats.later += count;
                }
                stats.wrong_clicks = breakdown->wrong_clicks;
            }
        }
    }
    attempt_stats_label->setText(attempt_stats_text(stats));
}

void StudyGamesMainWindow::_show_final_session_summary(const AttemptBreakdown &summary) {
    toolkit::dialogs().show_info(this, QStringLiteral("Session Result"), session_result_text(summary));
}

// Returns the session highlighted in the statistics if it has moves left. A session at move 199 of
// 200 qualifies, one at 200 of 200 does not. A missing or zero total says nothing about the end,
// so such a session is returned too.
std::optional<StudySessionRecord> StudyGamesMainWindow::_get_selected_stats_session_to_continue() const {
    if (!selected_stats_session) return std::nullopt;
    const int total = selected_stats_session->total_moves.value_or(0);
    const int index = selected_stats_session->current_move_index;
    if (total <= 0 || index < total) return selected_stats_session;
    return std::nullopt;
}

std::optional<StudySessionRecord>
StudyGamesMainWindow::_choose_session_to_continue(const std::optional<StudySessionRecord> &latest,
                                                  const std::optional<StudySessionRecord> &highlighted) {
    if (latest && !highlighted) return latest;
    if (highlighted && !latest) return highlighted;
    // Past the two tests above, a missing latest means that both are missing. Below this line both
    // can be dereferenced.
    if (!latest) return std::nullopt;
    if (latest->session_id == highlighted->session_id) return latest;
    const auto answer = _ask_continue_session_choice(*latest, *highlighted);
    if (!answer) return std::nullopt;
    return *answer == QLatin1String("latest") ? latest : highlighted;
}

// Returns latest or selected, or no value when the dialog is cancelled or closed. The caller
// treats an answer other than latest as the highlighted session.
std::optional<QString> StudyGamesMainWindow::_ask_continue_session_choice(const StudySessionRecord &latest,
                                                                          const StudySessionRecord &highlighted) {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Continue Session"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *text = new QLabel(
        QStringLiteral("A session is highlighted in Statistics. Which session do you want to continue?"), &dialog);
    text->setWordWrap(true);
    text->setMaximumWidth(520);
    layout->addWidget(text);
    layout->addWidget(new QLabel(QStringLiteral("Latest: ") + session_description(latest), &dialog));
    layout->addWidget(new QLabel(QStringLiteral("Highlighted: ") + session_description(highlighted), &dialog));
    auto *row = new QHBoxLayout;
    std::optional<QString> answer;
    auto *latest_button = new QPushButton(QStringLiteral("Continue Latest"), &dialog);
    auto *highlighted_button = new QPushButton(QStringLiteral("Continue Highlighted"), &dialog);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    // The handlers write to locals by reference, which holds because exec below does not return
    // before the dialog is closed.
    connect(latest_button, &QPushButton::clicked, &dialog, [&] {
        answer = QStringLiteral("latest");
        dialog.accept();
    });
    connect(highlighted_button, &QPushButton::clicked, &dialog, [&] {
        answer = QStringLiteral("selected");
        dialog.accept();
    });
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    row->addWidget(latest_button);
    row->addWidget(highlighted_button);
    row->addStretch(1);
    row->addWidget(cancel);
    layout->addLayout(row);
    // Fixed only after the layout is filled, and before the centring, which uses the dialog's
    // final width and height.
    dialog.setFixedSize(dialog.sizeHint());
    const QPoint centre = geometry().center() - QPoint(dialog.width() / 2, dialog.height() / 2);
    // Keeps the dialog from starting left of or above the window. For a window 400 wide at x 100
    // and a dialog 560 wide, centring gives 299 - 280 = 19, so x becomes 100.
    dialog.move(std::max(centre.x(), x()), std::max(centre.y(), y()));
    dialog.exec();
    return answer;
}

void StudyGamesMainWindow::_continue_session() {
    const auto latest = study_db->get_latest_session_to_continue();
    const auto highlighted = _get_selected_stats_session_to_continue();
    const auto chosen = _choose_session_to_continue(latest, highlighted);
    if (!chosen) {
        // No choice can also mean that the user cancelled the question, and then no message is
        // shown.
        if (!latest && !highlighted)
            toolkit::dialogs().show_info(this, QStringLiteral("Continue Session"),
                                         QStringLiteral("No saved session with remaining moves was found."));
        return;
    }
    const qint64 game_id = chosen->game_id;
    // Also serves as a test before anything is closed: if the game is not listed, the active run
    // goes on untouched.
    if (!_select_game_by_id(game_id)) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Continue Session"),
                                        QStringLiteral("Game #%1 was not found in the current list.").arg(game_id));
        return;
    }
    QString mode = chosen->game_mode;
    if (mode.isEmpty()) mode = QStringLiteral("full_study");
    if (mode == QLatin1String("spaced_repetition")) {
        toolkit::dialogs().show_info(this, QStringLiteral("Continue Session"),
                                     QStringLiteral("Use Game -> Continue Study for Spaced Repetition sessions."));
        return;
    }
    // Must come before resume_session_data is filled, because the cleanup in it resets that value
    // and the start would then open a new session.
    close_active_run();
    if (mode == QLatin1String("view_game")) {
        _select_game_by_id(game_id);
        resume_session_data = chosen;
        study_db->increment_session_continuation(chosen->session_id);
        _view_game();
        return;
    }
    // Selected again after the close, since _start_study takes its game from the tree's selection
    // and not from the saved session.
    _select_game_by_id(game_id);
    // Applies to this window only; unlike _quick_start_mode, it does not store the mode as a
    // setting.
    game_mode = mode;
    resume_session_data = chosen;
    study_db->increment_session_continuation(chosen->session_id);
    _start_study();
}

} // namespace eklo::study
