// The games window's spaced-repetition series: start or continue, the scheme's confirmation, each
// slot's game with its repetition's hints, completion, pause, stop, restoration at window start.
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_games_db/data/games_database.h"
#include "eklo_study/core/spaced_repetition.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/localization/localization.h"
#include "eklo_study/ui/board2_manager.h"
#include "eklo_study/ui/diagram_window.h"
#include "eklo_study/ui/games_list.h"
#include "eklo_study/ui/sr_dialogs.h"
#include "eklo_study/ui/statistics_dialogs.h"
#include "eklo_study/ui/study_games_window.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <exception>

namespace eklo::study {

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger(QStringLiteral("eklo.study.ui.spaced_repetition"));
    return logger;
}

QString what(const std::exception &e) { return QString::fromUtf8(e.what()); }

// A null string counts as empty here, so it gives the fallback as well.
QString text_or(const QString &value, const QString &fallback) { return value.isEmpty() ? fallback : value; }

// A manager for a stored SR session row: its scheme and modes, and its plan when readable.
std::unique_ptr<SpacedRepetitionManager> manager_for_row(StudyDatabase &db, const SrSessionRecord &row) {
    // The schedule is set up first and the stored hint plan is laid over it. A row without a plan,
    // or with one that cannot be parsed, keeps what the manager has after initialize_schedule, so
    // a damaged plan does not stop the series.
    auto manager = std::make_unique<SpacedRepetitionManager>(db);
    manager->initialize_schedule(row.games_per_session, row.repetitions_per_game,
                                 text_or(row.game_selection_mode, QStringLiteral("sequential")),
                                 text_or(row.sr_study_mode, QStringLiteral("full_study")));
    const QString &plan = row.hint_config_json;
    if (!plan.isEmpty()) {
        try {
            manager->hint_config = SRHintConfig::from_json(plan);
        } catch (const std::exception &e) {
            log().warning(QStringLiteral("Unreadable stored hint plan, the default plan is used: %1").arg(what(e)));
        }
    }
    return manager;
}

// A row without an order leaves the manager's order as it is, while an unreadable one empties it.
// Either way the caller goes on, so the order has to be completed from the available games
// afterwards.
void take_stored_order(SpacedRepetitionManager &manager, const SrSessionRecord &row) {
    const QString &order = row.game_order_json;
    if (order.isEmpty()) return;
    try {
        manager.game_order = game_order_from_json(order);
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("Unreadable stored game order, an empty order is used: %1").arg(what(e)));
        manager.game_order.clear();
    }
}

} // namespace

// Reads the database and not the tree, so the list's filter has no influence on which games a
// series can use.
QList<qint64> StudyGamesMainWindow::sr_available_games() const {
    QList<qint64> ids;
    for (const auto &game : games_db->get_all_games()) ids.append(game.game_id);
    return ids;
}

// An empty mode counts as full study. A mode without a label here is shown by its raw name.
QString StudyGamesMainWindow::_sr_study_mode_label(const QString &mode) {
    if (mode.isEmpty() || mode == QLatin1String("full_study")) return QStringLiteral("Full Study");
    if (mode == QLatin1String("sequential_memorization")) return QStringLiteral("Sequential");
    return mode;
}

// Offers to continue the latest series or to set up a new one. The set-up dialog only collects the
// scheme; the work happens in _confirm_new_sr_series when it is accepted. The reset flag is
// cleared at the start, so a dialog cancelled earlier cannot make a later confirmation reset
// anything.
void StudyGamesMainWindow::_start_spaced_repetition() {
    sr_reset_on_confirm_ = false;
    if (const auto latest = study_db->sr_get_latest_session()) {
        const QString choice = _ask_sr_start_choice(*latest);
        if (choice == QLatin1String("continue")) {
            _continue_sr_series(*latest);
            return;
        }
        // Any other answer, such as closing the question, changes nothing.
        if (choice != QLatin1String("new")) return;
        if (!toolkit::dialogs().ask_yes_no(
                this, QStringLiteral("New Spaced Repetition Series"),
                QStringLiteral("Start a new Spaced Repetition series?\n\nExisting SR progress will be reset.")))
            return;
        // The old series goes only when the new scheme is confirmed: Cancel keeps it.
        sr_reset_on_confirm_ = true;
    }
    // Only one set-up dialog may be open, so that two of them cannot both confirm a series.
    if (sr_config_dialog) sr_config_dialog->destroy_window();
    sr_config_dialog = new SpacedRepetitionConfigDialog(
        this, *games_db,
        [this](int m, int n, const QString &selection, const QString &mode) {
            _confirm_new_sr_series(m, n, selection, mode);
        },
        study_db.get());
}

