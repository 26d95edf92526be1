// The worker's own cost: 100,000 no-op jobs drained by one worker and by eight workers with a
// connection each, hash_source_file over a 256 MB file, and the memory that extracting a hostile
// document of 33 KB (one paragraph of 32 million letters) needs through the worker.
#include "eklo_core/event_guard.h"
#include "eklo_knowledge/bench/bench_cluster.h"
#include "eklo_knowledge/bench/bench_memory.h"
#include "eklo_knowledge/processing.h"
#include "eklo_knowledge/repository.h"

#include "eklo_book/db/transaction.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <thread>

using namespace eklo::knowledge;
using eklo::knowledge::bench::cluster;

namespace {

constexpr int JOBS = 100000;

ProcessorRegistry noop_registry() {
    ProcessorRegistry registry;
    registry.register_processor("noop", [](ProcessingContext &, const ProcessingJob &) { return QJsonObject(); });
    return registry;
}

// Fills the queue with the clock paused, then times the threads from their start until the last
// one has joined. Opening a connection and building a registry in each thread are therefore part
// of the measured time.
void drain(benchmark::State &state, int workers) {
    const auto db = cluster().create_database();
    auto c = eklo::book::open_postgresql(db);
    {
        GoKnowledgeRepository repo(c);
        eklo::book::Transaction t(*c);
        repo.ensure_schema();
    }
    for (auto _ : state) {
        state.PauseTiming();
        c->execute("INSERT INTO knowledge_sources.processing_jobs (job_type) SELECT 'noop' FROM "
                   "generate_series(1, " +
                   QString::number(JOBS) + ")");
        // The workers read through other connections, which see only committed rows; without this
        // commit they would find no jobs.
        c->commit();
        state.ResumeTiming();
        std::vector<std::thread> threads;
        // The thread captures w by value because the loop goes on changing it. The other captures
        // are references, which stay valid since all threads are joined before their scope ends.
        for (int w = 0; w < workers; ++w)
            threads.emplace_back([&, w] {
                auto own = eklo::book::open_postgresql(db);
                GoKnowledgeRepository repo(own);
                GoKnowledgeWorker worker(repo, QStringLiteral("bench-%1").arg(w), noop_registry());
                // The limit is one above the number of queued jobs, so even a single worker can
                // take all 100,000 without the limit ending its run.
                worker.run_until_empty(JOBS + 1);
                own->close();
            });
        // Joining inside the timed part makes the slowest worker decide the result. It is also
        // required, as destroying a joinable std::thread terminates the program.
        for (std::thread &t : threads) t.join();
    }
    // The queue is refilled with JOBS rows per iteration, so the rate is the total drained over
    // the elapsed time: 100,000 jobs in 20 seconds would show as 5,000.
    state.counters["jobs/s"] = benchmark::Counter(double(JOBS) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
    c->close();
}

void BM_NoopJobsOneWorker(benchmark::State &state) { drain(state, 1); }
void BM_NoopJobsEightWorkers(benchmark::State &state) { drain(state, 8); }
BENCHMARK(BM_NoopJobsOneWorker)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_NoopJobsEightWorkers)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_HashSourceFile(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("big.bin");
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // A block of 1,048,576 bytes written 256 times gives 256 MiB. The enclosing scope closes
        // the file, so it is complete before it is registered and hashed.
        const QByteArray block(1 << 20, 'x');
        for (int i = 0; i < 256; ++i) f.write(block);
    }
    const auto db = cluster().create_database();
    auto c = eklo::book::open_postgresql(db);
    GoKnowledgeRepository repo(c);
    // The job is filled in by hand and passed straight to hash_source_file, so the queue and the
    // worker add nothing to this measurement.
    ProcessingJob job;
    {
        eklo::book::Transaction t(*c);
        repo.ensure_schema();
        job.source_id = repo.register_source("book", "big").source_id;
        repo.add_source_file(*job.source_id, path);
    }
    for (auto _ : state) {
        eklo::book::Transaction t(*c);
        ProcessingContext context{repo, {}};
        benchmark::DoNotOptimize(hash_source_file(context, job));
    }
    state.counters["MB/s"] = benchmark::Counter(256.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    c->close();
}
BENCHMARK(BM_HashSourceFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_OneLongParagraphThroughTheWorker(benchmark::State &state) {
    const QString path = QStringLiteral(EKLO_SOURCE_DIR "/eklo_knowledge/tests/data/one-paragraph.odt");
    const auto db = cluster().create_database();
    auto c = eklo::book::open_postgresql(db);
    GoKnowledgeRepository repo(c);
    qint64 source = 0;
    {
        eklo::book::Transaction t(*c);
        repo.ensure_schema();
        source = repo.register_source("book", "long").source_id;
        repo.add_source_file(source, path);
    }
    GoKnowledgeWorker worker(repo, "bench");
    qint64 peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            eklo::book::Transaction t(*c);
            JobFields job;
            job.source_id = source;
            // A single attempt is allowed, and one new job is queued for each iteration to match
            // the single run_once call.
            job.max_attempts = 1;
            repo.enqueue_job("extract_document", job);
        }
        // The peak is reset before the baseline is read, so that the high-water mark of an earlier
        // iteration is not counted in this one.
        eklo::knowledge::bench::reset_peak();
        const qint64 before = eklo::knowledge::bench::status_kib("VmRSS:");
        state.ResumeTiming();
        benchmark::DoNotOptimize(worker.run_once());
        // VmHWM is the process's peak resident size, so subtracting the earlier VmRSS leaves the
        // growth during the job: 307,200 KiB after a baseline of 102,400 gives 204,800, shown as
        // 200. The largest growth of the iterations is kept.
        peak = std::max(peak, eklo::knowledge::bench::status_kib("VmHWM:") - before);
    }
    state.counters["peak_mb"] = double(peak) / 1024.0;
    c->close();
}
BENCHMARK(BM_OneLongParagraphThroughTheWorker)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
