// The client against the stand-in engine: one command's round trip, and an analysis that reads
// 10,000 scripted info lines of ten candidates each.
#include "eklo_core/event_guard.h"
#include "eklo_problems/katago_gtp/katago_engine.h"
#include "eklo_problems/katago_gtp/testing/stand_in_folder.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

using eklo::problems::katago::testing::StandInFolder;

// "name" goes through the stand-in to GNU Go and back.
void BM_SendCmdRoundTrip(benchmark::State &state) {
    StandInFolder folder;
    auto engine = folder.engine();
    engine->start();
    for (auto _ : state) benchmark::DoNotOptimize(engine->send_cmd("name"));
}
BENCHMARK(BM_SendCmdRoundTrip)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

QString analysis_script(int lines) {
    QString script = ">* kata-analyze\n=\n";
    const char *columns = "ABCDEFGHJK";
    for (int line = 1; line <= lines; ++line) {
        // The last line brings the best move to the visit target, so the reading ends with it.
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

void BM_AnalyzeDetailedTenThousandLines(benchmark::State &state) {
    StandInFolder folder(analysis_script(10000), false);
    auto engine = folder.engine();
    engine->start();
    for (auto _ : state) {
        const auto records = engine->analyze_detailed("B", 1000, 10, 30.0);
        if (records.size() != 10 || records[0].visits != 1000)
            state.SkipWithError("the analysis did not read to the end");
    }
}
BENCHMARK(BM_AnalyzeDetailedTenThousandLines)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