// Turns the confirmed scheme into a running series: it resets old progress if that was agreed,
// stores the scheme, finds the current slot and starts its game. The new manager stays local until
// a slot is ready, so a cancel on the way discards it and leaves sr_manager as it was.
void StudyGamesMainWindow::_confirm_new_sr_series(int m, int n, const QString &selection, const QString &mode) {
    auto &boxes = toolkit::dialogs();
    if (sr_reset_on_confirm_) {
        // The flag is used up before the reset, so it applies to one confirmation only. The active
        // run is closed before the stored progress it belongs to is removed.
        sr_reset_on_confirm_ = false;
        close_active_run();
        SpacedRepetitionManager(*study_db).reset_all_progress();
        sr_manager.reset();
        _update_sr_menu_state(false);
    }
    // Stored before the checks below, so the scheme is remembered even when the start then stops,
    // for example because the database holds no games.
    study_db->set_setting(QStringLiteral("sr_games_per_session"), QString::number(m));
    study_db->set_setting(QStringLiteral("sr_repetitions_per_game"), QString::number(n));
    study_db->set_setting(QStringLiteral("sr_game_selection_mode"), selection);
    study_db->set_setting(QStringLiteral("sr_study_mode"), mode);
    auto manager = std::make_unique<SpacedRepetitionManager>(*study_db);
    manager->initialize_schedule(m, n, selection, mode);
    const QList<qint64> available = sr_available_games();
    if (available.isEmpty()) {
        boxes.show_error(this, QStringLiteral("Error"), QStringLiteral("No games in database!"));
        return;
    }
    const bool sequential = selection == QLatin1String("sequential");
    // Asks from which game to begin and stores the answer counted from zero: game 5 is stored as
    // 4. False means that the user cancelled, and nothing is started.
    const auto ask_start = [&]() -> bool {
        const auto k = _ask_starting_game_number(static_cast<int>(available.size()));
        if (!k) return false;
        study_db->set_setting(QStringLiteral("sr_sequential_start"), QString::number(*k - 1));
        return true;
    };
    // The question comes only for the very first sequential session, when none is active and no
    // session number has been used. In other cases get_or_resume_session goes on without it.
    if (sequential && !study_db->sr_get_active_session() && study_db->sr_get_last_session_number() == 0 && !ask_start())
        return;
    manager->get_or_resume_session(available);
    auto slot = manager->get_current_slot();
    // No slot means that the session found has no game left. A sequential series asks for a new
    // starting game and tries once more; other selections stop with a message.
    if (!slot) {
        const int number = manager->current_session ? manager->current_session->session_number : 0;
        if (!sequential) {
            boxes.show_info(
                this, QStringLiteral("Session Complete"),
                QStringLiteral("Session %1 is already completed!\n\nStart a new session to continue.").arg(number));
            return;
        }
        boxes.show_info(this, QStringLiteral("Session Complete"),
                        QStringLiteral("Session %1 is completed!\n\nStarting new session...").arg(number));
        if (!ask_start()) return;
        // The schedule is set up anew before the second attempt, and only a second miss is
        // reported as an error.
        manager->initialize_schedule(m, n, selection, mode);
        manager->get_or_resume_session(available);
        slot = manager->get_current_slot();
        if (!slot) {
            boxes.show_error(this, QStringLiteral("Error"), QStringLiteral("Failed to start new session"));
            return;
        }
    }
    if (!_prepare_sr_manual_slot(*manager, slot)) return;
    sr_manager = std::move(manager);
    // The slot is read again, because _prepare_sr_manual_slot may have given it another game and
    // the local copy would still hold the old one. It can be dereferenced since that method
    // returns false without a slot.
    _start_sr_game(*sr_manager, *sr_manager->get_current_slot());
}

