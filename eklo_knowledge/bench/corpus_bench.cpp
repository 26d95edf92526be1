// The corpus on a real server: the queue as the worker drives it (claim, commit; start the run,
// commit; finish run and job, commit) with a no-op processor, on 1 and 8 connections, also with
// 20,000 dead-end dependents queued ahead; storing extracted documents on 4 connections, first and
// again in place; upserting 10^5 canonical positions.
#include "eklo_core/event_guard.h"
#include "eklo_knowledge/bench/bench_cluster.h"
#include "eklo_knowledge/positions.h"
#include "eklo_knowledge/repository.h"

#include "eklo_book/db/transaction.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

using namespace eklo::knowledge;
using eklo::book::Transaction;
using eklo::knowledge::bench::cluster;

namespace {

// Measures three corpus workloads: draining a job queue, storing documents with their fragments
// and upserting positions. Each builds a new database with the clock paused, runs the timed part
// and drops the database with the clock paused again. The first two spread their work over threads
// that each open their own connection, so setup data must be committed before the threads start.
constexpr int JOBS = 100'000;
constexpr int DEAD_ENDS = 20'000;

// The inner block ends the schema transaction before the connection is returned, so the caller
// gets it open, with the schema in place, and can start a transaction of its own.
eklo::book::ConnectionPtr fresh_schema(const eklo::book::PostgresParams &db) {
    auto c = eklo::book::open_postgresql(db);
    {
        Transaction t(*c);
        GoKnowledgeRepository(c).ensure_schema();
    }
    return c;
}

void BM_QueueDrain(benchmark::State &state) {
    const int workers = static_cast<int>(state.range(0));
    const bool dead_ends = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto db = cluster().create_database();
        {
            auto c = fresh_schema(db);
            Transaction t(*c);
            c->run("INSERT INTO knowledge_sources.processing_jobs (job_type, payload) "
                   "SELECT 'noop', jsonb_build_object('n', g) FROM generate_series(1, ?) g",
                   {JOBS});
            if (dead_ends) {
                GoKnowledgeRepository repo(c);
                const qint64 failed = repo.enqueue_job("doomed", {.max_attempts = 1});
                c->run("UPDATE knowledge_sources.processing_jobs SET status = 'failed' WHERE job_id = ?", {failed});
                // These jobs depend on one that has failed for good, so they never become
                // claimable. They carry priority 30 and make every claim deal with 20,000 rows it
                // cannot take.
                c->run("INSERT INTO knowledge_sources.processing_jobs (job_type, priority, depends_on_job_id) "
                       "SELECT 'follow_up', 30, ? FROM generate_series(1, ?)",
                       {failed, DEAD_ENDS});
            }
            // Committed by hand because t lives on to the end of the block, while the connection
            // is used again and closed before that.
            t.commit();
            c->run("ANALYZE");
            c->close();
        }
        state.ResumeTiming();
        std::vector<std::thread> threads;
        for (int w = 0; w < workers; ++w) {
            // w is copied because the loop changes it while the threads run. db can be taken by
            // reference, as the threads are joined before it goes out of scope.
            threads.emplace_back([&db, w] {
                auto c = eklo::book::open_postgresql(db);
                GoKnowledgeRepository repo(c);
                const QString worker = QString("bench-%1").arg(w);
                for (;;) {
                    std::optional<ProcessingJob> job;
                    {
                        // The block ends this transaction before the run is started, so the claim
                        // is committed on its own and other workers do not wait for the job's
                        // processing.
                        Transaction t(*c);
                        job = repo.claim_next_job(worker);
                    }
                    // No claimable job is left, so the worker stops. Others may still be finishing
                    // their last job, and the join below waits for them.
                    if (!job) break;
                    qint64 run;
                    {
                        Transaction t(*c);
                        run = repo.start_processing_run(job->job_id, "builtin", job->job_type, "1");
                    }
                    // This transaction lasts to the end of the loop body, so the run and its job
                    // are finished together or not at all.
                    Transaction t(*c);
                    repo.finish_processing_run(run, "completed");
                    repo.finish_job(job->job_id);
                }
                c->close();
            });
        }
        for (auto &t : threads) t.join();
        state.PauseTiming();
        cluster().drop_database(db);
        state.ResumeTiming();
    }
    // The plain job count is right only for a single iteration, as fixed below. A rate counter
    // divides the total by the elapsed time and does not multiply it by the iterations.
    state.counters["jobs_per_second"] = benchmark::Counter(JOBS, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QueueDrain)
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({8, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

constexpr int DOCUMENTS = 10'000;
constexpr int BLOCKS = 40;

void store_documents(const eklo::book::PostgresParams &db, const std::vector<qint64> &sources, int connections) {
    std::vector<std::thread> threads;
    for (int w = 0; w < connections; ++w) {
        threads.emplace_back([&, w] {
            auto c = eklo::book::open_postgresql(db);
            GoKnowledgeRepository repo(c);
            // Workers stride through the list: with four connections, worker 1 takes documents 1,
            // 5, 9 and so on. No two threads touch the same source, and each document is one
            // transaction.
            for (size_t d = static_cast<size_t>(w); d < sources.size(); d += static_cast<size_t>(connections)) {
                Transaction t(*c);
                const qint64 root = repo.add_document_node(sources[d], "document",
                                                           {.node_key = "root", .title = "Doc"});
                for (int b = 0; b < BLOCKS; ++b) {
                    // Blocks 0, 10, 20 and 30 are headings, the other 36 paragraphs. The keys
                    // depend only on the block number, so a second pass over the same source
                    // addresses the same fragments.
                    repo.add_fragment(
                        sources[d], b % 10 == 0 ? "heading" : "paragraph",
                        {.fragment_key = QString("block:%1").arg(b),
                         .document_node_id = root,
                         .ordinal = b,
                         .original_text = QString("Text of block %1 of document %2, about shape.").arg(b).arg(d),
                         .extracted_data = {{"encoding", "utf-8-sig"}},
                         .content_checksum = QString(64, 'c')});
                }
                repo.set_source_status(sources[d], "structured");
            }
            c->close();
        });
    }
    for (auto &t : threads) t.join();
}

void BM_StoreDocuments(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto db = cluster().create_database();
        std::vector<qint64> sources;
        {
            auto c = fresh_schema(db);
            // Declared after c and so destroyed before it, which ends the transaction while the
            // connection still exists. The writer threads can see the sources only after that.
            Transaction t(*c);
            for (const auto &row :
                 c->run("INSERT INTO knowledge_sources.sources (source_kind, title) "
                        "SELECT 'document', 'Doc ' || g FROM generate_series(1, ?) g RETURNING source_id",
                        {DOCUMENTS})
                     .rows)
                sources.push_back(row.value(0).toLongLong());
        }
        state.ResumeTiming();
        store_documents(db, sources, 4);
        if (state.range(0)) store_documents(db, sources, 4); // again, rewritten in place
        state.PauseTiming();
        cluster().drop_database(db);
        state.ResumeTiming();
    }
    state.counters["documents_per_second"] = benchmark::Counter(DOCUMENTS * (state.range(0) ? 2 : 1),
                                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StoreDocuments)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_UpsertPositions(benchmark::State &state) {
    constexpr int POSITIONS = 100'000;
    std::vector<PositionIdentity> positions;
    positions.reserve(POSITIONS);
    for (int i = 0; i < POSITIONS; ++i) {
        // x, y and z are the base-19 digits of i, and i / 6859 below is the fourth. For i = 1000
        // they are 12, 14 and 2, which gives (;AB[mo]AW[ca];B[ai]). Four digits cover 130,321
        // values, so no two SGFs are the same.
        const int x = i % 19, y = (i / 19) % 19, z = (i / 361) % 19;
        const QString sgf = QString("(;AB[%1%2]AW[%3%4];B[%5%6])")
                                .arg(QChar('a' + x), QChar('a' + y), QChar('a' + z), QChar('a' + (i / 6859) % 19),
                                     QChar('a' + (i / 130321) % 19), QChar('a' + (i * 7) % 19));
        try {
            positions.push_back(canonical_position_from_sgf(sgf).identity);
        } catch (...) {
            // Some combinations are odd, such as i = 0 with a black and a white stone both on aa.
            // If one throws, its index padded to 64 digits becomes the hash, so the list still
            // holds one entry per index, as the timed loop needs.
            PositionIdentity p;
            p.canonical_hash = QString::number(i).rightJustified(64, '0');
            positions.push_back(p);
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        const auto db = cluster().create_database();
        auto c = fresh_schema(db);
        GoKnowledgeRepository repo(c);
        state.ResumeTiming();
        // One transaction per 1,000 positions. POSITIONS must stay a multiple of 1,000, because
        // the inner loop has no other check against the end of the list.
        for (int start = 0; start < POSITIONS; start += 1000) {
            Transaction t(*c);
            for (int i = start; i < start + 1000; ++i) repo.upsert_position(positions[static_cast<size_t>(i)]);
        }
        state.PauseTiming();
        c->close();
        cluster().drop_database(db);
        state.ResumeTiming();
    }
    state.counters["positions_per_second"] = benchmark::Counter(POSITIONS, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_UpsertPositions)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Brings the server up before the first benchmark, so a failure to start it shows at once.
    cluster();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
