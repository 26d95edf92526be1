// Laying out a long page: 20,000 characters of text with 40 diagram tokens, emphasis, page links,
// Go marks and numbered stones.
#include "eklo_reader/ui/layout/page_layout.h"

#include <benchmark/benchmark.h>

using namespace eklo::reader;

namespace {

QString long_page()
{
    QString text;
    int token = 0;
    while (text.size() < 20000) {
        text += QStringLiteral("[H2] Section heading\n");
        text += QStringLiteral("White plays **the key move** at the *vital point*, pg12, and \u2776 answers; "
                               "@GOMARK:BLACK_TRIANGLE@ shows the cutting point. <u>Black must not</u> ");
        if (token < 40)
            text += QStringLiteral("@DIAGRAM%1: Dia. %1 @ ").arg(++token);
        text += QStringLiteral("The sequence continues as in the game record.\n");
    }
    while (token < 40)
        text += QStringLiteral("@DIAGRAM%1:Dia. %1@\n").arg(++token);
    return text;
}

void BM_LayOutLongPage(benchmark::State &state)
{
    const QString text = long_page();
    QStringList labels;
    for (int i = 1; i <= 40; ++i)
        labels << QStringLiteral("Dia %1").arg(i);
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