// Rebuilds the manager from the stored row instead of from the settings, so the series keeps its
// scheme even if the settings have changed since.
void StudyGamesMainWindow::_continue_sr_series(const SrSessionRecord &latest) {
    const QList<qint64> available = sr_available_games();
    if (available.isEmpty()) {
        toolkit::dialogs().show_error(this, QStringLiteral("Error"), QStringLiteral("No games in database!"));
        return;
    }
    auto manager = manager_for_row(*study_db, latest);
    // The stored order is put in before get_or_resume_session, so that the session is looked up
    // with the series' own order of games.
    take_stored_order(*manager, latest);
    manager->get_or_resume_session(available);
    const auto slot = manager->get_current_slot();
    if (!slot) {
        const int number = manager->current_session ? manager->current_session->session_number : 0;
        toolkit::dialogs().show_info(this, QStringLiteral("Session Complete"),
                                     QStringLiteral("Session %1 is already completed.").arg(number));
        return;
    }
    if (!_prepare_sr_manual_slot(*manager, slot)) return;
    sr_manager = std::move(manager);
    _start_sr_game(*sr_manager, *sr_manager->get_current_slot());
}

// Lets the user pick the game where the scheme leaves it open, and returns whether the slot can be
// started. False means that there is no slot or that the choice was cancelled, and the caller must
// not start a game.
bool StudyGamesMainWindow::_prepare_sr_manual_slot(SpacedRepetitionManager &manager,
                                                   const std::optional<StudySlot> &slot) {
    if (!slot) return false;
    // Only the first repetition is open to choice, and only before its first move. Repetition 2 of
    // game 42 goes straight through, as does repetition 1 once it has reached move 10; repetition
    // 1 at move 0 asks, with 42 passed along as the present game.
    if (manager.game_selection_mode != QLatin1String("choose") || slot->repetition_number != 1 ||
        manager.current_move_index != 0)
        return true;
    const auto chosen = _choose_game_for_sr(slot->repetition_number,
                                            slot->game_id > 0 ? std::optional<qint64>(slot->game_id) : std::nullopt);
    if (!chosen) return false;
    manager.assign_current_slot_game(*chosen);
    return true;
}

// Makes sure that the game's row exists and is selected, because _start_study reads its game from
// there. It tries the list as it stands, then without the filter, and last adds the row itself.
// False means that the game could not be selected even so.
bool StudyGamesMainWindow::_ensure_game_selected_for_start(qint64 game_id) {
    if (_select_game_by_id(game_id)) return true;
    filter_var->clear();
    _apply_filter();
    if (_select_game_by_id(game_id)) return true;
    // A game beyond the listed games: its row is listed so the series can go on.
    const auto game = games_db->get_game(game_id);
    if (!game) return false;
    // Added to all_games as well as to the tree, so that the next _apply_filter does not drop the
    // row.
    all_games.append(*game);
    games_tree->insert(QString(), -1, QString(), QString(), game_row_values(*game));
    return _select_game_by_id(game_id);
}

// Puts back the settings saved by _start_sr_game. The flag makes a second call harmless: without
// it, settings changed after the first call would be overwritten with the old copy.
void StudyGamesMainWindow::restore_own_study_values() {
    if (!sr_values_active_) return;
    sr_values_active_ = false;
    settings = own_settings_;
}

