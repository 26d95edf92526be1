// Engine analysis overhead on a real database with the scripted stand-in engine: start, one query,
// stop, the hash of a 200 MB network file and the stored row.
#include "eklo_core/event_guard.h"
#include "eklo_knowledge/bench/bench_cluster.h"
#include "eklo_knowledge/katago_analysis.h"
#include "eklo_knowledge/repository.h"

#include "eklo_book/db/transaction.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace eklo::knowledge;
using eklo::knowledge::bench::cluster;

namespace {

// Measures one whole analysis, from building the analyzer to the end of the transaction around it.
// Setup fills a temporary folder with the network, the engine's script and its config, then stores
// a single position, and each iteration analyses that same position again.
void BM_AnalyzePosition(benchmark::State &state) {
    QTemporaryDir dir;
    {
        // The files live in this inner block so that they are closed, and their buffers written
        // out, before an engine process opens them. The network comes to 200 blocks of 1,048,576
        // bytes, 209,715,200 in all.
        QFile network(dir.filePath("net.bin.gz"));
        network.open(QIODevice::WriteOnly);
        const QByteArray block(1 << 20, 'n');
        for (int i = 0; i < 200; ++i) network.write(block);
        QFile script(dir.filePath("script.txt"));
        script.open(QIODevice::WriteOnly);
        script.write(
            R"(answer {"id": "$ID", "rootInfo": {"visits": 500, "winrate": 0.5, "scoreLead": 0.5}, "moveInfos": []})");
        QFile settings(dir.filePath("stand_in.cfg"));
        settings.open(QIODevice::WriteOnly);
        settings.write("analysis_script = script.txt\ngnugo_path = none\n");
    }
    const auto db = cluster().create_database();
    auto c = eklo::book::open_postgresql(db);
    GoKnowledgeRepository repo(c);
    qint64 position = 0;
    {
        eklo::book::Transaction t(*c);
        repo.ensure_schema();
        PositionIdentity id;
        id.canonical_hash = "bench";
        id.canonical_sgf = "(;GM[1]FF[4]SZ[19]PL[B]AB[pd][dp]AW[dd])";
        position = repo.upsert_position(id);
    }
    // Model and config are bare file names, and the analyzer is given dir.path() to go with them.
    const QJsonObject settings{{"katago_path", EKLO_GTP_ENGINE_PATH},
                               {"katago_model", "net.bin.gz"},
                               {"katago_analysis_config", "stand_in.cfg"}};
    for (auto _ : state) {
        eklo::book::Transaction t(*c);
        KataGoKnowledgeAnalyzer analyzer(repo, settings, {}, dir.path());
        benchmark::DoNotOptimize(analyzer.analyze_position(position));
    }
    c->close();
    cluster().drop_database(db);
}
// Real time is used because the engine runs in a child process and the database in a server, whose
// work the CPU time of this thread would not show.
BENCHMARK(BM_AnalyzePosition)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
