// The lessons mode: one guess-stage click (judged, placed, the reply auto-played, the board
// redrawn), and the transform of a 40-move variation into a repetition's corner and orientation.
#include "eklo_core/event_guard.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_study/modes/lesson_transform.h"
#include "eklo_study/modes/lessons_mode.h"
#include "eklo_study/modes/tests/lessons_mode_test_peer.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace eklo::study;

// Black fills columns 1 to 8 and White columns 11 to 18, and every 16 moves the pair drops three
// rows, to 1, 4 and 7. Move i = 0 is B at (1, 1), i = 1 is W at (11, 1), i = 16 is B at (1, 4) and
// i = 39 is W at (14, 7). The ten columns between the colours keep either side from surrounding a
// stone.
QList<VariationMove> long_variation() {
    QList<VariationMove> moves;
    // 40 distinct points, alternating colours, none captured.
    for (int i = 0; i < 40; ++i)
        moves.append({i % 2 ? "W" : "B", 1 + (i % 2) * 10 + (i / 2) % 8, 1 + i / 16 + (i / 2 / 8) * 2});
    return moves;
}

void BM_TransformVariation40(benchmark::State &state) {
    // Converted once before the loop, so that only the transform is timed.
    QList<LessonMove> moves;
    for (const auto &m : long_variation()) moves.append(m);
    int s = 0;
    for (auto _ : state) {
        // Changing the arguments spreads the figure over several cases. As 4 divides 8, the pairs
        // repeat after eight iterations: s = 5 gives (5, 1), and so does s = 13.
        benchmark::DoNotOptimize(transform_variation(moves, s % 8, s % 4));
        ++s;
    }
}
BENCHMARK(BM_TransformVariation40)->Unit(benchmark::kMicrosecond);

void BM_GuessStageClick(benchmark::State &state) {
    QTemporaryDir dir;
    {
        // The scope closes this connection before the mode opens the same file and loads the
        // lesson from it.
        LessonsDatabase db(dir.filePath("lessons.db"));
        LessonData d;
        d.title = "Bench";
        d.difficulty = "5-1 kyu";
        d.category = "Other";
        d.creator = "Admin";
        LessonVariation v;
        v.moves = long_variation();
        d.variations = {v};
        db.create_lesson(d);
    }
    eklo::toolkit::VirtualScheduler clock;
    QWidget host;
    auto *mode = new LessonsMode(&host, {}, nullptr, dir.filePath("lessons.db"));
    host.show();
    LessonsModeTestPeer(*mode).start_lesson(mode->all_lessons.front().id);
    LessonsModeTestPeer(*mode).next_stage();
    LessonsModeTestPeer(*mode).next_stage(); // the Black stage: each click is judged and White's reply auto-played
    for (auto _ : state) {
        // Once guess mode has ended there is no next move to click, so a new repetition is started
        // with the timer stopped. Setting the counter back to 0 keeps repetitions from adding up
        // over a long run.
        if (!mode->guess_mode_active) {
            state.PauseTiming();
            mode->L1_counter = 0;
            LessonsModeTestPeer(*mode).start_repetition();
            state.ResumeTiming();
        }
        const auto expected = mode->expected_moves();
        // The number of moves already on the board is the index of the next one due. The list is
        // held in a named copy because the binding refers into it.
        const auto &[colour, x, y] = expected[mode->current_moves.size()];
        // Turns a board point into canvas pixels, with a margin of 30 and a spacing of 26: (11, 4)
        // becomes (290, 108). The numbers have to agree with the mode's own layout, or the click
        // is judged as another point.
        LessonsModeTestPeer(*mode).on_canvas_click(30 + (x - 1) * 26.0, 30 + (y - 1) * 26.0);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_GuessStageClick)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
