// 10,000 knowledge proposals imported on a real database, each with two concepts and three pieces
// of evidence, in one transaction.
#include "eklo_core/event_guard.h"
#include "eklo_knowledge/bench/bench_cluster.h"
#include "eklo_knowledge/proposals.h"
#include "eklo_knowledge/repository.h"

#include "eklo_book/db/transaction.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace eklo::knowledge;
using eklo::knowledge::bench::cluster;

namespace {

// Each iteration builds the schema, the evidence rows and the proposals in a new database while
// the clock is paused, so only the import is timed and no earlier import is in its way.
void BM_ImportProposals(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto db = cluster().create_database();
        auto c = eklo::book::open_postgresql(db);
        GoKnowledgeRepository repo(c);
        QList<KnowledgeProposal> proposals;
        {
            eklo::book::Transaction t(*c);
            repo.ensure_schema();
            // One source, fragment, external reference and position are stored once, and all
            // proposals point to their ids. The import therefore links to existing evidence and
            // does not create it.
            const qint64 source = repo.register_source("book", "bench").source_id;
            const qint64 fragment = repo.add_fragment(source, "paragraph", {.fragment_key = "f", .original_text = "x"});
            const qint64 ref = repo.upsert_external_ref("eklo_books", "diagram", "1").external_ref_id;
            PositionIdentity id;
            id.canonical_hash = "h";
            const qint64 position = repo.upsert_position(id);
            for (int i = 0; i < 10'000; ++i) {
                KnowledgeProposal p;
                p.statement = QString("Statement number %1 about ko.").arg(i);
                p.confidence = 0.7;
                // Every proposal shares "ko", while the second slug repeats every hundred:
                // proposal 1234 gets topic-34. The 10,000 proposals thus use 101 distinct slugs,
                // and most concept mentions are repeats.
                p.concepts = {{"ko", "Ko"}, {QString("topic-%1").arg(i % 100), "Topic"}};
                p.fragment_ids = {fragment};
                p.external_ref_ids = {ref};
                p.position_ids = {position};
                proposals << p;
            }
        }
        state.ResumeTiming();
        {
            // The whole batch runs in one transaction, and the block closes it before the clock is
            // paused, so ending it is measured too.
            eklo::book::Transaction t(*c);
            benchmark::DoNotOptimize(KnowledgeProposalImporter(repo).import_many(proposals));
        }
        state.PauseTiming();
        c->close();
        cluster().drop_database(db);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportProposals)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
