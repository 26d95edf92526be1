// "Generate Text Markups" with 10,000 pasted answers: split, cleaned and merged into the page
// skeleton (goal: 200 ms).
#include "eklo_book/editor/detection/text_markups.h"

#include <benchmark/benchmark.h>

namespace {

void BM_MergeTenThousandAnswers(benchmark::State &state) {
    using namespace eklo::book::text_markups;
    QStringList lines;
    // Each answer spans two lines and only the first starts with a number and a dot, so the second
    // line does not fit the separator pattern.
    for (int n = 1; n <= 10000; ++n)
        lines << QStringLiteral("%1.  Чёрные %1 живут после хода в D4.\nПродолжение ответа %1.").arg(n);
    const QString pasted = lines.join(u'\n');
    const QString pattern = QStringLiteral(R"(^\s*\d+\.\s*)");
    for (auto _ : state) {
        // Compiling the pattern and building the parameters are timed with each round. The result
        // is dereferenced unchecked below, so the pattern must be one that compiles.
        const auto separator = compile_separator(pattern, true);
        const NormalizedAnswers answers = normalize_answers(split_user_answers(pasted, *separator).pieces, separator);
        QVariantMap params{{"start_page", 1},           {"markup_type", "Answer"},      {"first_page_diagrams", 6},
                           {"other_pages_diagrams", 8}, {"separator_pattern", pattern}, {"merge_answers", true}};
        benchmark::DoNotOptimize(create_markup_text(params, answers.answers).text.size());
    }
}
BENCHMARK(BM_MergeTenThousandAnswers)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
