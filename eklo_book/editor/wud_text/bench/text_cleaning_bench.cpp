// The block cleaning of a 300-page raw text as the extraction writes it: 36 lines a page with soft
// breaks, hyphenated words, emphasis, answer numbers and the printed page number.
#include "eklo_book/editor/wud_text/text_cleaning.h"
#include "eklo_book/editor/wud_text/text_repair.h"

#include <benchmark/benchmark.h>

using namespace eklo::book::editor::wud_text;

namespace {

QString raw_book(int pages) {
    const QString soft{QChar(PDF_SOFT_BREAK)};
    QString text;
    for (int page = 1; page <= pages; ++page) {
        text += QStringLiteral("@%1\n%1\n").arg(page);
        for (int line = 0; line < 36; ++line) {
            if (line % 12 == 0) text += QStringLiteral("**%1**\n").arg(100 + line);
            text += soft + (line % 3 ? soft : QString()) + QStringLiteral("Чорні грають *сильно* у кут і захоплю-\n") +
                    soft + QStringLiteral("ють камені на сторінці %1, рядок %2.\n").arg(page).arg(line);
        }
        text += u'\n';
    }
    return text;
}

void clean_300_pages(benchmark::State &state) {
    const QString raw = raw_book(300);
    for (auto _ : state) benchmark::DoNotOptimize(clean_text_blocks(raw, {true, false, true}));
    state.counters["pages/s"] = benchmark::Counter(300.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(clean_300_pages)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
