// The translation memory and the thesaurus sync on a real server: a sync of 20,000 phrases (first
// and again in place) and their load; a sync of 5,000 thesaurus cards; expanded search terms over
// 10^5 terms.
#include "eklo_core/event_guard.h"
#include "eklo_knowledge/bench/bench_cluster.h"
#include "eklo_knowledge/repository.h"
#include "eklo_knowledge/thesaurus_sync.h"
#include "eklo_knowledge/translation_memory.h"

#include "eklo_book/db/transaction.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace eklo::knowledge;
using eklo::book::Transaction;
using eklo::knowledge::bench::cluster;

namespace {

constexpr int PHRASES = 20'000;
constexpr int CARDS = 5'000;
// The insert below splits this into 25,000 concepts with a term in each of four languages, which
// makes the 100,000 rows.
constexpr int TERMS = 100'000;

// The parameters are captured by value, so the connection-making function handed to the store
// stays usable after the caller's reference is gone.
KnowledgePhraseStore store_on(const eklo::book::PostgresParams &p) {
    return KnowledgePhraseStore(
        [p] { return eklo::book::DatabaseConfig::create_postgresql(p.host, p.database, p.user, p.password, p.port); });
}

// Integer division puts 50 phrases on a page: entry 123 gets page 2 and unit key "page:2", and the
// 20,000 entries fill pages 0 to 399. The number in source and target keeps every phrase distinct.
QList<eklo::book::translator::MemoryEntry> phrases() {
    QList<eklo::book::translator::MemoryEntry> out;
    for (int i = 0; i < PHRASES; ++i) {
        eklo::book::translator::MemoryEntry e;
        e.entry_id = QString::number(i);
        e.unit_key = "page:" + QString::number(i / 50);
        e.page = i / 50;
        e.source = QString::fromUtf8("Чёрные играют %1").arg(i);
        e.target = QString::fromUtf8("Чорні грають %1").arg(i);
        out << e;
    }
    return out;
}

void BM_MemorySync(benchmark::State &state) {
    const auto entries = phrases();
    for (auto _ : state) {
        state.PauseTiming();
        const auto db = cluster().create_database();
        auto memory = store_on(db);
        // With argument 1 an untimed sync stores the same entries first, so the timed call meets
        // rows already in place; with argument 0 the timed call fills a new database.
        if (state.range(0) != 0) memory.sync("book", 1, entries);
        state.ResumeTiming();
        memory.sync("book", 1, entries);
        state.PauseTiming();
        cluster().drop_database(db);
        state.ResumeTiming();
    }
}
// Real time is reported because much of the work runs in the database server, whose CPU time this
// process does not count.
BENCHMARK(BM_MemorySync)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemoryLoad(benchmark::State &state) {
    const auto db = cluster().create_database();
    auto memory = store_on(db);
    // One sync before the loop serves all iterations, since loading is the only thing measured.
    memory.sync("book", 1, phrases());
    for (auto _ : state) benchmark::DoNotOptimize(memory.load("book", true));
    cluster().drop_database(db);
}
BENCHMARK(BM_MemoryLoad)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThesaurusSync(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("thesaurus.json");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QStringList cards;
    // A single arg call replaces every %1 in the card, so card 7 has id c7, English term-7 and
    // alias "alias 7", and no two cards share an id or term.
    for (int i = 0; i < CARDS; ++i)
        cards << QString::fromUtf8(R"({"id": "c%1", "en": "term-%1", "ru": "термин %1", "uk": "термін %1",)"
                                   R"( "aliases": {"en": ["alias %1"]}, "note": "n"})")
                     .arg(i);
    file.write(("{\"entries\": [" + cards.join(",") + "]}").toUtf8());
    // Closing flushes the buffered text, which has to be on disk before sync_thesaurus opens the
    // file by its path.
    file.close();
    for (auto _ : state) {
        state.PauseTiming();
        const auto db = cluster().create_database();
        auto c = eklo::book::open_postgresql(db);
        GoKnowledgeRepository repo(c);
        {
            Transaction t(*c);
            repo.ensure_schema();
        }
        state.ResumeTiming();
        {
            // The inner block ends the transaction before timing is paused, so its end is part of
            // the measured sync.
            Transaction t(*c);
            sync_thesaurus(repo, path);
        }
        state.PauseTiming();
        c->close();
        cluster().drop_database(db);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ThesaurusSync)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExpandedSearchTerms(benchmark::State &state) {
    const auto db = cluster().create_database();
    auto c = eklo::book::open_postgresql(db);
    {
        Transaction t(*c);
        GoKnowledgeRepository(c).ensure_schema();
        c->run("INSERT INTO knowledge_core.concepts (slug, preferred_name) "
               "SELECT 'c' || g, 'term ' || g FROM generate_series(1, ?) g",
               {TERMS / 4});
        // The cross join gives each concept one row per language, with the text built from the
        // concept's id: id 4242 yields "ru term 4242", the phrase searched for below.
        c->run("INSERT INTO knowledge_core.concept_terms (concept_id, language_code, term) "
               "SELECT concept_id, l, l || ' term ' || concept_id FROM knowledge_core.concepts, "
               "unnest(ARRAY['en', 'ru', 'uk', 'ja']) l");
    }
    // Refreshes the planner's statistics after the bulk insert, so that the timed queries are
    // planned for the filled tables and not for empty ones.
    c->run("ANALYZE");
    for (auto _ : state) benchmark::DoNotOptimize(expanded_search_terms(*c, "ru term 4242"));
    c->close();
    cluster().drop_database(db);
}
BENCHMARK(BM_ExpandedSearchTerms)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    cluster();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
