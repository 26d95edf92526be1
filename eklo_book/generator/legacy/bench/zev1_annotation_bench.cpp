// ZEV-1 annotation of 500 converted SGF files into their commented copies (goal 3 s).
#include "eklo_book/generator/legacy/zev1_problems.h"
#include "eklo_core/event_guard.h"

#include "eklo_core/logging.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// The records and the plan are built before the timed loop, so the measured time covers annotating
// and writing the files but not preparing the input.
void BM_AnnotateZev1(benchmark::State &state) {
    // Messages below Warning are dropped, so routine logging cannot add console output to the
    // measured time.
    eklo::core::configure_logging({.level = eklo::core::LogLevel::Warning, .file_path = {}, .console = true});
    constexpr int FILES = 500;
    QTemporaryDir dir;
    QList<eklo::book::Zev1Record> records;
    std::map<int, eklo::book::Zev1PlanEntry> plan;
    const QString sgf = QStringLiteral(
        "(;FF[4]GM[1]SZ[9]CA[UTF-8]\nAB[cc][dd]\nAW[ee]\n(;B[fd];W[gf]MA[hh]\n)(;B[dg]))\n");
    for (int n = 1; n <= FILES; ++n) {
        records << eklo::book::Zev1Record{n, {}, dir.filePath(QString::number(n) + ".sgf"), sgf, QString::number(n),
                                          {}};
        // The key is the same number that the record carries.
        plan[n] = {QStringLiteral("Чёрные начинают и живут ч1"),
                   QStringLiteral("a) Ко бкт\nЗатем ..."),
                   {QStringLiteral("a) Ко")},
                   eklo::book::zev1_game_name(QStringLiteral("Урок 3."), n)};
    }
    for (auto _ : state) {
        // A short result is reported as an error, so a run that skipped files cannot pass for a
        // fast one.
        if (eklo::book::annotate_zev1_sgfs(records, plan, dir.filePath("Commented_SGF")).size() != FILES)
            state.SkipWithError("not every file was annotated");
    }
}
// With a single iteration every file is written into a new output folder. Real time also counts
// waiting for the disk, which CPU time would leave out.
BENCHMARK(BM_AnnotateZev1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
