// The chapter scan of a DGR folder of 5,000 files (50 chapters of 100 diagrams), numbered and in
// file order.
#include "eklo_book/editor/dgr/planning/dgr_filename_templates.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// The first call builds the folder and later calls return the same path, so both benchmarks scan
// one set of files. The static locals are initialised in the order written: the directory first,
// then its files, then the path.
const QString &folder() {
    static QTemporaryDir dir;
    // A static initialiser runs once per process, which keeps the 50 x 100 writes from being
    // repeated on later calls. The last name made is BOOK-50-100.DGR.
    static const bool filled = [] {
        for (int chapter = 1; chapter <= 50; ++chapter) {
            for (int n = 1; n <= 100; ++n) {
                QFile file(QDir(dir.path()).filePath(QStringLiteral("BOOK-%1-%2.DGR").arg(chapter).arg(n)));
                if (file.open(QIODevice::WriteOnly)) file.write("x");
            }
        }
        return true;
    }();
    (void)filled;
    // Held in a static because the function returns a reference; a reference to a local copy would
    // dangle.
    static const QString path = dir.path();
    return path;
}

void BM_ChapterFilesNumbered(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(eklo::book::editor::chapter_files(folder()));
}
BENCHMARK(BM_ChapterFilesNumbered)->Unit(benchmark::kMillisecond);

void BM_ChapterFilesFileOrder(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(eklo::book::editor::chapter_files(folder(), eklo::book::editor::SEQUENTIAL_TEMPLATE));
}
BENCHMARK(BM_ChapterFilesFileOrder)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
