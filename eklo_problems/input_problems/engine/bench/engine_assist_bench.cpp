// The editor's engine work against the stand-in engine over GNU Go (level 1): the position sync of
// 200 stones, and an engine move with the default settings on a 22-stone corner problem, from the
// request to the new node; auto-play of 3 variants of 10 moves on that problem. The window's
// engine move and auto-play on their worker are measured by the longest pause of a 10 ms timer on the main thread
// while the move runs ("longest_tick_gap_ms"); the blocking move pauses it for its whole length.
#include "eklo_core/event_guard.h"
#include "eklo_core/logging.h"
#include "eklo_problems/input_problems/engine/auto_play.h"
#include "eklo_problems/input_problems/engine/engine_assist.h"
#include "eklo_problems/input_problems/engine/engine_settings.h"
#include "eklo_problems/input_problems/engine/problem_editor_engine_host.h"
#include "eklo_problems/katago_gtp/katago_engine.h"
#include "eklo_problems/katago_gtp/testing/stand_in_folder.h"
#include "eklo_shared/go/sgf_codec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace eklo::problems::input;
using eklo::problems::katago::testing::StandInFolder;

const char CORNER_PROBLEM[] = "(;SZ[19]AW[ab][bb][cb][db][eb][fb][ba][da][ea]"
                              "AB[ac][bc][cc][dc][ec][fc][gc][gb][ga][hc][hb][dd])";

// Black lines on columns 1, 5, ..., white on 3, 7, ..., and ten more black stones on column 2:
// 200 stones, every chain with liberties.
QString two_hundred_stones() {
    QString black, white;
    for (int x = 1; x <= 19; x += 2)
        for (int y = 1; y <= 19; ++y) (x % 4 == 1 ? black : white) += '[' + eklo::go::sgf::point_text({x, y}) + ']';
    for (int y = 1; y <= 10; ++y) black += '[' + eklo::go::sgf::point_text({2, y}) + ']';
    return "(;SZ[19]AB" + black + "AW" + white + ")";
}

struct Session {
    StandInFolder folder;
    ProblemEditor editor{QVariantMap{{"ask_variant_name_on_new", false}}};
    ProblemEditorEngineHost host{editor};
    QVariantMap engine_settings = build_engine_settings({});
    EngineAssist assist{engine_settings, host, [this](const QVariantMap &) {
                            return std::make_unique<eklo::problems::katago::KataGoEngine>(
                                eklo::problems::katago::testing::STAND_IN_ENGINE, "gtp.cfg", false, folder.path());
                        }};
    explicit Session(const QString &sgf) {
        editor.import_sgf_full(sgf);
        assist.ensure_engine_started();
    }
};

void BM_SyncTwoHundredStones(benchmark::State &state) {
    Session session(two_hundred_stones());
    for (auto _ : state)
        if (!session.assist.sync_engine_position()) state.SkipWithError("the sync failed");
}
BENCHMARK(BM_SyncTwoHundredStones)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_EngineMoveOnACornerProblem(benchmark::State &state) {
    Session session(CORNER_PROBLEM);
    for (auto _ : state) {
        session.editor.goto_start();
        session.assist.editor_engine_move();
        if (!session.editor.status_message.startsWith("Engine played at")) state.SkipWithError("no engine move");
    }
}
BENCHMARK(BM_EngineMoveOnACornerProblem)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The main thread's 10 ms timer: the longest time between two of its turns (or the last turn and
// `stop`).
class TickWatch {
public:
    TickWatch() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { lap(); });
        since_.start();
        timer_.start();
    }
    double stop() {
        lap();
        timer_.stop();
        return longest_ms_;
    }

private:
    void lap() {
        longest_ms_ = std::max(longest_ms_, static_cast<double>(since_.nsecsElapsed()) / 1e6);
        since_.restart();
    }
    QTimer timer_;
    QElapsedTimer since_;
    double longest_ms_ = 0;
};

void BM_WorkerMoveWhileTheWindowTicks(benchmark::State &state) {
    Session session(CORNER_PROBLEM);
    double longest = 0;
    for (auto _ : state) {
        session.editor.goto_start();
        TickWatch watch;
        QEventLoop loop;
        bool ended = false;
        session.assist.start_engine_move([&] {
            ended = true;
            loop.quit();
        });
        if (!ended) loop.exec();
        longest = std::max(longest, watch.stop());
        if (!session.editor.status_message.startsWith("Engine played at")) state.SkipWithError("no engine move");
    }
    state.counters["longest_tick_gap_ms"] = longest;
}
BENCHMARK(BM_WorkerMoveWhileTheWindowTicks)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_BlockingMoveWhileTheWindowTicks(benchmark::State &state) {
    Session session(CORNER_PROBLEM);
    double longest = 0;
    for (auto _ : state) {
        session.editor.goto_start();
        TickWatch watch;
        session.assist.editor_engine_move();
        QCoreApplication::processEvents();
        longest = std::max(longest, watch.stop());
        if (!session.editor.status_message.startsWith("Engine played at")) state.SkipWithError("no engine move");
    }
    state.counters["longest_tick_gap_ms"] = longest;
}
BENCHMARK(BM_BlockingMoveWhileTheWindowTicks)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Auto-play on its worker, with the main thread's timer as the window's ("longest_tick_gap_ms").
void BM_AutoPlayThreeVariantsOfTenMoves(benchmark::State &state) {
    Session session(CORNER_PROBLEM);
    int made = 0;
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        session.editor.import_sgf_full(CORNER_PROBLEM);
        auto running = std::make_shared<std::atomic<bool>>(true);
        state.ResumeTiming();
        TickWatch watch;
        QEventLoop loop;
        bool ended = false;
        start_auto_play(session.editor, session.assist, session.host, {.number = 3, .depth = 10}, running, {},
                        [&](int n) {
                            made = n;
                            ended = true;
                            loop.quit();
                        });
        if (!ended && session.assist.engine_busy()) loop.exec();
        longest = std::max(longest, watch.stop());
    }
    state.counters["variants"] = made;
    state.counters["longest_tick_gap_ms"] = longest;
}
BENCHMARK(BM_AutoPlayThreeVariantsOfTenMoves)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    eklo::core::configure_logging({eklo::core::LogLevel::Warning, {}, true});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
