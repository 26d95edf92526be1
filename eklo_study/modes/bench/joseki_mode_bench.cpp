// A click in the joseki mode to the redrawn labels, on a tree of 10^5 moves whose positions have
// 20 continuations each: the walker's step, the next layer's lookup and the board with its labels.
#include "eklo_book/db/transaction.h"
#include "eklo_core/event_guard.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_study/modes/joseki_test_window.h"
#include "eklo_study/modes/tests/joseki_mode_test_peer.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace eklo::study;

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<JosekiTestWindow> window;

    Fixture() {
        // Set before the window is built, so whatever the mode looks up through this variable lies
        // in the temporary directory. The directory is declared before the window and therefore
        // outlives it.
        qputenv("EKLO_STUDY_HOME", dir.filePath("home").toUtf8());
        {
            // This scope closes the tree before the window opens the same file. One transaction
            // spans all the inserts, so they are committed together instead of one by one.
            EkloJosekiTree tree(dir.filePath("tree.db"));
            eklo::book::Transaction transaction(*tree.conn);
            std::mt19937 rng(17);
            // The empty parent stands for the start of the tree, so the first 20 moves hang from
            // no node.
            std::vector<std::optional<qint64>> layer{std::nullopt};
            int made = 0;
            // Layers grow as 20, then 400, then 1,000 each, since at most 50 positions of a layer
            // get 20 children. After 420 moves the remaining 99,580 fill 99 whole layers and one
            // of 580, so the tree is 102 moves deep.
            while (made < 100000 && !layer.empty()) {
                std::vector<std::optional<qint64>> next;
                for (const auto &parent : layer) {
                    for (int i = 0; i < 20 && made < 100000; ++i, ++made)
                        next.push_back(tree.add_child(parent, 1 + int(rng() % 19), 1 + int(rng() % 19)));
                    if (made >= 100000) break;
                }
                // Only a few positions of each layer branch on, so the tree goes deep.
                next.resize(std::min<size_t>(next.size(), 50));
                layer = std::move(next);
            }
            transaction.commit();
        }
        JosekiModeOptions options;
        options.joseki_db_path = dir.filePath("tree.db");
        options.lessons_db_path = dir.filePath("lessons.db");
        window = std::make_unique<JosekiTestWindow>(options);
        window->show();
    }
};

// The fixture is static because the library may call this function several times while it settles
// the iteration count, and building the tree each time would dominate the run. It is made on the
// first call, when main has already created the application a widget needs.
void BM_ClickToRedrawnLabels(benchmark::State &state) {
    static Fixture fixture;
    JosekiMode &mode = *fixture.window->mode;
    for (auto _ : state) {
        const auto [color, x, y] = mode.available_next_moves.front();
        const auto centre = *mode.board_renderer->get_canvas_coordinates(x, y);
        JosekiModeTestPeer(mode).on_board_click(centre.x(), centre.y());
        // Handles the pending repaint inside the timed part; without it the figure would stop at
        // the click's own work.
        QApplication::processEvents();
        state.PauseTiming();
        // Stepping back, untimed, returns to the position before the click, so each iteration
        // starts from the same list of next moves.
        JosekiModeTestPeer(mode).prev_move();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ClickToRedrawnLabels)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Qt chooses its platform plugin while the application object is constructed, so this has to
    // come first for the benchmark to run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
