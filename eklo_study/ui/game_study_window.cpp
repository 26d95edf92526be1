/*
 * Runs one study session from loading the game to its stored summary. Construction fits the boards
 * to the screen, builds the widgets, loads the game and only then opens the session and starts the
 * clock; each step relies on what the earlier ones have set. While the user studies, the board
 * widget calls back for a completed move, and the window adds it to its counters, stores it under
 * session_id and refreshes the labels. A one-second timer redraws the clock from the start time
 * and the pause total that the pause button keeps. Finishing writes the counters to the session,
 * shows its summary and closes the window.
 */
#include "eklo_study/ui/game_study_window.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/screen_fit.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/ui/game_study_window_texts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace eklo::study {

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger(QStringLiteral("eklo.study.ui.game_study_window"));
    return logger;
}

// Checks that the keys are present, not that they hold text: an empty result, event or date passes
// and is left out of the caption. It is called from the constructor's initialiser list, so a
// missing key throws before any widget exists.
const QVariantMap &checked_game_info(const QVariantMap &info) {
    for (const char *key : {"black", "white", "result", "event", "date"})
        if (!info.contains(QLatin1String(key))) throw core::KeyError(QString::fromLatin1(key));
    return info;
}

// The window's width beyond its two boards, and its height beyond the taller one (their titles,
// the feedback and the session row).
constexpr int BESIDE_BOARDS = 50;
constexpr int AROUND_BOARDS = 150;
// What a window manager's frame takes of the screen's height (its title bar), known only once the
// window is shown.
constexpr int FRAME_ALLOWANCE = 40;

// The boards as large as asked, or smaller in proportion where the screen cannot hold the window
// around them: the content is laid out for the window it is in, its second board and its buttons
// included.
void fit_boards_to_screen(GameStudyWindowOptions &options, QSize room) {
    if (room.isEmpty()) return;
    // Example: boards of 1000 and 600 in a room of 1850 by 940 give 1800 / 1600 = 1.125 across and
    // 750 / 1000 = 0.75 down. The smaller factor wins, so the boards become 750 and 450 and the
    // window 1250 by 900, which leaves 40 for the frame.
    const double across = double(room.width() - BESIDE_BOARDS) / (options.board1_size + options.board2_size);
    const double down = double(room.height() - FRAME_ALLOWANCE - AROUND_BOARDS) /
                        std::max(options.board1_size, options.board2_size);
    const double scale = std::min({1.0, across, down});
    // Boards are never enlarged. A room no larger than the allowances gives a scale of zero or
    // less, and the sizes then stay as asked instead of becoming zero or negative.
    if (scale >= 1.0 || scale <= 0) return;
    options.board1_size = int(std::floor(options.board1_size * scale));
    options.board2_size = int(std::floor(options.board2_size * scale));
}

} // namespace

GameStudyWindow::GameStudyWindow(QWidget *parent, qint64 game_id_, QString sgf_content_, QVariantMap game_info_,
                                 StudyDatabase &study_db_, GameStudyWindowOptions options_, StudyClock clock_)
    : toolkit::TopWindow(parent), game_id(game_id_), sgf_content(std::move(sgf_content_)),
      game_info(checked_game_info(game_info_)), study_db(study_db_), options(std::move(options_)),
      clock(clock_ ? std::move(clock_) : wall_clock()) {
    // Both names go into one arg call, which replaces the markers in a single pass, so a player
    // name that itself contains "%2" is not filled in.
    setWindowTitle(QStringLiteral("Study Game: %1 vs %2")
                       .arg(game_info.value(QStringLiteral("black")).toString(),
                            game_info.value(QStringLiteral("white")).toString()));
    // Has to come before resize and _create_ui, since both read the board sizes from options.
    fit_boards_to_screen(options, toolkit::room_on_screen(this));
    resize(options.board1_size + options.board2_size + BESIDE_BOARDS,
           std::max(options.board1_size, options.board2_size) + AROUND_BOARDS);
    move(1, 1);
    _create_ui();
    try {
        study_widget->load_game(sgf_content, options);
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        log().error(QStringLiteral("Failed to load game in study window: %1").arg(message));
        QTextStream(stdout) << "[ERROR] Failed to load game: " << message << "\n";
        throw; // the window goes with its construction; no session was started
    }
    _start_session();
    _start_timer();
}

GameStudyWindow::~GameStudyWindow() = default;

void GameStudyWindow::_create_ui() {
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    // The widget gets the window's own clock, so the time per move and the session time are on the
    // same scale. Its callback points back to this window, of which the widget is a descendant.
    study_widget = new GameStudyBoardWidget(
        central, options.board1_size, options.board2_size,
        [this](double seconds, const GuessStatistics &stats) { _on_move_completed(seconds, stats); }, clock);
    layout->addWidget(study_widget, 1);

    auto *row = new QHBoxLayout();
    row->setSpacing(10);
    row->setContentsMargins(10, 0, 10, 10);
    game_label = new QLabel(single_game_caption(game_info), central);
    game_label->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 9));
    timer_label = new QLabel(QStringLiteral("Time: 00:00"), central);
    timer_label->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 10, true));
    attempt_stats_label = new QLabel(QStringLiteral("Attempts: 0 | Success: 0 | Accuracy: 0%"), central);
    attempt_stats_label->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 9));
    session_stats_label = new QLabel(QStringLiteral("Session: 0 moves, 0% completion"), central);
    session_stats_label->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 9));
    for (auto *label : {game_label, timer_label, attempt_stats_label, session_stats_label}) row->addWidget(label);
    row->addStretch(1);
    pause_button = new QPushButton(QStringLiteral("Pause"), central);
    finish_button = new QPushButton(QStringLiteral("Finish Session"), central);
    row->addWidget(pause_button);
    row->addWidget(finish_button);
    layout->addLayout(row);
    setCentralWidget(central);
    set_timer_colour(QStringLiteral("blue"));
    connect(pause_button, &QPushButton::clicked, this, [this] { _toggle_pause(); });
    connect(finish_button, &QPushButton::clicked, this, [this] { _finish_session(); });
}

