// Laying out a long page: 20,000 characters of text with 40 diagram tokens, emphasis, page links,
// Go marks and numbered stones.
#include "eklo_reader/ui/layout/page_layout.h"
#include "eklo_reader/ui/layout/tests/long_page.h"

#include <benchmark/benchmark.h>

using namespace eklo::reader;

namespace {

void BM_LayOutLongPage(benchmark::State &state) {
    const QString text = long_page_text();
    QStringList labels;
    for (int i = 1; i <= LONG_PAGE_DIAGRAMS; ++i) labels << QStringLiteral("Dia %1").arg(i);
    const auto profile = default_paragraph_profile();
    const DefaultParagraphStyleSource source;
    for (auto _ : state) {
        auto layout = layout_page_text(text, labels, profile, source);
        benchmark::DoNotOptimize(layout);
    }
    state.counters["chars"] = double(text.size());
}
BENCHMARK(BM_LayOutLongPage)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
