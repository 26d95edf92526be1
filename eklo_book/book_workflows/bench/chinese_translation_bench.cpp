// The Chinese book's per-page work over a whole book: the cleanup of 1,200 pages, the checks of
// 1,200 translated pages in both languages, the glossary hits of one batch against 10,000 entries,
// and the glossary read from a thesaurus of 10,000 cards.
#include "eklo_book/book_workflows/chinese_source_cleanup.h"
#include "eklo_book/book_workflows/chinese_translation_core.h"
#include "eklo_book/thesaurus/thesaurus_store.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace eklo::book;
using namespace eklo::book::workflows;

namespace {

// raw_page writes the page total 1200 as plain text, so a change here has to be repeated there.
constexpr int PAGES = 1200;
constexpr int ENTRIES = 10000;

// A raw diagram page as the PDF's text layer gives it.
QString raw_page(int n) {
    // One arg call fills both places marked %1: page 7 gets "- 7 -" and "A-7-2". The line breaks
    // inside sentences are part of the input that clean_page has to deal with.
    return QStringLiteral(
               "AI 围棋定式大全\n- %1 - / 1200\n变化图A-%1-2\n黑1扳，白2退，黑3长是\n本手。白4跳，A 位\n是要点，"
               "黑×一子\n已经被吃，大致两分。\nA B\n8=A 11=B")
        .arg(n);
}

QString chinese_word(int i) {
    // Writes i in base 14, lowest digit first, with the pool's 14 characters as digits: 15 gives
    // 退退扳. Three digits make 2,744 different words, after which they repeat. i must not be
    // negative, as it is used for indexing.
    static const QString pool = QStringLiteral("扳退长跳飞尖挡立拐断托贴压夹");
    return QString(pool[i % pool.size()]) + pool[(i / pool.size()) % pool.size()] +
           pool[(i / (pool.size() * pool.size())) % pool.size()];
}

void BM_CleanPage1200(benchmark::State &state) {
    QStringList pages;
    for (int i = 0; i < PAGES; ++i) pages << raw_page(i + 1);
    for (auto _ : state)
        for (const QString &page : pages) benchmark::DoNotOptimize(clean_page(page));
}
BENCHMARK(BM_CleanPage1200)->Unit(benchmark::kMillisecond);

void BM_CheckTranslation1200TwoLanguages(benchmark::State &state) {
    QStringList sources;
    // The sources are cleaned before the loop, so the timing covers the checks alone.
    for (int i = 0; i < PAGES; ++i) sources << clean_page(raw_page(i + 1)).text;
    // Both translations carry the same move numbers, the point A, the × mark and the closing "8 =
    // A, 11 = B" as raw_page; change them together.
    const QString en = QStringLiteral(
        "### @DIAGRAM1:Diagram A-%1-2@\nBlack 1 is a hane, White 2 draws back and Black 3 extends: a standard move. "
        "White 4 jumps; A is the key point, and the black stone marked × has been captured. Roughly even.\n8 = A, 11 = "
        "B");
    const QString uk = QStringLiteral(
        "### @DIAGRAM1:Diagram A-%1-2@\nХане чорних 1, білі 2 відступають, чорні 3 тягнуться — стандартний хід. Білі "
        "4 стрибають; A — ключовий пункт, а чорний камінь × уже захоплено. Приблизно порівну.\n8 = A, 11 = B");
    QStringList ens, uks;
    // The comma joins both appends into one loop body. i + 1 matches the page number given to
    // raw_page, so index i means the same page in all three lists.
    for (int i = 0; i < PAGES; ++i) ens << en.arg(i + 1), uks << uk.arg(i + 1);
    for (auto _ : state)
        for (int i = 0; i < PAGES; ++i) {
            benchmark::DoNotOptimize(check_translation(sources[i], ens[i], QStringLiteral("en")));
            benchmark::DoNotOptimize(check_translation(sources[i], uks[i], QStringLiteral("uk")));
        }
}
BENCHMARK(BM_CheckTranslation1200TwoLanguages)->Unit(benchmark::kMillisecond);

void BM_GlossaryHits10000Over1600Characters(benchmark::State &state) {
    QList<GlossaryEntry> entries;
    // With 2,744 different words, the 10,000 entries hold each word three or four times.
    for (int i = 0; i < ENTRIES; ++i) entries << GlossaryEntry{chinese_word(i), "en", "uk", {}, {}, {}};
    QString batch;
    // Each piece is a word of 3 characters and 4 more, so 229 pieces make 1,603 characters and the
    // cut to 1,600 removes the last three. The step of 7 spreads the words over the pool, and the
    // highest index, 1,596, stays below the point where they repeat.
    for (int i = 0; batch.size() < 1600; ++i) batch += chinese_word(i * 7) + QStringLiteral("，黑1\n");
    batch.truncate(1600);
    for (auto _ : state) benchmark::DoNotOptimize(glossary_hits(batch, entries));
}
BENCHMARK(BM_GlossaryHits10000Over1600Characters)->Unit(benchmark::kMillisecond);

void BM_LoadGlossary10000Cards(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("book_six_language_thesaurus.json");
    QList<thesaurus::ThesaurusEntry> cards;
    for (int i = 0; i < ENTRIES; ++i) {
        thesaurus::ThesaurusEntry e;
        // The number at the end keeps the Chinese terms unique although the words repeat: cards 0
        // and 2744 become 扳扳扳0 and 扳扳扳2744.
        e.terms = {{"en", QStringLiteral("term %1").arg(i)},
                   {"uk", QStringLiteral("термін %1").arg(i)},
                   {"cn", chinese_word(i) + QString::number(i)}};
        // Takes the next word with this card's number, so the alias equals neither its own term
        // nor that of the next card: card 0 has 退扳扳0, card 1 is 退扳扳1.
        e.aliases = {{"cn", {chinese_word(i + 1) + QString::number(i)}}};
        e.note = QStringLiteral("note %1").arg(i);
        cards << e;
    }
    // Saved once before the loop, so building and writing the cards is not timed.
    thesaurus::save_thesaurus(path, cards);
    for (auto _ : state) benchmark::DoNotOptimize(load_glossary(path));
}
BENCHMARK(BM_LoadGlossary10000Cards)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
