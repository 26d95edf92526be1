// The proofreading window's per-line and per-page work: the word comparison of a 300-character
// line, the terms of a 4,000-character page among 5,000 thesaurus cards, and an A4 page rendered
// at zoom 2 for the comparison with the printed page.
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_book/editor/translator/proofread_run.h"
#include "eklo_book/editor/translator/proofread_tools.h"
#include "eklo_book/thesaurus/thesaurus_store.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

using namespace eklo::book::translator;

namespace {

// Appends whole words until the line is long enough and then cuts it, so the result has exactly
// the given length and may end inside a word. The generator is seeded by the caller, which makes
// the text the same in every run.
QString sentence(std::mt19937 &random, int length) {
    const QStringList words = {"чорні", "грають", "білі", "відповідають", "атарі", "ко", "сэнтэ", "камінь", ",", "."};
    QString line;
    while (line.size() < length) line += words[random() % words.size()] + u' ';
    return line.left(length);
}

void BM_WordDiffLine(benchmark::State &state) {
    std::mt19937 random(5);
    const QString old_line = sentence(random, 300);
    QString new_line = old_line;
    // Changes the nine positions 0, 37 and so on up to 296. The letter occurs in none of the
    // sample words, so each one is a real difference.
    for (int i = 0; i < 300; i += 37) new_line[i] = u'ї';
    for (auto _ : state) benchmark::DoNotOptimize(word_diff(old_line, new_line));
}
BENCHMARK(BM_WordDiffLine)->Unit(benchmark::kMicrosecond);

void BM_RelevantTerms(benchmark::State &state) {
    std::mt19937 random(9);
    QList<eklo::book::thesaurus::ThesaurusEntry> entries;
    for (int i = 0; i < 5000; ++i) {
        eklo::book::thesaurus::ThesaurusEntry entry;
        entry.terms = {{"uk", QStringLiteral("термін%1").arg(i)}, {"en", QStringLiteral("term%1").arg(i)}};
        entry.aliases = {{"uk", {QStringLiteral("варіант%1").arg(i)}}};
        entries << entry;
    }
    QString page = sentence(random, 3900);
    // Plants 52 terms, from number 0 to 4947 in steps of 97, so that about one card in a hundred
    // has its term on the page.
    for (int i = 0; i < 5000; i += 97) page += QStringLiteral(" термін%1").arg(i);
    for (auto _ : state) benchmark::DoNotOptimize(relevant_terms(page, entries, "uk"));
}
BENCHMARK(BM_RelevantTerms)->Unit(benchmark::kMillisecond);

void BM_RenderA4PageImage(benchmark::State &state) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("a4.pdf");
    {
        // The inner scope destroys the document before the loop opens the saved file.
        auto document = eklo::book::MuPdfDocument::create();
        // A4 in points. The page goes in at index 0 and is rendered below as page 1.
        document->insert_blank_page(0, QSizeF(595, 842));
        document->save_full(pdf);
    }
    for (auto _ : state) benchmark::DoNotOptimize(render_page_image(pdf, 1, dir.path()));
}
BENCHMARK(BM_RenderA4PageImage)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
