// The proxy client against the stand-in proxy: a plain command's round trip (answered by the
// proxy's script, and through the stand-in engine to GNU Go), an engine move at GNU Go's level 1,
// and an analysis of 10,000 info lines of ten candidates each.
#include "eklo_core/event_guard.h"
#include "eklo_problems/katago_proxy/katago_proxy_engine.h"
#include "eklo_problems/katago_proxy/testing/stand_in_proxy.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

using eklo::problems::katago::testing::StandInProxy;

void BM_ProxyRoundTripScripted(benchmark::State &state) {
    // The starred rule answers each "name" again, so GNU Go takes no part in the time measured.
    StandInProxy proxy(">* name\n={id} proxy\n\n");
    auto engine = proxy.engine();
    engine->start();
    // Each pass waits for the reply; connecting happens before the loop and is not measured.
    for (auto _ : state) benchmark::DoNotOptimize(engine->send_cmd("name"));
}
BENCHMARK(BM_ProxyRoundTripScripted)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ProxyRoundTripThroughGnuGo(benchmark::State &state) {
    StandInProxy proxy;
    auto engine = proxy.engine();
    engine->start();
    for (auto _ : state) benchmark::DoNotOptimize(engine->send_cmd("name"));
}
BENCHMARK(BM_ProxyRoundTripThroughGnuGo)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ProxyGenmoveLevelOne(benchmark::State &state) {
    StandInProxy proxy;
    auto engine = proxy.engine();
    engine->start();
    // Has to follow start, since a change of size without a connection throws.
    engine->configure_board(9, 9);
    for (auto _ : state) {
        // Clearing the board and placing the stone are kept out of the time. They give each
        // genmove the same position, a black stone at E5, instead of a game that grows longer.
        state.PauseTiming();
        engine->new_game();
        engine->play("B", 5, 5);
        state.ResumeTiming();
        benchmark::DoNotOptimize(engine->genmove("W"));
    }
}
BENCHMARK(BM_ProxyGenmoveLevelOne)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

QString analysis_script(int lines) {
    QString script = ">* kata-analyze\n=\n";
    const char *columns = "ABCDEFGHJK";
    for (int line = 1; line <= lines; ++line) {
        // Only the last line carries 1000 visits, the others at most 899, so a target of 1000
        // cannot be met before the end. Candidate i gets visits / (i + 1): 1000, 500, 333 and so
        // on down to 100.
        const int visits = line == lines ? 1000 : line % 900;
        for (int i = 0; i < 10; ++i)
            script += QString("info move %1%2 visits %3 utility 0.1 winrate 0.%4 scoreMean 1.5 order %5 pv %1%2 C3 D4 ")
                          .arg(QChar(columns[i]))
                          .arg(19 - i)
                          .arg(visits / (i + 1))
                          .arg(60 - i)
                          .arg(i);
        script += '\n';
    }
    return script;
}

// The whole call, the draining after "stop" (until the stop's reply is in) included.
void BM_ProxyAnalyzeDetailedTenThousandLines(benchmark::State &state) {
    StandInProxy proxy({}, analysis_script(10000));
    auto engine = proxy.engine();
    engine->start();
    for (auto _ : state) {
        // No cap was set before, so none is remembered afterwards and each call sends
        // kata-set-param anew; that round trip is part of the time.
        const auto records = engine->analyze_detailed("B", 1000, 10, 30.0);
        // Guards the figure: a reading cut off by the 30 seconds would lack the 1000 visits of the
        // last line.
        if (records.size() != 10 || records[0].visits != 1000)
            state.SkipWithError("the analysis did not read to the end");
    }
}
BENCHMARK(BM_ProxyAnalyzeDetailedTenThousandLines)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    // Takes the benchmark options it knows out of argc and argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
