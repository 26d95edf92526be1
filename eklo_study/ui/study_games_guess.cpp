/*
 * Runs the guessing side of a study game: a click on the first board becomes a checked guess, a
 * stored attempt and either the next move or a hint. A right guess, or too many wrong ones, goes
 * through the controller's advance_move, and _on_move_completed then redraws, saves the totals and
 * ends the game after the last move. The counters have to be raised before that call, because the
 * save reads them. Stepping back a chunk deletes the attempts of the undone moves and reloads the
 * counters from the database. Two modal dialogs edit the settings that the click handler reads.
 * Delayed calls compare run_serial, so one left over from an earlier run does nothing.
 */
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/ui/board2_manager.h"
#include "eklo_study/ui/diagram_window.h"
#include "eklo_study/ui/session_texts.h"
#include "eklo_study/ui/study_games_window.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <exception>

namespace eklo::study {

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger(QStringLiteral("eklo.study.ui.guess"));
    return logger;
}

QString what(const std::exception &e) { return QString::fromUtf8(e.what()); }

} // namespace

// Every guess takes one of three ways out: right (advance and return), wrong at the attempt limit
// (place the move and return), or wrong below it (hints and feedback). An exception from any step
// is logged and shown as feedback, so it does not leave the click handler.
void StudyGamesMainWindow::_on_board1_click(int x, int y) {
    if (!game_controller) return;
    // Checked before check_guess, so a click during a pause is neither counted nor stored as an
    // attempt.
    if (is_paused) {
        set_feedback(QStringLiteral("Game is paused - Resume to continue guessing"), QStringLiteral("orange"));
        return;
    }
    try {
        const GuessResult result = game_controller->check_guess(x, y);
        ++total_attempts;
        // Read after check_guess, so the number already includes this click: 1 means the first try
        // at this move.
        const int attempts = game_controller->move_guesser.current_attempts;
        // Seconds with a fraction since the move began, so 2350 ms gives 2.35; 0.0 when no start
        // time is set.
        const double time_taken = game_controller->move_start_time
                                      ? static_cast<double>(
                                            game_controller->move_start_time->msecsTo(QDateTime::currentDateTime())) /
                                            1000.0
                                      : 0.0;
        if (result.is_correct) {
            // The counters and the stored attempt come before advance_move, since
            // _on_move_completed saves successful_moves and first_try_success and may find that
            // the game is over.
            ++successful_moves;
            _clear_hints();
            if (attempts == 1) ++first_try_success;
            if (current_session_id)
                study_db->record_guess_attempt(*current_session_id, result.move_num, attempts, true, false,
                                               settings.hint_board2_size, time_taken);
            game_controller->advance_move(result.x, result.y, result.color, attempts, time_taken);
            return;
        }
        // A wrong guess is stored with a time of 0.0; the time taken is stored with the right
        // guess only.
        if (current_session_id)
            study_db->record_guess_attempt(*current_session_id, result.move_num, attempts, false, false,
                                           settings.hint_board2_size, 0.0);
        if (settings.show_wrong_click_hint && board2_manager) {
            board2_manager->show_wrong_click_hint(x, y, settings.wrong_click_keep_all);
            if (!settings.wrong_click_keep_all) {
                // The delayed call keeps the raw pointer only to compare it: the board is used if
                // the run is the same and board2_manager still holds that very object. Otherwise
                // the mark belonged to a board that has been replaced, and the pointer must not be
                // followed.
                Board2Manager *board = board2_manager.get();
                const int serial = run_serial;
                after(500, [this, board, serial] {
                    if (serial == run_serial && board2_manager.get() == board) board->clear_wrong_click_hint();
                });
            }
        }
        // In guess_next_move the smaller of the two limits wins: with max_attempts 5, an
        // auto-place value of 3 gives 3 and a value of 8 gives 5. A value of 0 turns auto-placing
        // off and leaves max_attempts, which is also the limit in the other modes.
        const bool guessing = game_mode == QLatin1String("guess_next_move");
        int threshold = settings.max_attempts;
        if (guessing && settings.guess_auto_place_after > 0)
            threshold = std::min(settings.max_attempts, settings.guess_auto_place_after);
        if (attempts >= threshold) {
            set_feedback(QStringLiteral("Max attempts reached (%1). Correct move placed automatically.").arg(attempts),
                         QStringLiteral("orange"));
            // current_move_index + 1 is the number of the move being guessed. The move is placed
            // without raising successful_moves, so it does not count as solved; when the renderer
            // has no such move, the game stays where it is.
            const auto move = game_controller->diagram_renderer->get_move_at(game_controller->current_move_index + 1);
            _clear_hints();
            if (move) game_controller->advance_move(move->x, move->y, move->color, attempts, time_taken);
            return;
        }
        const QString distance = one_decimal(result.distance);
        if (guessing && settings.guess_initial_hint_size > 0) {
            // The region shrinks with each wrong guess and stops at 0. Starting at 5 and reduced
            // by 2, attempts 1, 2 and 3 give 5, 3 and 1, and attempt 4 gives 0, which shows no
            // hint.
            const int size = std::max(0, settings.guess_initial_hint_size -
                                             (attempts - 1) * settings.guess_hint_reduce_per_attempt);
            if (size > 0) {
                _show_guess_hint(size);
                // One arg(size) fills both %2 markers, so size 3 reads "3x3".
                set_feedback(QStringLiteral("Wrong! Distance: %1 - Hint: %2x%2 region (Attempt %3)")
                                 .arg(distance)
                                 .arg(size)
                                 .arg(attempts),
                             QStringLiteral("red"));
            } else {
                set_feedback(
                    QStringLiteral("Wrong! Distance: %1 - No more hints (Attempt %2)").arg(distance).arg(attempts),
                    QStringLiteral("red"));
            }
        } else {
            set_feedback(QStringLiteral("Wrong! Distance: %1 - Try again (Attempt %2)").arg(distance).arg(attempts),
                         QStringLiteral("red"));
        }
        // Reached only by a wrong guess below the limit, as the other two cases have returned.
        // With hint_board2_after at 2, the second wrong guess is the first to bring up these
        // hints.
        if (attempts >= settings.hint_board2_after && settings.hint_board2_enabled) _show_hints();
        _update_attempt_stats();
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Guess failed: %1").arg(what(e)));
        set_feedback(QStringLiteral("Error: ") + what(e), QStringLiteral("red"));
    }
}

