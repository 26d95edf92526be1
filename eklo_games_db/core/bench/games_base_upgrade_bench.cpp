// The one-time upgrade of a games base of the first rules (no version table), in a schema of its
// own on the server named by EKLO_TEST_PG_* (skipped without one): every record read and made
// anew at 10^5 and 10^6 games in a base without a tree, and with the tree rebuilt too. EKLO_BENCH_PROGRESS=1 prints the upgrade's progress.
#include "eklo_games_db/core/bench/generated_games.h"
#include "eklo_games_db/core/game_normalizer.h"
#include "eklo_games_db/core/games_base.h"
#include "eklo_games_db/core/games_base_upgrade.h"

#include <QElapsedTimer>
#include <QUuid>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

using namespace eklo::games;

namespace {

ConnParams server_params() {
    return {{"host", qEnvironmentVariable("EKLO_TEST_PG_HOST")},
            {"port", qEnvironmentVariableIntValue("EKLO_TEST_PG_PORT")},
            {"database", qEnvironmentVariable("EKLO_TEST_PG_DATABASE")},
            {"user", qEnvironmentVariable("EKLO_TEST_PG_USER")},
            {"password", qEnvironmentVariable("EKLO_TEST_PG_PASSWORD")}};
}

// A schema holding a games base of `games` games written before the version table existed, made
// of 500 generated records of 200 moves by the current rules.
struct FirstRulesBase {
    ConnParams params = server_params();
    FirstRulesBase(qint64 games, bool tree) {
        const QString schema = "upgrade_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
        auto admin = open_games_connection(params);
        admin->run("CREATE SCHEMA " + schema);
        admin->commit();
        admin->close();
        params.insert("schema", schema);
        auto c = open_games_connection(params);
        create_games_base(*c);
        c->run("INSERT INTO players (Player_Name) VALUES ('Black'), ('White')");
        const GameNormalizer normalizer;
        std::mt19937 rng(11);
        c->run("CREATE TEMP TABLE bench_records (k INTEGER, record TEXT, symmetry INTEGER)");
        for (int k = 0; k < 500; ++k) {
            const auto [record,
                        symmetry] = normalizer.normalize_with_symmetry_detection(bench::generated_record(rng, 200));
            c->run("INSERT INTO bench_records VALUES (?, ?, ?)", {k, record, symmetry});
        }
        // Without a tree the records repeat; with one each game is the opening of one record and the
        // rest of another, cut after 12, 19, 26 or 33 moves: games of a real base differ, and each copy
        // of one record would lengthen the fuseki of every copy before it.
        c->run(QStringLiteral("INSERT INTO gogames (Black_Player_ID, White_Player_ID, Num_Moves, Result, Game_Record, "
                              "Symmetry) SELECT 1, 2, 200, CASE WHEN s.i % 3 = 0 THEN 'W+R' ELSE 'B+R' END, %2, %3 "
                              "FROM generate_series(0, %1) AS s(i) JOIN bench_records r ON r.k = s.i % 500 JOIN "
                              "bench_records o ON o.k = (s.i / 500) % 500")
                   .arg(games - 1)
                   .arg(tree ? QStringLiteral("left(r.record, 2 * (12 + 7 * (s.i / 250000) % 28)) || "
                                              "substr(o.record, 2 * (12 + 7 * (s.i / 250000) % 28) + 1)")
                             : QStringLiteral("r.record"),
                        tree ? QStringLiteral("0") : QStringLiteral("r.symmetry")));
        c->run("DROP TABLE games_base_version");
        if (!tree) c->run("DROP TABLE fuseki CASCADE");
        c->commit();
        c->close();
    }
    ~FirstRulesBase() {
        auto c = open_games_connection(server_params());
        c->run("SET client_min_messages = warning");
        c->run("DROP SCHEMA " + params.value("schema").toString() + " CASCADE");
        c->commit();
    }
};

void BM_UpgradeFirstRulesBase(benchmark::State &state) {
    if (qEnvironmentVariable("EKLO_TEST_PG_HOST").isEmpty()) {
        state.SkipWithError("no PostgreSQL server (EKLO_TEST_PG_*)");
        return;
    }
    for (auto _ : state) {
        const FirstRulesBase base(state.range(0), state.range(1) != 0);
        auto c = open_games_connection(base.params);
        QElapsedTimer timer;
        timer.start();
        const GamesBaseState upgraded = upgrade_games_base(
            *c, base.params, [](const QString &stage, qint64 done, qint64 total) {
                if (qEnvironmentVariableIsSet("EKLO_BENCH_PROGRESS"))
                    fprintf(stderr, "%s %lld/%lld\n", qPrintable(stage), done, total);
            });
        c->commit();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        benchmark::DoNotOptimize(upgraded.version);
        c->close();
    }
    state.counters["games/s"] = benchmark::Counter(static_cast<double>(state.range(0) * state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
// (games, with a fuseki tree): the tree is rebuilt once a record changed.
BENCHMARK(BM_UpgradeFirstRulesBase)
    ->Args({2000, 1})
    ->Args({20000, 1})
    ->Args({100000, 1})
    ->Args({1000000, 1})
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
