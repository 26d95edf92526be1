// The changes between a 20,000-character page and its edited copy, as the comparison window
// highlights them after each edit.
#include "eklo_book/editor/translator/translator_review_changes.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace eklo::book::translator;

namespace {

void BM_PairedChanges20000(benchmark::State &state) {
    const QStringList words = {"Чорні", "ходять", "і", "живуть", "на", "D4", "білі", "відповідають", "атарі", "ко"};
    std::mt19937 random(7);
    QString before;
    while (before.size() < 20000) {
        before += words[random() % words.size()];
        before += random() % 12 == 0 ? QStringLiteral(".\n") : QStringLiteral(" ");
    }
    QString after = before;
    for (int i = 0; i < 40; ++i) after.replace(int(random() % (after.size() - 10)), 5, QStringLiteral("змінено"));
    for (auto _ : state) benchmark::DoNotOptimize(paired_changes(before, after));
}
BENCHMARK(BM_PairedChanges20000)->Unit(benchmark::kMillisecond);

} // namespace