// In sequential memorization the study window is left out and only the second board is asked for
// its hint.
void StudyGamesMainWindow::_show_hints() {
    if (!game_controller) return;
    if (game_controller->game_mode != QLatin1String("sequential_memorization") && current_study_window)
        current_study_window->show_hint();
    if (board2_manager) board2_manager->show_hint();
}

// Clears the region hints and the wrong-click mark together. Either window may be absent, so each
// is checked on its own.
void StudyGamesMainWindow::_clear_hints() {
    if (current_study_window) current_study_window->clear_hint();
    if (board2_manager) {
        board2_manager->clear_hint();
        board2_manager->clear_wrong_click_hint();
    }
}

// Marks a region of the given size for the next move on the second board only. A size of 0 or less
// clears the hints instead, and after the last move there is nothing to mark.
void StudyGamesMainWindow::_show_guess_hint(int size) {
    if (size <= 0) {
        _clear_hints();
        return;
    }
    if (!game_controller || !board2_manager || !game_controller->diagram_renderer) return;
    const auto move = game_controller->diagram_renderer->get_move_at(game_controller->current_move_index + 1);
    if (move) board2_manager->show_hint_at(move->x, move->y, size);
}

// Writes the session's current totals, not the change since the last call, so calling it again
// with the same state stores the same figures. Without a session or a controller it does nothing.
// Database errors pass through to the caller, which has to catch them as _on_move_completed does.
void StudyGamesMainWindow::save_progress() {
    if (!current_session_id || !game_controller) return;
    const int index = game_controller->current_move_index;
    study_db->update_session_progress(*current_session_id, game_controller->total_moves,
                                      distinct_attempted_moves(index), successful_moves, first_try_success, index,
                                      _get_total_session_seconds());
}