void GameStudyWindow::_start_session() {
    session_id = study_db.start_session(game_id, 1, options.moves_per_diagram, options.hint_size, options.max_attempts);
    // Elapsed time counts from here, after the session has been stored and the game loaded, so
    // loading time is not part of it.
    session_start_time = clock();
}

void GameStudyWindow::_start_timer() {
    // Each tick schedules the next one, so a second start without this cancel would leave two
    // chains of ticks running side by side.
    if (timer_job) toolkit::scheduler().cancel(*timer_job);
    _update_timer();
}

// During a pause the seconds keep their last value while the ticks go on, so the clock moves again
// by itself after a resume. Example: started at 100 with 30 seconds of finished pauses, a clock
// reading of 190.5 gives floor(60.5) = 60, shown as 01:00.
void GameStudyWindow::_update_timer() {
    if (!is_paused)
        session_elapsed_seconds = static_cast<int>(std::floor(clock() - session_start_time - total_pause_duration));
    // The wall clock can be set back below the start time; the label then shows 00:00 instead of a
    // negative time.
    timer_label->setText(single_game_timer_text(std::max(0, session_elapsed_seconds)));
    timer_job = after(1000, [this] { _update_timer(); });
}

void GameStudyWindow::set_timer_colour(const QString &colour) {
    timer_label->setStyleSheet(QStringLiteral("color: %1").arg(colour));
}

void GameStudyWindow::_toggle_pause() {
    if (!is_paused) {
        is_paused = true;
        pause_start_time = clock();
        pause_button->setText(QStringLiteral("Resume"));
        study_widget->set_paused(true);
        set_timer_colour(QStringLiteral("red"));
        return;
    }
    is_paused = false;
    // A pause enters the total only when it ends. Until then _update_timer does not recompute the
    // seconds, so the shown time does not jump. Example: paused at 100 and resumed at 130 adds 30.
    if (pause_start_time) total_pause_duration += clock() - *pause_start_time;
    pause_start_time.reset();
    pause_button->setText(QStringLiteral("Pause"));
    study_widget->set_paused(false);
    set_timer_colour(QStringLiteral("blue"));
}

// Uses the attempts spent on this one move, handed over before the guesser resets them. Example
// with max_attempts 3: moves found in 1, 2 and 3 attempts make total_attempts 6 and
// successful_moves 3, an accuracy of 50%; all three count as guessed, one as a first-try success.
void GameStudyWindow::_on_move_completed(double time_spent, const GuessStatistics &stats) {
    if (!session_id) return;
    total_attempts += stats.current_attempts;
    ++successful_moves;
    attempt_stats_label->setText(single_game_attempt_text(total_attempts, successful_moves));
    ++moves_attempted;
    if (stats.current_attempts <= options.max_attempts) ++moves_guessed;
    if (stats.current_attempts == 1) ++first_try_success;
    // moves_attempted was raised just above, so the stored attempts are numbered from 1.
    study_db.record_guess_attempt(*session_id, moves_attempted, stats.current_attempts, true, false, options.hint_size,
                                  time_spent);
    // These minutes run from the session start with pauses included, unlike the timer label, which
    // subtracts them.
    session_stats_label->setText(
        single_game_session_text(moves_attempted, study_widget->total_moves, clock() - session_start_time));
}

void GameStudyWindow::_finish_session() {
    if (!session_id) {
        destroy_window();
        return;
    }
    try {
        // The counters are written before the row is read back, so the summary shows the final
        // figures. If no row comes back, no summary appears; if a call throws, the error is logged
        // and shown. The window closes in each of these cases.
        study_db.complete_session(*session_id, study_widget->total_moves, moves_attempted, moves_guessed,
                                  first_try_success);
        if (const auto row = study_db.get_session_stats(*session_id))
            toolkit::dialogs().show_info(this, QStringLiteral("Session Complete"), single_game_summary_text(*row));
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Failed to finish session: %1").arg(QString::fromUtf8(e.what())));
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Failed to finish session: %1").arg(QString::fromUtf8(e.what())));
    }
    destroy_window();
}

// Needs an existing QApplication, because it creates widgets and runs the event loop. The root is
// never shown, so the loop is ended explicitly when the study window is destroyed.
int game_study_window_main() {
    QWidget root; // the hidden root window
    StudyDatabase study_db;
    const QVariantMap info{{"black", "Black Player"},
                           {"white", "White Player"},
                           {"result", "B+R"},
                           {"event", "Test Game"},
                           {"date", "2024-01-01"}};
    auto *window = new GameStudyWindow(&root, 1, QStringLiteral("(;GM[1]FF[4]SZ[19])"), info, study_db);
    QObject::connect(window, &QObject::destroyed, qApp, &QApplication::quit);
    window->show();
    return QApplication::exec();
}

} // namespace eklo::study