// Clears the view between two games of a series. Unlike _cleanup_finished_session it keeps
// session_game_mode, the borrowed settings and current_game_id, which the start that follows still
// needs, and it does not switch to the games panel.
void StudyGamesMainWindow::_close_current_study_view() {
    if (timer_job) toolkit::scheduler().cancel(*timer_job);
    timer_job.reset();
    if (current_study_window) {
        current_study_window->on_close = {};
        current_study_window->destroy_window();
        current_study_window = nullptr;
    }
    // With both values empty, _start_study opens a new row for the series game and cannot mistake
    // an earlier row for its own if it fails.
    current_session_id.reset();
    resume_session_data.reset();
}

// Starts one slot's game with the hints of its repetition. It lends the repetition's values to
// settings, lets _start_study do the normal start, then replaces the labels with those of the
// series. On failure the loan is taken back and false is returned.
bool StudyGamesMainWindow::_start_sr_game(SpacedRepetitionManager &manager, const StudySlot &slot) {
    auto &boxes = toolkit::dialogs();
    const auto game = games_db->get_game(slot.game_id);
    if (!game) {
        boxes.show_error(this, QStringLiteral("Error"), QStringLiteral("Game #%1 not found").arg(slot.game_id));
        return false;
    }
    current_game_id = slot.game_id;
    if (!_ensure_game_selected_for_start(slot.game_id)) {
        boxes.show_error(this, QStringLiteral("Error"),
                         QStringLiteral("Game #%1 is not visible in the game list").arg(slot.game_id));
        return false;
    }
    // Each game's values come from the window's own settings, never from the game before.
    restore_own_study_values();
    // Copied after the restore and before the changes below. In another order the copy would hold
    // a repetition's values, and the window would keep them after the series.
    own_settings_ = settings;
    sr_values_active_ = true;
    const auto [size, hide] = manager.get_hint_for_current_game();
    settings.game_mode = manager.sr_study_mode.isEmpty() ? QStringLiteral("full_study") : manager.sr_study_mode;
    settings.hide_move_numbers = hide;
    settings.hint_board1_enabled = false;
    // The repetition can switch the hint off but not on. With size 5 it shows if the window's own
    // setting allows it; with size 0 it stays off in any case.
    settings.hint_board2_enabled = own_settings_.hint_board2_enabled && size > 0;
    settings.hint_board2_size = size;
    settings.hint_board2_after = 0;
    // Set before _start_study, because _start_session reads it when it creates the row.
    session_game_mode = QStringLiteral("spaced_repetition");
    try {
        _close_current_study_view();
        // _start_study has already told the user why it failed, so only the changes made for the
        // series are undone here.
        if (!_start_study()) {
            restore_own_study_values();
            session_game_mode.reset();
            return false;
        }
        const auto name = [](const QString &player) { return player.isEmpty() ? QStringLiteral("Unknown") : player; };
        QString line = QStringLiteral("%1 | %2 vs %3")
                           .arg(manager.get_detailed_progress(), name(game->black_player), name(game->white_player));
        if (!game->result.isEmpty()) line += QStringLiteral(" (%1)").arg(game->result);
        // Written after the start, since _start_study fills the same label with its own line.
        game_info_label->setText(line);
        feedback_label->setText(QStringLiteral("%1 (Repetition #%2) - Use navigation buttons")
                                    .arg(_sr_study_mode_label(manager.sr_study_mode))
                                    .arg(slot.repetition_number));
        feedback_label->setStyleSheet(QStringLiteral("color: blue"));
        if (board2_manager) board2_manager->enable_navigation();
        // The finish button is relabelled for the length of the game; _cleanup_finished_session
        // gives it its usual text back.
        finish_button->setText(QStringLiteral("⏸ Pause Session"));
        show_edit_hints_button(true);
        _update_sr_menu_state(true);
        return true;
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Failed to start SR game: %1").arg(what(e)));
        restore_own_study_values();
        session_game_mode.reset();
        _show_games_panel();
        boxes.show_error(this, QStringLiteral("Error"), QStringLiteral("Failed to start game: %1").arg(what(e)));
        return false;
    }
}