// Needs a game_controller, which reports each placed move here, whether guessed or placed
// automatically. The windows are redrawn first, then come feedback, hints and saving, and the
// check for the end of the game is last so that the final move is saved too.
void StudyGamesMainWindow::_on_move_completed(int move_num, int, int, StoneColor, int attempts, double time_taken) {
    if (current_study_window) current_study_window->render_diagram();
    if (board2_manager) {
        // While navigation is on, its index jumps to the number of played moves, so a board that
        // was stepped back returns to the newest position before it is redrawn.
        if (board2_manager->navigation_enabled)
            board2_manager->navigation_move_index = static_cast<int>(game_controller->get_played_moves().size());
        board2_manager->render_board();
        board2_manager->show_hint();
    }
    if (game_controller->game_mode == QLatin1String("sequential_memorization")) {
        const auto chunk = game_controller->get_current_sequential_chunk();
        // The controller has already counted this move, so a chunk with nothing placed means that
        // the move closed the previous chunk. The size in the message is therefore that of the
        // chunk to memorize next.
        if (chunk && chunk->placed_count == 0) {
            set_feedback(QStringLiteral("Chunk completed! Move %1 placed. Memorize next %2 moves")
                             .arg(move_num)
                             .arg(chunk->chunk_size),
                         QStringLiteral("blue"));
        } else if (chunk) {
            set_feedback(QStringLiteral("Correct! Move %1 placed. %2/%3 moves in chunk.")
                             .arg(move_num)
                             .arg(chunk->placed_count)
                             .arg(chunk->chunk_size),
                         QStringLiteral("green"));
        }
    } else {
        set_feedback(QStringLiteral("Correct! Move %1 in %2 attempts (%3s)")
                         .arg(move_num)
                         .arg(attempts)
                         .arg(one_decimal(time_taken)),
                     QStringLiteral("green"));
    }
    _update_attempt_stats();
    _show_hints();
    // A failed save is only logged: the game goes on, and the end of the game below is still
    // noticed.
    try {
        save_progress();
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Failed to save progress: %1").arg(what(e)));
    }
    // The index has reached the total, so no move is left to guess. A series game takes its own
    // way out and returns, so that _finish_session is not scheduled for it as well.
    if (game_controller->current_move_index >= game_controller->total_moves) {
        if (session_game_mode == QStringLiteral("spaced_repetition")) {
            // The series' own completion, once the controller's callback has returned.
            const int serial = run_serial;
            // Both the run and the mode are checked again when the call runs, since either may
            // have changed while it waited.
            after_idle([this, serial] {
                if (serial == run_serial && session_game_mode == QLatin1String("spaced_repetition"))
                    _complete_sr_game();
            });
            return;
        }
        set_feedback(QStringLiteral("Game completed! Well done!"), QStringLiteral("blue"));
        const int serial = run_serial;
        // The pause leaves the final position and message visible before the session is closed.
        // run_active() is asked again because the session may have ended in the meantime.
        after(500, [this, serial] {
            if (serial == run_serial && run_active()) _finish_session(true);
        });
    }
}

void StudyGamesMainWindow::_on_diagram_changed(int, int) {
    if (current_study_window) current_study_window->render_diagram();
}

// The controller decides how far to go back; comparing its index before and after shows whether
// moves were undone, and only then are stored attempts deleted. The boards are redrawn in either
// case.
void StudyGamesMainWindow::_sequential_back_chunk() {
    if (!game_controller) return;
    const int old_index = game_controller->current_move_index;
    game_controller->sequential_go_back_chunk();
    const int new_index = game_controller->current_move_index;
    if (new_index < old_index) _remove_session_attempts_after_sequential_back(new_index, old_index);
    if (current_study_window) current_study_window->render_diagram();
    if (board2_manager) {
        // Set whether or not navigation is on, unlike in _on_move_completed, so the index cannot
        // point past the moves that are left.
        board2_manager->navigation_move_index = static_cast<int>(game_controller->get_played_moves().size());
        board2_manager->render_board();
        board2_manager->show_hint();
    }
    // chunk_start counts from 0 and the message from 1: a start of 10 with a size of 5 reads
    // "chunk 11-15".
    if (const auto chunk = game_controller->get_current_sequential_chunk())
        set_feedback(QStringLiteral("Returned to chunk %1-%2. %3/%4 moves placed.")
                         .arg(chunk->chunk_start + 1)
                         .arg(chunk->chunk_start + chunk->chunk_size)
                         .arg(chunk->placed_count)
                         .arg(chunk->chunk_size),
                     QStringLiteral("blue"));
}

