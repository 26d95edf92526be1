// batch_convert_dgr_trees over 5,000 families of four files (a base and three variants).
#include "eklo_book/generator/pipeline/dgr_converter.h"
#include "eklo_core/event_guard.h"

#include "eklo_core/logging.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using eklo::problems::dgr::testing::DgrBuilder;
using eklo::problems::dgr::testing::write_bytes;

namespace {

// Builds its 20,000 input files before the timed loop, so only the conversion is measured. Family
// 1 consists of 1.dgr, 1a.dgr, 1b.dgr and 1-1.dgr, which covers both letter and dash-number
// suffixes.
void BM_BatchConvert(benchmark::State &state) {
    constexpr int FAMILIES = 5000;
    QTemporaryDir in;
    QTemporaryDir out;
    const QByteArray base = DgrBuilder(19, 19).stone("cc", 'B').stone("dd", 'W').stone("pd", 'B').bytes();
    const QByteArray a = DgrBuilder(19, 19).stone("qf", 'B', 1).stone("qe", 'W', 2).character("rr", u'\u0456').bytes();
    const QByteArray b = DgrBuilder(19, 19).stone("pf", 'B', 1).bytes();
    const QByteArray c = DgrBuilder(19, 19).stone("oc", 'B', 1).stone("od", 'W', 3).bytes();
    for (int i = 0; i < FAMILIES; ++i) {
        const QString stem = QString::number(i + 1);
        write_bytes(in.path(), stem + ".dgr", base);
        write_bytes(in.path(), stem + "a.dgr", a);
        write_bytes(in.path(), stem + "b.dgr", b);
        write_bytes(in.path(), stem + "-1.dgr", c);
    }
    // Messages below warning level are silenced so that console output does not add to the
    // measured time.
    eklo::core::configure_logging({.level = eklo::core::LogLevel::Warning});
    for (auto _ : state) {
        const auto result = eklo::book::DGRBatchConverter().batch_convert_dgr_trees(in.path(), out.path());
        // Fails the run if families were skipped, since a partial conversion would look faster
        // than it is.
        if (result.written != FAMILIES) state.SkipWithError("not every family was written");
    }
    // kIsRate divides the count by the elapsed time, which is wall-clock time under UseRealTime.
    // FAMILIES covers a single pass, so the rate is right only with Iterations(1).
    state.counters["families_per_second"] = benchmark::Counter(FAMILIES, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BatchConvert)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
