// The study windows' speed goals: drawing both boards for a 300-move game, filtering and sorting
// a 700-game list, the start of a run (controller, boards, diagram window, session row), view
// mode's steps, a folder import of 10,000 games and the help window.
#include "eklo_core/event_guard.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_games_db/data/games_database.h"
#include "eklo_study/auth/auth_manager.h"
#include "eklo_study/ui/bench/bench_games.h"
#include "eklo_study/ui/board1_manager.h"
#include "eklo_study/ui/board2_manager.h"
#include "eklo_study/ui/games_list.h"
#include "eklo_study/ui/sgf_import.h"
#include "eklo_study/ui/study_games_window.h"
#include "eklo_study/ui/tests/study_games_window_test_peer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace eklo::study;

using bench::game_of_300;

void BM_Board1Render300Moves(benchmark::State &state) {
    eklo::toolkit::TagCanvas canvas;
    canvas.setFixedSize(900, 900);
    GameStudyController controller;
    controller.load_game(game_of_300());
    controller.restore_to_move(150);
    // No study database is passed, so each render uses the default display options and reads no
    // settings. The manager is declared after the canvas and the controller because it refers to
    // both and unbinds from the canvas when destroyed.
    Board1Manager board(canvas, 900);
    board.set_controller(&controller);
    for (auto _ : state) {
        // Measures filling the grid and creating the canvas items; what the canvas does later in
        // the event loop falls into the pause.
        board.render_diagram();
        state.PauseTiming();
        QApplication::processEvents(); // the event loop's turn between two moves
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Board1Render300Moves)->Unit(benchmark::kMillisecond);

void BM_Board2Render300Moves(benchmark::State &state) {
    eklo::toolkit::TagCanvas canvas;
    canvas.setFixedSize(600, 600);
    GameStudyController controller;
    controller.load_game(game_of_300());
    // render_board replays the played moves from an empty board on each call, so standing at move
    // 300 gives the longest replay this game offers.
    controller.restore_to_move(300);
    Board2Manager board(canvas, 600);
    board.set_controller(&controller);
    for (auto _ : state) {
        board.render_board();
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Board2Render300Moves)->Unit(benchmark::kMillisecond);

void BM_FilterAndSort700Games(benchmark::State &state) {
    QList<eklo::games::LocalGame> games;
    // The fixed seed gives the same list in each run with the same standard library, which keeps
    // timings comparable.
    std::mt19937 rng(700);
    // 700 games share 100 possible values per field, so the sort meets many equal names.
    std::uniform_int_distribution<int> name(0, 99);
    for (int i = 700; i > 0; --i) {
        eklo::games::LocalGame game;
        game.game_id = i;
        game.black_player = QStringLiteral("Player %1").arg(name(rng));
        game.white_player = QStringLiteral("Player %1").arg(name(rng));
        game.event = QStringLiteral("Cup %1").arg(name(rng));
        // Two digits padded with zero keep the date well formed: 7 becomes 2007-01-01 and 42
        // becomes 2042-01-01.
        game.game_date = QStringLiteral("20%1-01-01").arg(name(rng), 2, 10, QLatin1Char('0'));
        game.num_plays = name(rng) * 3;
        games.append(game);
    }
    const QStringList keys = {"p", "pl", "pla", "play", "player 1", "player 12"};
    std::size_t i = 0;
    // Successive passes take the next of the six keys and wrap round, so the reported time is a
    // mean over broad searches such as "p" and narrow ones such as "player 12". DoNotOptimize
    // keeps the unused result from being optimised away.
    for (auto _ : state)
        benchmark::DoNotOptimize(filter_and_sort_games(games, keys[i++ % keys.size()], "black", false));
}
BENCHMARK(BM_FilterAndSort700Games)->Unit(benchmark::kMillisecond);

void BM_StartOfARun(benchmark::State &state) {
    QTemporaryDir dir;
    // Set before the auth manager and the window are constructed, so a home looked up from then on
    // is the temporary one.
    qputenv("EKLO_STUDY_HOME", dir.filePath(".eklo").toUtf8());
    const QString file = dir.filePath("games.db");
    qint64 id = 0;
    {
        // The inner scope closes this database object before the window is given the same file.
        eklo::games::GamesDatabase games(file);
        id = games.add_game(game_of_300());
    }
    AuthManager::Options options;
    options.auth_mode = "OFFLINE";
    AuthManager auth(options);
    // Declared after dir and auth, so the window is destroyed before the auth manager it points to
    // and before its files are removed.
    StudyGamesMainWindow window(nullptr, &auth, {file, 1u});
    for (auto _ : state) {
        // Selecting the game and setting the mode are repeated in each pass and belong to the
        // timed start.
        StudyGamesMainWindowTestPeer(window).select_game_by_id(id);
        window.game_mode = "full_study";
        StudyGamesMainWindowTestPeer(window).start_study();
        state.PauseTiming();
        // Ends the run while the clock is stopped, so the next pass starts a new run instead of
        // meeting one still open.
        StudyGamesMainWindowTestPeer(window).finish_session(false);
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
// A fixed count of 20 spares the calibration calls, each of which would repeat the whole setup
// above.
BENCHMARK(BM_StartOfARun)->Unit(benchmark::kMillisecond)->Iterations(20);

// A view-mode step on a 300-move replay (range 0: board 2 steps forward and the move line is
// written; range 1: a click, also stored, counted and its progress saved, two commits).
void BM_ViewMode300Moves(benchmark::State &state) {
    QTemporaryDir dir;
    qputenv("EKLO_STUDY_HOME", dir.filePath(".eklo").toUtf8());
    const QString file = dir.filePath("games.db");
    qint64 id = 0;
    {
        eklo::games::GamesDatabase games(file);
        id = games.add_game(game_of_300());
    }
    AuthManager::Options options;
    options.auth_mode = "OFFLINE";
    AuthManager auth(options);
    StudyGamesMainWindow window(nullptr, &auth, {file, 1u});
    StudyGamesMainWindowTestPeer(window).select_game_by_id(id);
    StudyGamesMainWindowTestPeer(window).view_game();
    for (auto _ : state) {
        // Rewinds before the replay runs out. The last timed step goes from index 298 to 299, so
        // the lookup below stays within the 300 moves, and the rewind itself is not timed.
        if (window.board2_manager->navigation_move_index >= 299) {
            state.PauseTiming();
            StudyGamesMainWindowTestPeer(window).view_nav("start");
            state.ResumeTiming();
        }
        if (state.range(0) == 0) {
            StudyGamesMainWindowTestPeer(window).view_nav("forward");
        } else {
            // The index counts the moves already shown, so it is also the zero-based position of
            // the next one: with 5 moves on the board, played_moves[5] is the sixth move, the one
            // to click.
            const auto &move = window.game_controller->played_moves[window.board2_manager->navigation_move_index];
            StudyGamesMainWindowTestPeer(window).view_on_board_click(move.x, move.y);
        }
        // The events that follow a step are handled off the clock, so the figure covers the step's
        // direct work only.
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
// Registers two benchmarks, the forward step (0) and the board click (1), reported separately.
BENCHMARK(BM_ViewMode300Moves)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A folder of 10,000 SGF files imported into a games file on disk.
void BM_ImportFolderOf10000Games(benchmark::State &state) {
    QTemporaryDir dir;
    std::mt19937 rng(10000);
    std::uniform_int_distribution<int> letter(0, 18);
    // All files are written before the timed loop starts, so creating them is not part of the
    // import time.
    for (int i = 0; i < 10000; ++i) {
        // The running number in PB keeps the records distinct whatever moves are drawn.
        QString sgf = QStringLiteral("(;GM[1]SZ[19]PB[Black %1]PW[White]").arg(i);
        // Points are drawn independently, so one may come up twice in a game; the importer also
        // gets moves on points used earlier.
        for (int m = 0; m < 120; ++m)
            sgf += QStringLiteral(";%1[%2%3]")
                       .arg(m % 2 ? "W" : "B")
                       .arg(QChar(u'a' + letter(rng)))
                       .arg(QChar(u'a' + letter(rng)));
        QFile file(dir.filePath(QStringLiteral("games/%1.sgf").arg(i)));
        // Opening a file does not create its folder. The first pass makes it, and later calls find
        // it there and change nothing.
        QDir().mkpath(dir.filePath("games"));
        file.open(QIODevice::WriteOnly);
        file.write(sgf.append(QLatin1Char(')')).toUtf8());
    }
    int run = 0;
    for (auto _ : state) {
        // Each pass gets its own new file, games0.db, games1.db and so on, so no import meets
        // games added by an earlier one. Opening the database and listing the folder are part of
        // the measured time.
        eklo::games::GamesDatabase games(dir.filePath(QStringLiteral("games%1.db").arg(run++)));
        const auto result = import_sgf_files(games, sgf_files_in_folder(dir.filePath("games")));
        // A partial import would look fast, so anything but 10,000 added games marks the result as
        // an error.
        if (result.added != 10000) state.SkipWithError("not every game was added");
    }
}
// One iteration in seconds: the setup writes 10,000 files, and calibration calls would write them
// again.
BENCHMARK(BM_ImportFolderOf10000Games)->Unit(benchmark::kSecond)->Iterations(1);

void BM_HelpWindowOpen(benchmark::State &state) {
    QTemporaryDir dir;
    qputenv("EKLO_STUDY_HOME", dir.filePath(".eklo").toUtf8());
    AuthManager::Options options;
    options.auth_mode = "OFFLINE";
    AuthManager auth(options);
    StudyGamesMainWindow window(nullptr, &auth, {dir.filePath("games.db"), 1u});
    for (auto _ : state) {
        StudyGamesMainWindowTestPeer(window).show_help();
        // Unlike in the other benchmarks here, the events are handled on the clock, so the work
        // the new window posts to the event loop counts as part of opening it.
        QApplication::processEvents();
        state.PauseTiming();
        // The window is torn down off the clock, so the next show_help does not find the old one
        // still open.
        window.help_window->destroy_window();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_HelpWindowOpen)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Has to come before the application object, which reads the variable as it starts. With no
    // platform chosen the run needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    // Takes the benchmark options, such as a filter, out of argv before the run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