// Ten moves back stays plain navigation while it ends inside the current chunk. With a chunk start
// of 20, index 35 would land on 25 and only moves the view; index 30 would land on 20, the start
// itself, and goes back a chunk, which undoes moves and their attempts.
void StudyGamesMainWindow::_sequential_nav_back_10() {
    if (!game_controller || !board2_manager) return;
    const auto chunk = game_controller->get_current_sequential_chunk();
    if (!chunk) return;
    if (board2_manager->navigation_move_index - 10 <= chunk->chunk_start) _sequential_back_chunk();
    else board2_manager->nav_back_10();
}

// Makes the stored session match the shortened game. Going from index 15 back to 10 deletes the
// attempts for moves 11 to 15 and keeps those up to move 10.
void StudyGamesMainWindow::_remove_session_attempts_after_sequential_back(int new_index, int old_index) {
    if (!current_session_id) return;
    try {
        study_db->delete_session_attempts_for_move_range(*current_session_id, new_index + 1, old_index);
        // The counters are read back from the rows that remain instead of being reduced by hand.
        // Both reads come before the first assignment, so if one fails the counters keep their old
        // values.
        const SessionSuccessCounts counts = study_db->get_session_success_counts(*current_session_id);
        const int left = study_db->get_session_attempt_count(*current_session_id);
        successful_moves = counts.correct_moves;
        first_try_success = counts.first_try;
        // The count just read covers the whole session, including attempts from before this run,
        // so a base left in place would count those twice.
        total_attempts_base = 0;
        total_attempts = left;
        study_db->update_session_progress(*current_session_id, game_controller->total_moves,
                                          study_db->get_session_attempted_move_count(*current_session_id),
                                          successful_moves, first_try_success, new_index, _get_total_session_seconds());
        _update_attempt_stats();
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Failed to rollback Sequential attempt statistics: %1").arg(what(e)));
    }
}

namespace {

QLabel *grey_note(const QString &text, QWidget *parent) {
    auto *note = new QLabel(text, parent);
    note->setStyleSheet(QStringLiteral("color: grey"));
    return note;
}

// Fixes the size and centres the dialog on its owner: an owner at x 100 and 1000 wide puts a 420
// wide dialog at 100 + 290 = 390. A dialog wider than its owner sticks out equally on both sides.
void place_over(QDialog &dialog, const QWidget &owner, int width, int height) {
    dialog.setFixedSize(width, height);
    dialog.move(owner.x() + (owner.width() - width) / 2, owner.y() + (owner.height() - height) / 2);
}

} // namespace

