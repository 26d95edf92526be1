// The look-up while a term is typed, over a thesaurus of 5,000 cards.
#include "eklo_book/thesaurus/thesaurus_store.h"

#include <benchmark/benchmark.h>

using namespace eklo::book::thesaurus;

namespace {

// The offsets 3 and 5 give a card different stems per field, and the number keeps its forms
// distinct. Card 12 gets "сэмэаи 12" in English, "tesuji-12" in Russian and the alias "моёбиру
// вариант 12".
QList<ThesaurusEntry> cards(int n) {
    const QStringList stems = {"атари",  "нидан-банэ", "сэмэаи",  "hane", "cut",
                               "tesuji", "joseki",     "моёбиру", "ко",   "сабаки"};
    QList<ThesaurusEntry> out;
    for (int i = 0; i < n; ++i) {
        ThesaurusEntry e;
        e.terms = {{"en", QString("%1 %2").arg(stems[i % 10]).arg(i)},
                   {"ru", QString("%1-%2").arg(stems[(i + 3) % 10]).arg(i)},
                   {"uk", QString("термін %1").arg(i)}};
        e.aliases = {{"ru", {QString("%1 вариант %2").arg(stems[(i + 5) % 10]).arg(i)}}};
        out << e;
    }
    return out;
}

void BM_FindTermMatches5000(benchmark::State &state) {
    // Built outside the loop, so that just the look-up is timed. Russian terms with "атари" have
    // numbers ending in 7, so the query has near forms such as "атари-127" but no exact one.
    const QList<ThesaurusEntry> entries = cards(5000);
    for (auto _ : state)
        benchmark::DoNotOptimize(find_term_matches(QStringLiteral("атари 12"), QStringLiteral("ru"), entries));
}
BENCHMARK(BM_FindTermMatches5000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
