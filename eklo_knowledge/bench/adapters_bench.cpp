// register_many over 10,000 rows of a games table: one read of the columns, one row read and one
// reference upsert per id, in one corpus transaction.
#include "eklo_core/event_guard.h"
#include "eklo_knowledge/adapters.h"
#include "eklo_knowledge/bench/bench_cluster.h"
#include "eklo_knowledge/repository.h"

#include "eklo_book/db/transaction.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace eklo::knowledge;
using eklo::knowledge::bench::cluster;

namespace {

// Times a bulk registration that uses two connections to one new database: the repository writes
// through corpus, while the adapter is built on outside. Setup builds and fills the table in its
// own transaction, which must be committed before the loop, because outside is a separate session
// and sees only committed rows.
void BM_RegisterManyGames(benchmark::State &state) {
    const auto db = cluster().create_database();
    auto corpus = eklo::book::open_postgresql(db);
    auto outside = eklo::book::open_postgresql(db);
    GoKnowledgeRepository repo(corpus);
    {
        eklo::book::Transaction t(*corpus);
        repo.ensure_schema();
        corpus->execute("CREATE TABLE public.gogames (game_id integer PRIMARY KEY, black_player_id integer, "
                        "white_player_id integer, game_date date, result text, komi numeric(4,1), game_record text)");
        // Row 100, for example, gets black player 3 (100 % 97), white player 11 (100 % 89), the
        // date 2000-04-10 and a record of 240 characters.
        corpus->execute("INSERT INTO public.gogames SELECT g, g % 97, g % 89, DATE '2000-01-01' + g % 5000, "
                        "'B+R', 6.5, repeat('pddpqq', 40) FROM generate_series(1, 10000) g");
    }
    QStringList ids;
    for (int i = 1; i <= 10000; ++i) ids << QString::number(i);
    const PostgreSQLEntityAdapter games = game_adapter(outside);
    for (auto _ : state) {
        // Opened inside the loop, so beginning and ending the transaction count towards the
        // measured time.
        eklo::book::Transaction t(*corpus);
        benchmark::DoNotOptimize(games.register_many(repo, ids));
    }
    state.counters["rows/s"] = benchmark::Counter(10000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
    outside->close();
    corpus->close();
}
BENCHMARK(BM_RegisterManyGames)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
