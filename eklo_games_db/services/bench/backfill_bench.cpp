// The rank backfill and the outside-reference upsert on a games base of its own on the server
// named by EKLO_TEST_PG_* (skipped without one). EKLO_BACKFILL_BENCH_GAMES sets the number of games
// (default 100,000; the goal figures are for 1,000,000), 60 % of them without ranks.
#include "eklo_book/db/transaction.h"
#include "eklo_games_db/core/games_base.h"
#include "eklo_games_db/services/game_backfills.h"
#include "eklo_games_db/services/game_external_refs.h"

#include <QUuid>
#include <benchmark/benchmark.h>

using namespace eklo::games;

namespace {

int game_count() {
    const int n = qEnvironmentVariableIntValue("EKLO_BACKFILL_BENCH_GAMES");
    return n > 0 ? n : 100000;
}

struct BenchBase {
    ConnParams params;
    bool ok = false;
    BenchBase() {
        if (qEnvironmentVariable("EKLO_TEST_PG_HOST").isEmpty()) return;
        const QString schema = "bench_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
        params = {{"host", qEnvironmentVariable("EKLO_TEST_PG_HOST")},
                  {"port", qEnvironmentVariableIntValue("EKLO_TEST_PG_PORT")},
                  {"database", qEnvironmentVariable("EKLO_TEST_PG_DATABASE")},
                  {"user", qEnvironmentVariable("EKLO_TEST_PG_USER")},
                  {"password", qEnvironmentVariable("EKLO_TEST_PG_PASSWORD")}};
        auto admin = open_games_connection(params);
        admin->run("CREATE SCHEMA " + schema);
        admin->commit();
        admin->close();
        params.insert("schema", schema);
        auto c = open_games_connection(params);
        create_games_base(*c);
        // 2,000 players with two rank steps each; games over 1980-2019, 60 % without ranks. Each game
        // has a record of its own, as the importer's duplicate check leaves a real base: equal records
        // pile every updated row version into one hash bucket of idx_gogames_record, whose overflow
        // chain each insertion walks, so the fill would measure that chain instead of the fill.
        c->run("INSERT INTO players (player_id, player_name) SELECT i, 'p' || i FROM generate_series(1, 2000) i");
        c->run("INSERT INTO PlayerRankings (player_id, rank_code, source, valid_from) "
               "SELECT i, 11, 'b', '1980' FROM generate_series(1, 2000) i UNION ALL "
               "SELECT i, 15, 'b', (1990 + i % 20)::text || '-06-01' FROM generate_series(1, 2000) i");
        c->run("INSERT INTO gogames (black_player_id, white_player_id, black_rank, white_rank, num_moves, game_date, "
               "game_record) SELECT 1 + i % 2000, 1 + (i + 1) % 2000, CASE WHEN i % 5 < 2 THEN 12 END, "
               "CASE WHEN i % 5 < 2 THEN 13 END, 0, DATE '1980-01-01' + (i % 14600), '(;GN[' || i || '])' "
               "FROM generate_series(1, ?) i",
               {game_count()});
        c->run("ANALYZE gogames");
        c->commit();
        c->close();
        ok = true;
    }
    ~BenchBase() {
        if (!ok) return;
        auto c = open_games_connection(params);
        c->run("SET client_min_messages = warning");
        c->run("DROP SCHEMA " + params.value("schema").toString() + " CASCADE");
        c->commit();
    }
};

BenchBase &base() {
    static BenchBase b;
    return b;
}

void BM_RankBackfillPreview(benchmark::State &state) {
    if (!base().ok) return state.SkipWithError("EKLO_TEST_PG_* not set");
    const GameRankBackfill backfill(base().params);
    for (auto _ : state) benchmark::DoNotOptimize(backfill.preview());
}
BENCHMARK(BM_RankBackfillPreview)->Unit(benchmark::kSecond)->Iterations(1);

// The first iteration fills; the later ones find nothing left (the "second apply").
void BM_RankBackfillApply(benchmark::State &state) {
    if (!base().ok) return state.SkipWithError("EKLO_TEST_PG_* not set");
    const GameRankBackfill backfill(base().params);
    for (auto _ : state) benchmark::DoNotOptimize(backfill.apply());
}
BENCHMARK(BM_RankBackfillApply)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_RankBackfillApply)->Name("BM_RankBackfillSecondApply")->Unit(benchmark::kSecond)->Iterations(1);

void BM_UpsertGameExternalRef(benchmark::State &state) {
    if (!base().ok) return state.SkipWithError("EKLO_TEST_PG_* not set");
    auto c = open_games_connection(base().params);
    qint64 i = 0;
    for (auto _ : state) {
        eklo::book::Transaction t(*c);
        ++i;
        benchmark::DoNotOptimize(
            upsert_game_external_ref(*c, 1 + i % 50000, "cwa", i, std::nullopt, "exact", 1.0, "{}"));
    }
    c->close();
}
BENCHMARK(BM_UpsertGameExternalRef)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