// Edits the colour to play and the three hint limits. Nothing is written until Save, which updates
// both the database and the settings in memory; Cancel or closing the dialog leaves both as they
// were.
void StudyGamesMainWindow::_configure_guess_next_move() {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Guess Next Move Settings"));
    place_over(dialog, *this, 420, 380);
    auto *layout = new QVBoxLayout(&dialog);
    auto *heading = new QLabel(QStringLiteral("🎯 Guess Next Move Configuration"), &dialog);
    QFont bold = heading->font();
    bold.setPointSizeF(11);
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    layout->addWidget(new QLabel(QStringLiteral("Play as:"), &dialog));
    // A button group is exclusive by default, so checking one colour unchecks the others.
    auto *group = new QButtonGroup(&dialog);
    QMap<QString, QRadioButton *> choices;
    for (const auto &[value, text] : {std::pair{"black", "Black stones only"}, std::pair{"white", "White stones only"},
                                      std::pair{"both", "Both colors (all moves)"}}) {
        auto *radio = new QRadioButton(QString::fromUtf8(text), &dialog);
        radio->setObjectName(QString::fromUtf8(value));
        group->addButton(radio);
        choices.insert(QString::fromUtf8(value), radio);
        layout->addWidget(radio);
    }
    // A stored colour that matches none of the three keys leaves every button unchecked; Save then
    // keeps that value unless one is chosen.
    if (auto *current = choices.value(settings.play_as_color)) current->setChecked(true);
    auto *line = new QFrame(&dialog);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    layout->addWidget(new QLabel(QStringLiteral("Hint Settings:"), &dialog));
    // Builds one labelled number row with its grey note and returns the spin box for Save to read.
    // The key is both the setting's name in the database and the widget's object name.
    const auto spin_row = [&](const QString &label, int low, int high, const QString &key, int fallback,
                              const QString &after_text, const QString &note) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(label, &dialog));
        auto *spin = new QSpinBox(&dialog);
        spin->setRange(low, high);
        spin->setObjectName(key);
        bool ok = false;
        const int stored = study_db->get_setting(key, QString::number(fallback)).toInt(&ok);
        // Text that is not a number gives the fallback, and the spin box limits a number outside
        // its range: a stored 25 in a 0 to 10 row shows 10.
        spin->setValue(ok ? stored : fallback);
        row->addWidget(spin);
        if (!after_text.isEmpty()) row->addWidget(new QLabel(after_text, &dialog));
        row->addStretch(1);
        layout->addLayout(row);
        layout->addWidget(grey_note(note, &dialog));
        return spin;
    };
    auto *initial = spin_row(QStringLiteral("Initial hint region:"), 0, 10, QStringLiteral("guess_initial_hint_size"),
                             5, {}, QStringLiteral("(0 = no hint, 1-10 = region size)"));
    auto *reduce = spin_row(QStringLiteral("Reduce hint by:"), 0, 5, QStringLiteral("guess_hint_reduce_per_attempt"), 1,
                            {}, QStringLiteral("(per wrong attempt, 0 = no reduction)"));
    auto *auto_place = spin_row(QStringLiteral("Auto-place move after:"), 0, 10,
                                QStringLiteral("guess_auto_place_after"), 3, QStringLiteral("attempts"),
                                QStringLiteral("(0 = disabled, 1-10 = attempts)"));
    auto *buttons = new QHBoxLayout;
    auto *save = new QPushButton(QStringLiteral("Save"), &dialog);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // The captures by reference hold because exec() below does not return until the dialog is
    // closed.
    connect(save, &QPushButton::clicked, &dialog, [&] {
        QString colour = settings.play_as_color;
        for (auto it = choices.begin(); it != choices.end(); ++it)
            if (it.value()->isChecked()) colour = it.key();
        study_db->set_setting(QStringLiteral("play_as_color"), colour);
        study_db->set_setting(QStringLiteral("guess_initial_hint_size"), QString::number(initial->value()));
        study_db->set_setting(QStringLiteral("guess_hint_reduce_per_attempt"), QString::number(reduce->value()));
        study_db->set_setting(QStringLiteral("guess_auto_place_after"), QString::number(auto_place->value()));
        // _on_board1_click reads these fields on each wrong guess, so new hint and auto-place
        // values apply from the next one, without a restart.
        settings.play_as_color = colour;
        settings.guess_initial_hint_size = initial->value();
        settings.guess_hint_reduce_per_attempt = reduce->value();
        settings.guess_auto_place_after = auto_place->value();
        dialog.accept();
    });
    dialog.exec();
}

// Works like the guess dialog, with one value, but starts from the settings in memory instead of
// reading the database.
void StudyGamesMainWindow::_configure_sequential() {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Sequential Memorization Settings"));
    place_over(dialog, *this, 350, 180);
    auto *layout = new QVBoxLayout(&dialog);
    auto *heading = new QLabel(QStringLiteral("🧠 Sequential Memorization Configuration"), &dialog);
    layout->addWidget(heading);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Memorize moves at a time:"), &dialog));
    auto *spin = new QSpinBox(&dialog);
    spin->setObjectName(QStringLiteral("sequential_chunk_size"));
    // The range also limits the value set next: a size of 40 in the settings appears as 30 and is
    // replaced only on Save.
    spin->setRange(5, 30);
    spin->setValue(settings.sequential_chunk_size);
    row->addWidget(spin);
    layout->addLayout(row);
    layout->addWidget(grey_note(QStringLiteral("(5-30 moves per chunk)"), &dialog));
    auto *buttons = new QHBoxLayout;
    auto *save = new QPushButton(QStringLiteral("Save"), &dialog);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    connect(save, &QPushButton::clicked, &dialog, [&] {
        study_db->set_setting(QStringLiteral("sequential_chunk_size"), QString::number(spin->value()));
        settings.sequential_chunk_size = spin->value();
        dialog.accept();
    });
    dialog.exec();
}

} // namespace eklo::study