// The button is made the first time it has to be shown. A request to hide it before that has
// nothing to do.
void StudyGamesMainWindow::show_edit_hints_button(bool shown) {
    if (!button_frame) return;
    if (!edit_hints_button) {
        if (!shown) return;
        edit_hints_button = new QPushButton(QStringLiteral("⚙️ Edit Hints"), button_frame);
        edit_hints_button->setObjectName(QStringLiteral("edit_hints"));
        edit_hints_button->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 10));
        edit_hints_button->setFlat(true);
        edit_hints_button->setStyleSheet(
            QStringLiteral("QPushButton { background: #007acc; color: white; padding: 5px 10px; }"));
        // The cast is unchecked, so button_frame must have a horizontal box layout.
        auto *row = static_cast<QHBoxLayout *>(button_frame->layout());
        row->insertWidget(0, edit_hints_button);
        row->setSpacing(5);
        connect(edit_hints_button, &QPushButton::clicked, this, [this] { _edit_sr_hints(); });
    }
    edit_hints_button->setVisible(shown);
}

// Closes the finished game and leads to the next: it saves the study row, reports the result to
// the manager, shows the summary, and then ends the session or asks whether to go on. Each way out
// without a next game goes through _finish_sr_session.
void StudyGamesMainWindow::_complete_sr_game() {
    if (!sr_manager || !game_controller) return;
    auto &boxes = toolkit::dialogs();
    const int total = game_controller->total_moves;
    const int correct = successful_moves;
    const int attempts = game_controller->move_guesser.total_moves_attempted;
    const int attempted = distinct_attempted_moves(game_controller->current_move_index);
    std::optional<AttemptBreakdown> breakdown;
    if (current_session_id) {
        try {
            study_db->complete_session(*current_session_id, total, attempted, correct, first_try_success,
                                       _get_total_session_seconds(), game_controller->current_move_index);
            breakdown = study_db->get_session_attempt_breakdown(*current_session_id);
        } catch (const std::exception &e) {
            log().error(QStringLiteral("Failed to complete SR study session row: %1").arg(what(e)));
        }
        // Cleared even when saving failed. The _finish_session call at the end of a series then
        // finds no open row and does not write this one a second time.
        current_session_id.reset();
    }
    // Comes before the completion test and the request for the next slot, which must already take
    // this game into account. It also runs when the study row could not be saved, so the series
    // itself moves on.
    sr_manager->complete_current_game(attempted, correct, attempts);
    if (breakdown) _show_final_session_summary(*breakdown);
    if (sr_manager->is_session_completed()) {
        const int number = sr_manager->current_session ? sr_manager->current_session->session_number : 0;
        sr_manager->complete_session();
        boxes.show_info(
            this, QStringLiteral("Session Complete! 🎉"),
            QStringLiteral("Session %1 completed!\n\nGreat job! Start next session to continue.").arg(number));
        _finish_sr_session();
        return;
    }
    const auto next = sr_manager->get_current_slot();
    if (!next) {
        _finish_sr_session();
        return;
    }
    // In choose mode the game of a first repetition is still to be picked, so the question does
    // not name a number.
    const bool pick = sr_manager->game_selection_mode == QLatin1String("choose") && next->repetition_number == 1;
    const QString label = pick ? QStringLiteral("Choose a new game") : QStringLiteral("Game #%1").arg(next->game_id);
    if (!boxes.ask_yes_no(this, QStringLiteral("Game Complete"),
                          QStringLiteral("Game completed! 🎉\n\nNext: %1 (Repetition #%2)\n\nContinue?")
                              .arg(label)
                              .arg(next->repetition_number))) {
        _finish_sr_session();
        return;
    }
    // Cancelling the choice of the next game ends the run in the same way as answering no.
    if (!_prepare_sr_manual_slot(*sr_manager, next)) {
        _finish_sr_session();
        return;
    }
    // Read again for the same reason as at the series start: the choice may just have changed the
    // slot's game.
    _start_sr_game(*sr_manager, *sr_manager->get_current_slot());
}

