// The book SGF batch merge over a folder of 1,000 files: 500 static bases, each followed by one
// file of the same position with an answer, merged with the merge links file written.
#include "eklo_book/editor/slots/book_sgf_merge.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void put(const QString &path, const QString &text) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text.toUtf8());
}

void BM_BatchMergeFolder(benchmark::State &state) {
    const int positions = int(state.range(0)) / 2;
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("sgf"));
    QDir().mkpath(source);
    for (int i = 0; i < positions; ++i) {
        // Stones that no other position has: the position's number spelled in two points, the
        // black one above the last line, the white one on it.
        const QString black = QString(QChar(u'a' + i % 300 % 19)) + QChar(u'a' + i % 300 / 19);
        const QString white = QString(QChar(u'a' + i / 300)) + u's';
        const QString root = QStringLiteral("SZ[19]AB[%1]AW[%2]").arg(black, white);
        const QString stem = QStringLiteral("%1/book_7_p%2_").arg(source).arg(i + 1, 3, 10, QLatin1Char('0'));
        put(stem + QStringLiteral("01.sgf"), QStringLiteral("(;%1C[base %2])").arg(root).arg(i));
        put(stem + QStringLiteral("02.sgf"), QStringLiteral("(;%1;B[ss]C[answer];W[rs](;B[sr])(;B[qs]))").arg(root));
    }
    int run = 0;
    for (auto _ : state) {
        const QString output = dir.filePath(QStringLiteral("merged%1").arg(run++));
        const auto result = eklo::book::_batch_merge_book_sgf_diagram_folder(source, output, true, false, {}, {});
        if (result.merged_count != positions) state.SkipWithError("not every base was merged");
    }
    state.SetItemsProcessed(state.iterations() * positions * 2);
}
BENCHMARK(BM_BatchMergeFolder)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
