// 200 files of one corner position, each with its own answer of ten moves and half of them two
// lines to the right, read and merged into one tree and its text.
#include "eklo_core/event_guard.h"
#include "eklo_problems/input_problems/sgf_merge.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace eklo::problems::input;

// The files are written once, ahead of the timed loop, and `dir` has to live to the end of the
// function because every round reads them from disk again.
void BM_MergeTwoHundredFiles(benchmark::State &state) {
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 200; ++i) {
        const int shift = i % 2 ? 2 : 0;
        // Odd files hold the whole position two columns to the right: at(0, 0) is "aa" in file 0
        // and "ca" in file 1.
        const auto at = [shift](int x, int y) {
            return QString("%1%2").arg(QChar('a' + x + shift)).arg(QChar('a' + y));
        };
        QString sgf = "(;SZ[19]AB[" + at(0, 0) + "][" + at(1, 0) + "]AW[" + at(0, 1) + "]";
        // Move m lies in row 2 + m, so no line repeats a point or meets the setup stones in rows 0
        // and 1. File 1 opens at at(3, 2), written "fc" after its shift.
        for (int m = 0; m < 10; ++m) sgf += QString(m % 2 ? ";W[%1]" : ";B[%1]").arg(at(2 + (i + m) % 5, 2 + m));
        sgf += "C[answer " + QString::number(i) + "])";
        const QString path = dir.filePath(QString("p%1.sgf").arg(i));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(sgf.toUtf8());
        paths << path;
    }
    for (auto _ : state) {
        std::vector<SgfMergeItem> items;
        for (const QString &path : paths) items.push_back(parse_sgf_file_for_merge(path));
        const SgfMergeMatch match = match_sgf_merge_items(items, 0);
        const MergedTree merged = build_merged_sgf_root(match.matching);
        benchmark::DoNotOptimize(merged_sgf_text(merged, items[0], {}));
        // A round that leaves files out merges less, so its time would not compare with a full
        // one; report an error instead.
        if (match.matching.size() != 200) state.SkipWithError("not every file matched");
    }
}
BENCHMARK(BM_MergeTwoHundredFiles)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