void StudyGamesMainWindow::_edit_sr_hints() {
    if (!sr_manager) return;
    // Without a plan a default one is made for the number of repetitions in the schedule, or for 5
    // when there is no schedule, so the editor has something to show.
    if (!sr_manager->hint_config)
        sr_manager->hint_config.emplace(sr_manager->schedule ? sr_manager->schedule->repetitions_per_game : 5);
    if (sr_hints_dialog) sr_hints_dialog->destroy_window();
    sr_hints_dialog = new SRHintsEditorDialog(this, *sr_manager->hint_config, [this](const SRHintConfig &plan) {
        // Copied because the work below runs later, when the editor's plan may no longer exist.
        const SRHintConfig applied = plan;
        // Put off until the event loop is idle, so that the game is not restarted inside the
        // editor's own callback. The series may have ended by then, hence the new test of
        // sr_manager.
        after_idle([this, applied] {
            if (!sr_manager) return;
            sr_manager->update_hint_config(applied);
            if (const auto slot = sr_manager->get_current_slot()) {
                // Read before the restart, which replaces the controller with one at the
                // beginning. At move 37 the game is loaded again with the new hints and then taken
                // back to 37. At move 0 there is nothing to restore.
                const int index = game_controller ? game_controller->current_move_index : 0;
                if (_start_sr_game(*sr_manager, *slot) && index > 0 && game_controller) {
                    game_controller->restore_to_move(index);
                    // The manager's position is set along with the controller's, so that both name
                    // the same move.
                    sr_manager->current_move_index = index;
                    if (board2_manager) {
                        board2_manager->navigation_move_index = static_cast<int>(
                            game_controller->get_played_moves().size());
                        board2_manager->render_board();
                        board2_manager->show_hint();
                    }
                    if (current_study_window) current_study_window->render_diagram();
                }
            }
            toolkit::dialogs().show_info(
                this, QStringLiteral("Hints Updated"),
                QStringLiteral("Hint configuration updated successfully!\nNew settings applied to current game."));
        });
    });
}

// Saves the position in the series, then finishes the study row. sr_manager is kept, and this is
// what lets _continue_sr_study go on from here; _finish_sr_session drops it.
void StudyGamesMainWindow::_pause_sr_session() {
    if (!toolkit::dialogs().ask_yes_no(
            this, QStringLiteral("Pause Session?"),
            QStringLiteral(
                "Pause this Spaced Repetition session?\n\nProgress will be saved and you can continue later.")))
        return;
    if (sr_manager && game_controller) sr_manager->save_progress(game_controller->current_move_index);
    _finish_session(false);
    show_edit_hints_button(false);
    toolkit::dialogs().show_info(
        this, QStringLiteral("Session Paused"),
        QStringLiteral("Session paused successfully!\n\nUse 'Continue Study' button to resume."));
}

// Ends the series in this window. _finish_session comes first and saves a study row that is still
// open; after a completed game there is none left. Then the manager goes and the menu returns to
// offering a start.
void StudyGamesMainWindow::_finish_sr_session() {
    _finish_session(false);
    show_edit_hints_button(false);
    sr_manager.reset();
    _update_sr_menu_state(false);
}

// Restores an unfinished series without starting a game. The position is copied from the row field
// by field, and sr_manager is set only once the session is complete, so a failure on the way
// leaves no half-restored series.
void StudyGamesMainWindow::_load_active_sr_session() {
    try {
        const auto active = study_db->sr_get_active_session();
        if (!active) return;
        auto manager = manager_for_row(*study_db, *active);
        manager->current_session_id = active->sr_session_id;
        manager->current_slot_index = active->current_slot_index;
        manager->current_move_index = active->current_move_index;
        const QList<qint64> available = sr_available_games();
        // The stored order goes in before _prepare_game_order, which then works from it together
        // with the games available now.
        take_stored_order(*manager, *active);
        manager->_prepare_game_order(available);
        // The session's slots as stored (hand-picked games included), else generated over the order.
        StudySession session;
        session.session_number = active->session_number;
        const auto stored = study_db->sr_get_session_slots(*manager->current_session_id);
        if (!stored.isEmpty()) {
            for (const SrSlotRecord &row : stored)
                session.study_slots.append({row.game_id, row.repetition_number, row.slot_index});
        } else {
            session = manager->schedule->generate_session(session.session_number, manager->game_order);
        }
        manager->current_session = session;
        sr_manager = std::move(manager);
        // Delayed a little, and the manager is tested when the call runs, so the menu follows the
        // state at that moment.
        after(100, [this] { _update_sr_menu_state(sr_manager != nullptr); });
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Failed to load active SR session: %1").arg(what(e)));
        sr_manager.reset();
    }
}

