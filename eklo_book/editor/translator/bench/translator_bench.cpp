// The translator core at book scale: validation and spans over a 400-page book, a phrase memory of
// 2,000 phrases over one page, and loading a book and saving 300 jobs at once (SQLite).
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/translator/tests/translator_shelf.h"
#include "eklo_book/editor/translator/translation_memory.h"
#include "eklo_book/editor/translator/translator_core.h"
#include "eklo_book/editor/translator/translator_drafts.h"
#include "eklo_book/editor/translator/translator_repository.h"
#include "eklo_book/editor/translator/translator_terminology.h"

#include <benchmark/benchmark.h>

using namespace eklo::book;
using namespace eklo::book::translator;
namespace fx = eklo::book::testing;

namespace {

// Each of the twelve lines mixes emphasis, a board coordinate, circled marks, a diagram mark and a
// page reference. For page 7 the first line has the number 0, the mark DIAGRAM7 and the reference
// pg8.
QString page_text(int page) {
    QString text = QStringLiteral("[H2] Глава %1. Основы\n\n").arg(page);
    for (int i = 0; i < 12; ++i)
        text += QStringLiteral("**Чёрные** %1 играют в D4, белые отвечают ❶ и ② @DIAGRAM%2: подпись@ см. pg%3.\n")
                    .arg(i)
                    .arg(page)
                    .arg(page + 1);
    return text;
}

void BM_ValidateAndSpans400Pages(benchmark::State &state) {
    QStringList pages;
    for (int p = 1; p <= 400; ++p) pages << page_text(p);
    for (auto _ : state)
        for (const QString &page : pages) {
            // The page serves as its own translation, so both sides carry the same marks.
            benchmark::DoNotOptimize(validate(page, page));
            benchmark::DoNotOptimize(translation_spans(page));
        }
}
BENCHMARK(BM_ValidateAndSpans400Pages)->Unit(benchmark::kMillisecond);

void BM_PhraseMemory2000(benchmark::State &state) {
    QList<MemoryEntry> entries;
    for (int i = 0; i < 2000; ++i) {
        MemoryEntry e;
        e.source = QStringLiteral("Чёрные начинают вариант номер%1 и живут").arg(i);
        e.target = QStringLiteral("Чорні починають варіант номер%1 і живуть").arg(i);
        entries << e;
    }
    // Built outside the loop, so only the lookup is timed.
    const PhraseMemory memory(entries);
    // Just one of the 2,000 sources occurs word for word: number 17 in the added sentence. Number
    // 1 does not, because its source goes on with a space where the text has a 7.
    const QString text = page_text(7) + QStringLiteral("Чёрные начинают вариант номер17 и живут.");
    for (auto _ : state) benchmark::DoNotOptimize(memory.matches(text));
}
BENCHMARK(BM_PhraseMemory2000)->Unit(benchmark::kMillisecond);

void BM_LoadAndAccept300(benchmark::State &state) {
    fx::TemporaryDataHome home;
    const QString path = home.path("shelf.sqlite");
    ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
    fx::fill_translation_shelf(c, QString(), 7);
    for (int p = 0; p < 300; ++p) {
        // Ids start at 10000, which is how the loop below tells these 300 pages from the other
        // units of the shelf.
        c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (?, 7, ?)", {10000 + p, 100 + p});
        c->execute("INSERT INTO page_translations (page_id, language, content) VALUES (?, 'ru', ?)",
                   {10000 + p, page_text(p)});
    }
    // Committed and closed before the profile is activated, since another connection would not see
    // uncommitted rows.
    c->commit();
    c->close();
    fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
    TranslationRepository repo({7});
    for (auto _ : state) {
        QList<TranslationUnit> units = repo.load();
        QList<JsonRecord> drafts;
        QList<TranslationUnit> picked;
        // The load covers everything in the book, and its cost is part of the measured time.
        for (const TranslationUnit &u : units)
            if (u.id >= 10000) picked << u;
        for (TranslationUnit &u : picked) {
            JsonRecord d = new_draft(u);
            d.set("text", u.source);
            // A unit without a translation gets a null baseline, which keeps it distinct from one
            // whose translation is empty.
            d.set("baseline", u.target ? QJsonValue(*u.target) : QJsonValue());
            drafts << d;
        }
        QList<AcceptJob> jobs;
        // The jobs point into picked and drafts, so both lists must be complete by now; appending
        // to them later could move their elements.
        for (int i = 0; i < picked.size(); ++i) jobs.append({&picked[i], &drafts[i]});
        repo.accept_many(jobs);
    }
}
// The three passes share one database, so the later ones start from what the earlier ones saved.
BENCHMARK(BM_LoadAndAccept300)->Unit(benchmark::kMillisecond)->Iterations(3);

// A term changed across a 400-page book: every line of every draft is scanned for the old terms.
void BM_UpdateText400Pages(benchmark::State &state) {
    QStringList sources, drafts;
    for (int p = 1; p <= 400; ++p) {
        sources << page_text(p) + QStringLiteral("Угол и атари.");
        QString d = page_text(p);
        d.replace(QStringLiteral("Чёрные"), QStringLiteral("Чорні"))
            .replace(QStringLiteral("играют"), QStringLiteral("грають"));
        // The added sentence has the old term in two forms, "Кут" and "кута", neither of which is
        // the only wording on the page.
        drafts << d + QStringLiteral("Кут і атарі, кута.");
    }
    const QList<TermPair> old_pairs{{"атари", "атарі"}, {"угол", "кут"}, {"черные", "чорні"}};
    // Only the pair for "угол" differs from the old list, with "кут" becoming "ріг"; the other two
    // are the same in both lists.
    const QList<TermPair> pairs{{"атари", "атарі"}, {"угол", "ріг"}, {"черные", "чорні"}};
    for (auto _ : state)
        for (int p = 0; p < 400; ++p) benchmark::DoNotOptimize(update_text(sources[p], drafts[p], old_pairs, pairs));
}
BENCHMARK(BM_UpdateText400Pages)->Unit(benchmark::kMillisecond);

} // namespace

// The generated main creates no Qt application object; nothing in these benchmarks builds a
// widget.
BENCHMARK_MAIN();
