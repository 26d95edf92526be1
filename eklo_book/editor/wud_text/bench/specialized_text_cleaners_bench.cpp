// Each book cleaner over a 5 MB extracted book text: pages of wrapped lines, hyphenated breaks,
// page numbers, forms and captions.
#include "eklo_book/editor/wud_text/specialized_text_cleaners.h"

#include <benchmark/benchmark.h>

namespace tc = eklo::book::editor::text_cleaners;

namespace {

QString book_text() {
    QString text;
    // The bound counts UTF-16 units, while most Cyrillic letters here take two bytes in UTF-8. It
    // is tested before each page, so the text ends with a whole page.
    for (int page = 1; text.size() < 2'600'000; ++page) { // about 5 MB of UTF-8, mostly Cyrillic
        text += QStringLiteral("PAGE %1\n=====\n@%1\n").arg(page);
        if (page % 3 == 0) text += QStringLiteral("Форма %1\nЖивут белые\nа\n").arg(page / 3);
        for (int line = 0; line < 30; ++line)
            text += line % 7 == 6 ? QStringLiteral("Решение %1. Белые начинают и выст-\nроенных камней.\n").arg(line)
                                  : QStringLiteral("строка текста книги, перенесённая на грани колонки\n");
        text += QStringLiteral("– %1 –\n").arg(page);
    }
    return text;
}

// The cleaner is a template argument, so one body serves the three registrations below. The book
// is built before the timed loop.
template <tc::Cleaned (*clean)(const QString &, const std::optional<tc::CleanOptions> &)>
void BM_CleanerOverA5MegabyteBook(benchmark::State &state) {
    const QString text = book_text();
    for (auto _ : state) benchmark::DoNotOptimize(clean(text, std::nullopt));
    state.SetBytesProcessed(state.iterations() * text.toUtf8().size());
}
BENCHMARK(BM_CleanerOverA5MegabyteBook<&tc::clean_1kyu_text>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanerOverA5MegabyteBook<&tc::clean_meijin_text>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanerOverA5MegabyteBook<&tc::clean_mav_life_death_text>)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
