// "Replace Trash Symbols" over a folder of 10,000 small problem files with stray labels (goal:
// 30 s for the folder).
#include "eklo_book/editor/slots/sgf_trash_symbols.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void BM_TrashSymbolsFolder(benchmark::State &state) {
    QTemporaryDir dir;
    const int files = int(state.range(0));
    for (int i = 0; i < files; ++i) {
        // The number is padded to five digits: file 42 is p00042.sgf.
        QFile file(QDir(dir.path()).filePath(QStringLiteral("p%1.sgf").arg(i, 5, 10, QLatin1Char('0'))));
        file.open(QIODevice::WriteOnly);
        // Labels sit in the root node and also on a move of the second variation, so each file
        // covers both depths.
        file.write(QStringLiteral("(;GM[1]FF[4]CA[UTF-8]SZ[19]AB[dd][de][ed]AW[cc][cd]LB[ee:®][ff:A]C[Задача %1]"
                                  "(;B[ef];W[fe];B[ff])(;B[fe]LB[gg:#];W[ef]))")
                       .arg(i)
                       .toUtf8());
    }
    for (auto _ : state) {
        const eklo::book::TrashFolderReport report = eklo::book::replace_trash_symbols_in_folder(dir.path());
        benchmark::DoNotOptimize(report.processed);
    }
    // Items are files, so the reported rate is files per second.
    state.SetItemsProcessed(state.iterations() * files);
}
// One iteration, as the folder is filled once and a second pass would start from what the first
// left.
BENCHMARK(BM_TrashSymbolsFolder)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
BENCHMARK_MAIN();
