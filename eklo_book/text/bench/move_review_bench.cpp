// One step of the move-number review on a 3,000-character page with about 150 candidates: every
// candidate found and its skip rules run (the highlight), then the next place looked for, with the
// suite's spell check (Hunspell when its dictionary is installed).
#include "eklo_book/text/move_review_rules.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

using namespace eklo::book::move_review;

namespace {

QString page() {
    const QStringList words{"Чёрные",   "играют", "белые", "отвечают", "ход", "доски", "камень", "углу", "группа",
                            "защищает", "сэнтэ",  "O12",   "@",        "©",   "***",   "«b»",    "б. 5", "хотд"};
    QRandomGenerator random(11);
    QString text;
    while (text.size() < 3000) {
        text += words[int(random.bounded(words.size()))];
        text += u' ';
        if (random.bounded(6) == 0) text += QString::number(1 + random.bounded(40)) + u' ';
        if (random.bounded(20) == 0) text += QStringLiteral(".\n");
    }
    return text;
}

void BM_ReviewStep(benchmark::State &state) {
    const QString text = page();
    Lookups lookups;
    lookups.language = QStringLiteral("ru");
    int candidates = 0;
    for (auto _ : state) {
        candidates = 0;
        for (const Candidate &c : find_candidates(text))
            if (!should_skip(text, c, lookups)) ++candidates;
        benchmark::DoNotOptimize(next_candidate(text, 1500, std::nullopt, lookups));
    }
    state.counters["shown"] = candidates;
}
BENCHMARK(BM_ReviewStep)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