// Expects exactly four actions and does nothing with another number, for instance while the list
// is still empty. The first is enabled without an active series and the other three with one.
void StudyGamesMainWindow::_update_sr_menu_state(bool active) {
    if (sr_menu_actions.size() != 4) return;
    sr_menu_actions[0]->setEnabled(!active);
    for (int i = 1; i < 4; ++i) sr_menu_actions[i]->setEnabled(active);
}

// Resumes the loaded series at its saved move. The game is started from the beginning, and the
// moves up to the saved position are then played automatically.
void StudyGamesMainWindow::_continue_sr_study() {
    auto &boxes = toolkit::dialogs();
    if (!sr_manager) {
        boxes.show_warning(
            this, QStringLiteral("No Active Session"),
            QStringLiteral("No active Spaced Repetition session to continue.\n\nStart a new session first."));
        return;
    }
    const auto slot = sr_manager->get_current_slot();
    if (!slot) {
        boxes.show_info(this, QStringLiteral("Session Complete"),
                        QStringLiteral("Current session is complete!\n\nStart a new session to continue studying."));
        _update_sr_menu_state(false);
        return;
    }
    // Noted before the start, and used afterwards as the number of moves to replay. An index of 0
    // needs no replay.
    const int index = sr_manager->current_move_index;
    if (!_start_sr_game(*sr_manager, *slot) || index <= 0 || !board2_manager || !game_controller) return;
    try {
        // The replayed moves are neither guesses nor attempts of the new session row.
        for (int i = 0; i < index && game_controller->current_move_index < game_controller->total_moves; ++i)
            game_controller->auto_play_next_move();
        // Set to the number of moves played, so that board 2 navigates from the restored position.
        board2_manager->navigation_move_index = static_cast<int>(game_controller->get_played_moves().size());
        board2_manager->render_board();
        board2_manager->show_hint();
        if (current_study_window) current_study_window->render_diagram();
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Failed to restore position: %1").arg(what(e)));
    }
}

// Unlike a pause, this marks the series session as complete in the manager and then drops the
// manager, so _continue_sr_study has nothing to go on with afterwards.
void StudyGamesMainWindow::_stop_sr_study() {
    if (!toolkit::dialogs().ask_yes_no(
            this, QStringLiteral("Stop Study?"),
            QStringLiteral("Stop Spaced Repetition session?\n\n⚠️ Current session progress will be saved,\n"
                           "but you'll need to start a new session next time.\n\nContinue?")))
        return;
    if (sr_manager && sr_manager->current_session_id) sr_manager->complete_session();
    _finish_sr_session();
    toolkit::dialogs().show_info(this, QStringLiteral("Study Stopped"),
                                 QStringLiteral("Spaced Repetition session stopped.\n\nProgress has been saved."));
}

// The figures are shown for the loaded series, so without a manager there is only the warning.
void StudyGamesMainWindow::_show_sr_statistics() {
    if (!sr_manager) {
        toolkit::dialogs().show_warning(this, QStringLiteral("No Data"),
                                        QStringLiteral("No Spaced Repetition data available."));
        return;
    }
    sr_statistics_dialog = new SRStatisticsDialog(this, *study_db, *sr_manager, games_db.get());
}

} // namespace eklo::study
