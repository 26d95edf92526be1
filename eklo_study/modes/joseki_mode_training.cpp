// JosekiMode: the guess mode and the replay mode.
#include "eklo_study/modes/joseki_mode.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_study/localization/localization.h"
#include "eklo_study/modes/joseki_settings.h"
#include "eklo_study/modes/joseki_symmetry.h"

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace eklo::study {

namespace {

const core::Logger &logger() {
    static const auto log = core::get_logger(QStringLiteral("eklo.study.joseki_mode"));
    return log;
}

// Picks one element with equal chance. The list must not be empty, since the index range would
// then end at -1. The result is a reference into the list, so the list has to outlive its use.
template <class T>
const T &pick(const QList<T> &items, std::mt19937 &rng) {
    std::uniform_int_distribution<qsizetype> index(0, items.size() - 1);
    return items[index(rng)];
}

// Both ends are included: 0 and 7 can give any of eight values.
int random_index(std::mt19937 &rng, int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

} // namespace

void JosekiMode::_enable_guess_mode() {
    set_setting(QStringLiteral("guess_mode"), true);
    _save_settings();
    _refresh_board();
    toolkit::dialogs().show_info(this, QStringLiteral("Guess Mode Enabled"),
                                 QStringLiteral("Guess Next Move mode is now active!\n\n"
                                                "Click on the board to guess the next joseki move.\n"
                                                "Correct moves will continue the sequence.\n"
                                                "Incorrect moves will show a hint."));
}

void JosekiMode::_disable_guess_mode() {
    set_setting(QStringLiteral("guess_mode"), false);
    _save_settings();
    _refresh_board();
}

// Plays a correct guess and then lets the other side answer. The entry must not refer into
// available_next_moves, because _play_move replaces that list; _on_board_click passes its own
// copy.
void JosekiMode::_validate_guess_move(const JosekiEntry &entry) {
    const auto &[color, x, y] = entry;
    _play_move(color, x, y);
    _auto_play_opponent_move();
}

// Plays the reply when the side now to move is not the guesser's. It runs after the guess has been
// added to current_moves: with black as the guesser and one move played, the size is 1, white is
// to move, and a reply follows. With both sides guessed by the player, or no move left in the
// tree, nothing happens.
void JosekiMode::_auto_play_opponent_move() {
    const QString player = text(QStringLiteral("guess_play_as"));
    if (player == QLatin1String("both") || available_next_moves.isEmpty()) return;
    const bool black_to_move = current_moves.size() % 2 == 0;
    const bool answer = (player == QLatin1String("black") && !black_to_move) ||
                        (player == QLatin1String("white") && black_to_move);
    if (!answer) return;
    // A continuation viewed before from this position is preferred to a random one. value_or
    // evaluates its argument in either case, so pick always runs; the check for an empty list
    // above is what makes that allowed.
    const JosekiEntry chosen = _get_preferred_next_move().value_or(pick(available_next_moves, random_engine));
    // The serial is raised by each played move and each navigation step, so comparing it later
    // tells whether the position is still the one the reply was chosen for.
    const int serial = position_serial;
    toolkit::scheduler().after(this, 500, [this, chosen, serial] {
        // Chosen for the position of that moment: a click since then has changed the position.
        if (serial != position_serial) return;
        const auto &[color, x, y] = chosen;
        _play_move(color, x, y);
    });
}

// Marks the clicked point, given in displayed coordinates, with a red cross for one second. The
// arms reach 0.4 of a cell from the centre, which is 10.8 for a cell of 27. Removal goes by tag,
// so both strokes disappear together.
void JosekiMode::_show_incorrect_guess_hint(int x, int y) {
    const auto centre = board_renderer->get_canvas_coordinates(x, y);
    if (!centre) return;
    const double s = cell() * 0.4;
    toolkit::ItemStyle style;
    style.outline = QColor(Qt::red);
    style.width = 3;
    style.tags = {QStringLiteral("wrong_move")};
    board_canvas->create_line({{centre->x() - s, centre->y() - s}, {centre->x() + s, centre->y() + s}}, style);
    board_canvas->create_line({{centre->x() - s, centre->y() + s}, {centre->x() + s, centre->y() - s}}, style);
    toolkit::scheduler().after(this, 1000, [this] { board_canvas->delete_items(QStringLiteral("wrong_move")); });
    if (flag(QStringLiteral("guess_hint_region"))) draw_labels();
}

// Starts a replay, and starts the next one when _handle_replay_click finds the sequence finished.
// The selection must come before the message, because the corner, the colour and the number of
// moves shown there are set by it.
void JosekiMode::_enable_replay_mode() {
    set_setting(QStringLiteral("replay_mode"), true);
    _save_settings();
    _show_loading_message();
    _select_replay_variation();
    const QString corner = replay_selected_corner ? symmetry_corner_name(*replay_selected_corner)
                                                  : QStringLiteral("Random");
    // An empty colour means that the player plays both sides.
    const QString player = replay_play_as_color.value_or(QStringLiteral("Both"));
    const int attempts = setting_number(joseki_settings, QStringLiteral("replay_max_attempts"), 3);
    toolkit::dialogs().show_info(this, QStringLiteral("Replay Mode Started"),
                                 QStringLiteral("Replay Joseki mode is now active!\n\nCorner: %1\nPlaying as: %2\n"
                                                "Moves to replay: %3\n\nClick on the board to replay the joseki "
                                                "sequence.\nYou have %4 attempts per move.")
                                     .arg(corner, player)
                                     .arg(replay_target_sequence.size())
                                     .arg(attempts));
}

// Writes the current mode above the board. In replay mode it also tells an empty sequence with an
// open tree from one where the tree is not open. _refresh_board calls it, so a change of mode
// shows up with the next refresh.
void JosekiMode::update_mode_line() {
    if (!mode_line) return;
    const QString heading = study::tr(QStringLiteral("study_mode")) + QStringLiteral(": ");
    if (!replaying()) {
        mode_line->setText(heading +
                           study::tr(guessing() ? QStringLiteral("guess_next") : QStringLiteral("view_game")));
        return;
    }
    QString detail;
    if (replay_target_sequence.isEmpty()) {
        detail = db ? QStringLiteral("no sequence to replay yet; choose it again in the menu")
                    : QStringLiteral("no sequence: the joseki tree is not open");
    } else {
        detail = QStringLiteral("%1 moves to replay, corner %2, playing as %3")
                     .arg(replay_target_sequence.size())
                     .arg(replay_selected_corner ? symmetry_corner_name(*replay_selected_corner)
                                                 : QStringLiteral("Random"),
                          replay_play_as_color.value_or(QStringLiteral("Both")));
    }
    mode_line->setText(heading + study::tr(QStringLiteral("practice")) + QStringLiteral(" (") + detail +
                       QStringLiteral(")"));
}

// Ends the replay but leaves the moves on the board. The hint marks are removed by tag here
// because the exact hint has no timer of its own and would otherwise wait for a correct click.
void JosekiMode::_disable_replay_mode() {
    set_setting(QStringLiteral("replay_mode"), false);
    _save_settings();
    replay_target_sequence.clear();
    replay_current_step = 0;
    replay_attempts = 0;
    for (const char *tag : {"replay_hint", "exact_hint", "wrong_replay_click"})
        board_canvas->delete_items(QString::fromLatin1(tag));
    _refresh_board();
}

void JosekiMode::_show_loading_message() {
    if (loading_window) loading_window->close();
    auto *dialog = new QDialog(window());
    // The dialog deletes itself when closed, so no code here has to delete it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Loading..."));
    dialog->resize(300, 100);
    dialog->setModal(true);
    auto *layout = new QVBoxLayout(dialog);
    auto *label = new QLabel(QStringLiteral("Loading joseki tree..."), dialog);
    label->setFont(QFont(QStringLiteral("Arial"), 10));
    layout->addWidget(label);
    auto *bar = new QProgressBar(dialog);
    bar->setRange(0, 0); // indeterminate: the bar moves by itself
    bar->setFixedWidth(250);
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    loading_window = dialog;
    // show returns at once, unlike exec, so the selection of the sequence goes on while the dialog
    // is up.
    dialog->show();
    // The dialog may already be closed and deleted when the half second is over. The QPointer is
    // then null and the callback does nothing.
    toolkit::scheduler().after(this, 500, [dialog = QPointer<QDialog>(dialog)] {
        if (dialog) dialog->close();
    });
}

// Chooses the sequence from the lines played in this session, or walks the tree at random when
// there are none. record_viewed stores a line after each move from the second on, so beginnings of
// longer lines are candidates too: a line of four moves adds sequences of 2, 3 and 4 moves.
void JosekiMode::_select_replay_variation() {
    if (session_history.empty()) {
        _select_random_sequence();
        return;
    }
    // Copied into a list because pick needs access by index.
    const QList<MoveList> candidates(session_history.begin(), session_history.end());
    replay_target_sequence = pick(candidates, random_engine);
    const QString corner = text(QStringLiteral("replay_corner"));
    // Symmetry 0 also stands for a corner setting that matches none of the names below.
    int symmetry = 0;
    if (corner == QLatin1String("random")) symmetry = random_index(random_engine, 0, 7);
    else if (corner == QLatin1String("top-right")) symmetry = 1;
    else if (corner == QLatin1String("bottom-left")) symmetry = 2;
    else if (corner == QLatin1String("bottom-right")) symmetry = 3;
    common_replay_start(symmetry);
}

// Builds a sequence by stepping down the tree from the root with a random child each time. It
// passes positions explicitly and so does not use the walker's current position. The wanted length
// is 5 to 10, but a branch that ends earlier gives a shorter sequence: with 7 wanted and a leaf
// after the fourth move, 4 remain.
void JosekiMode::_select_random_sequence() {
    if (!db) {
        logger().warning(QStringLiteral("Joseki database not initialized"));
        return;
    }
    const int length = random_index(random_engine, 5, 10);
    MoveList sequence;
    std::optional<qint64> position;
    for (int i = 0; i < length; ++i) {
        const auto next = db->get_next_moves(position);
        if (next.isEmpty()) break;
        const auto &[color, x, y] = pick(next, random_engine);
        // Colours are set by the step number, black first, and not taken from the tree entry.
        sequence.append({i % 2 == 0 ? QStringLiteral("B") : QStringLiteral("W"), x, y});
        position = db->find_move_at_position(position, x, y);
        // An empty position means the root to get_next_moves. Going on without this break would
        // attach first moves of the tree to the end of the line.
        if (!position) break;
    }
    replay_target_sequence = sequence;
    common_replay_start(random_index(random_engine, 0, 7));
}

// Sets up the replay state for the sequence chosen by the caller: corner, the player's colour,
// counters and an empty board.
void JosekiMode::common_replay_start(int symmetry) {
    replay_selected_corner = symmetry;
    const QString player = text(QStringLiteral("replay_play_as"));
    if (player == QLatin1String("random")) {
        const int choice = random_index(random_engine, 0, 2);
        replay_play_as_color = choice == 0   ? std::optional<QString>(QStringLiteral("B"))
                               : choice == 1 ? std::optional<QString>(QStringLiteral("W"))
                                             : std::nullopt;
    } else if (player == QLatin1String("black")) {
        replay_play_as_color = QStringLiteral("B");
    } else if (player == QLatin1String("white")) {
        replay_play_as_color = QStringLiteral("W");
    } else {
        replay_play_as_color.reset();
    }
    // The counters are reset before _go_to_start because the board refresh inside it may already
    // draw the hint for the current step.
    replay_current_step = 0;
    replay_attempts = 0;
    _go_to_start();
    // _go_to_start sets the symmetry back to 0, so the chosen one is set after it and the board is
    // drawn once more.
    current_symmetry = symmetry;
    _refresh_board();
    logger().info(QStringLiteral("Selected replay variation with %1 moves").arg(replay_target_sequence.size()));
}

// Draws a grey circle around the region of the next move. The old circle is removed first, so at
// most one is visible, and none remains after the last step. The radius is 1.5 cells, 40.5 for a
// cell of 27, which covers the neighbouring points as well.
void JosekiMode::_show_replay_hint() {
    board_canvas->delete_items(QStringLiteral("replay_hint"));
    if (replay_current_step >= replay_target_sequence.size()) return;
    const auto &[color, x, y] = replay_target_sequence[replay_current_step];
    const QPoint shown = apply_symmetry(x, y, replay_selected_corner.value_or(0));
    const auto centre = board_renderer->get_canvas_coordinates(shown.x(), shown.y());
    if (!centre) return;
    const double r = cell() * 1.5;
    toolkit::ItemStyle style;
    style.outline = QColor(QStringLiteral("#808080"));
    style.width = 2;
    style.tags = {QStringLiteral("replay_hint")};
    board_canvas->create_oval(centre->x() - r, centre->y() - r, centre->x() + r, centre->y() + r, style);
}

// Compares a click with the next entry of the sequence. A click after the last entry starts a new
// replay, a click off the board costs no attempt, and a miss counts toward the exact hint.
void JosekiMode::_handle_replay_click(double canvas_x, double canvas_y) {
    if (!board_renderer || replay_target_sequence.isEmpty()) return;
    if (replay_current_step >= replay_target_sequence.size()) {
        _enable_replay_mode();
        return;
    }
    const auto point = board_renderer->get_board_coordinates(canvas_x, canvas_y);
    if (!point || point->x() < 1 || point->x() > 19 || point->y() < 1 || point->y() > 19) return;
    // The entry is copied, so it stays valid while _play_move changes the state of the mode.
    const JosekiEntry target = replay_target_sequence[replay_current_step];
    const auto &[color, x, y] = target;
    const QPoint shown = apply_symmetry(x, y, replay_selected_corner.value_or(0));
    if (*point == shown) {
        // Navigation such as _prev_move sets the symmetry back to 0. Setting it again here makes
        // _play_move put the stone on the point that was clicked.
        current_symmetry = replay_selected_corner.value_or(0);
        _play_move(color, x, y);
        ++replay_current_step;
        replay_attempts = 0;
        // The refresh inside _play_move still saw the old step and may have drawn its circle
        // again, so the circle is removed after the step has moved on.
        board_canvas->delete_items(QStringLiteral("replay_hint"));
        board_canvas->delete_items(QStringLiteral("exact_hint"));
        _auto_play_replay_opponent();
        return;
    }
    ++replay_attempts;
    if (flag(QStringLiteral("replay_show_wrong_click"))) _show_replay_wrong_click(point->x(), point->y());
    // The count already includes this miss: with a limit of 3, the third wrong click brings up the
    // exact point. Further misses keep it there until the move is found.
    if (replay_attempts >= setting_number(joseki_settings, QStringLiteral("replay_max_attempts"), 3))
        _show_exact_position_hint(shown.x(), shown.y());
}

// Schedules the next entry when it belongs to the side the player does not play. Without a chosen
// colour the player makes all moves and nothing is scheduled.
void JosekiMode::_auto_play_replay_opponent() {
    if (replay_current_step >= replay_target_sequence.size() || !replay_play_as_color) return;
    const JosekiEntry entry = replay_target_sequence[replay_current_step];
    if (std::get<0>(entry) == *replay_play_as_color) return;
    const int serial = position_serial;
    const int step = replay_current_step;
    toolkit::scheduler().after(this, 500, [this, entry, serial, step] {
        // The player may have played this entry meanwhile, or navigated away.
        if (serial != position_serial || step != replay_current_step) return;
        _replay_auto_play_move(entry);
    });
}

// Same bookkeeping as a correct click: symmetry first, then the move, then the step and the
// attempts, so that the next click is compared with the following entry.
void JosekiMode::_replay_auto_play_move(const JosekiEntry &entry) {
    const auto &[color, x, y] = entry;
    current_symmetry = replay_selected_corner.value_or(0);
    _play_move(color, x, y);
    ++replay_current_step;
    replay_attempts = 0;
}

// Takes displayed coordinates, as the click gave them, and needs no symmetry.
void JosekiMode::_show_replay_wrong_click(int x, int y) {
    const auto centre = board_renderer->get_canvas_coordinates(x, y);
    if (!centre) return;
    const double r = cell() * 0.3;
    toolkit::ItemStyle style;
    style.outline = QColor(Qt::red);
    style.width = 3;
    style.tags = {QStringLiteral("wrong_replay_click")};
    board_canvas->create_oval(centre->x() - r, centre->y() - r, centre->x() + r, centre->y() + r, style);
    toolkit::scheduler().after(this, 1000,
                               [this] { board_canvas->delete_items(QStringLiteral("wrong_replay_click")); });
}

// Circles the wanted point, given in displayed coordinates. Removing the former circle first keeps
// repeated misses from stacking circles on one another.
void JosekiMode::_show_exact_position_hint(int x, int y) {
    const auto centre = board_renderer->get_canvas_coordinates(x, y);
    if (!centre) return;
    board_canvas->delete_items(QStringLiteral("exact_hint"));
    const double r = cell() * 0.4;
    toolkit::ItemStyle style;
    style.outline = QColor(QStringLiteral("#00FF00"));
    style.width = 2;
    style.tags = {QStringLiteral("exact_hint")};
    board_canvas->create_oval(centre->x() - r, centre->y() - r, centre->x() + r, centre->y() + r, style);
}

} // namespace eklo::study
