// The Moves mode's check of every line of a 300-page book (20,000 lines), each proposal checked
// and its colours taken from the diagram marks, as a batch over the whole book does.
#include "eklo_book/editor/translator/proofread_modes.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace eklo::book::translator;

namespace {

void BM_ValidateMovesBook(benchmark::State &state) {
    const QStringList words = {"Чорні", "ходять", "білих", "3", "і", "5", "«a»", "на", "@DIAGRAM2:Діаграма 2@", "ко"};
    std::mt19937 random(11);
    QStringList old_lines, new_lines;
    FrameMarks marks;
    for (int n = 1; n <= 60; ++n) marks.moves.insert(n, n % 2 ? QStringLiteral("black") : QStringLiteral("white"));
    marks.labels.insert(QStringLiteral("a"), QStringLiteral("black"));
    for (int i = 0; i < 20000; ++i) {
        QString line;
        while (line.size() < 60) line += words[random() % words.size()] + u' ';
        old_lines << line;
        new_lines << QString(line).replace(QStringLiteral("білих 3"), QStringLiteral("білих ③"));
    }
    for (auto _ : state)
        for (qsizetype i = 0; i < old_lines.size(); ++i) {
            const auto check = validate_line(QStringLiteral("Moves"), old_lines[i], new_lines[i]);
            if (check.accept) benchmark::DoNotOptimize(sgf_colours(old_lines[i], new_lines[i], marks));
        }
}
BENCHMARK(BM_ValidateMovesBook)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
