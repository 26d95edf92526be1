// Caption recognition at book scale: a profile with 200 aliases over one 20,000-character page,
// and the default vocabulary over the text of a 300-page book.
#include "eklo_book/editor/profiles/diagram_profiles.h"

#include <QJsonArray>
#include <benchmark/benchmark.h>

namespace dp = eklo::book::editor::diagram_profiles;

namespace {

// Whole sentences are added until the length is reached, then the text is cut to exactly that many
// characters, possibly in the middle of a word.
QString page_text(int chars) {
    const QString sentence = QStringLiteral(
        "Чёрные играют в угол, см. Диа. 12 и Фиг. 3; ответ на Задача 5 — Ответ 5б. ");
    QString text;
    while (text.size() < chars) text += sentence;
    text.truncate(chars);
    return text;
}

void BM_ManyAliasesOnePage(benchmark::State &state) {
    QJsonObject profile = dp::defaults();
    QJsonArray types = profile["types"].toArray();
    QJsonArray aliases;
    // Adds 162 aliases, Позиция0 to Позиция161. The page text contains none of them, so they
    // enlarge the vocabulary to search for without adding captions to find.
    for (int i = 0; i < 200 - 38; ++i) aliases.append(QStringLiteral("Позиция%1").arg(i));
    types.append(QJsonObject{{"id", "many"},
                             {"name", "Many"},
                             {"aliases", aliases},
                             {"caption", "Позиция0 {number}"},
                             {"role", "custom"},
                             {"numbering", "book"},
                             {"insertion", "all"}});
    // toArray returned a copy, so the longer list has to be put back into the profile.
    profile["types"] = types;
    const QString text = page_text(20000);
    for (auto _ : state) benchmark::DoNotOptimize(dp::matches(text, profile));
}
BENCHMARK(BM_ManyAliasesOnePage)->Unit(benchmark::kMillisecond);

void BM_BookOf300Pages(benchmark::State &state) {
    const QJsonObject profile = dp::defaults();
    const QString text = page_text(2500);
    for (auto _ : state) {
        // The same 2,500-character page is scanned 300 times, 750,000 characters a round; the
        // profile is also passed anew for each page, as in a page-by-page reading.
        for (int page = 0; page < 300; ++page) benchmark::DoNotOptimize(dp::matches(text, profile));
    }
}
BENCHMARK(BM_BookOf300Pages)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
