// Imports into a games base of its own on the server named by EKLO_TEST_PG_* (skipped without
// one): new games without and with the fuseki tree, duplicates, four importers at once, the bulk
// tree with a commit per 1,000 games and per 10, and the duplicate lookup and node-by-hash times at
// the base size reached. EKLO_GAMES_BENCH_GAMES sets the number of new games (default 5,000).
#include "eklo_book/db/postgres_pool.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/event_guard.h"
#include "eklo_games_db/core/bench/generated_games.h"
#include "eklo_games_db/core/fuseki_builder_v2.h"
#include "eklo_games_db/core/fuseki_tables.h"
#include "eklo_games_db/core/games_base.h"
#include "eklo_games_db/importers/postgresql_games_importer.h"
#include "eklo_games_db/importers/tests/importer_test_peer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUuid>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <thread>
#include <vector>

using namespace eklo::games;

namespace {

// A count from the environment, or the default.
int count_from(const char *variable, int fallback) {
    const int n = qEnvironmentVariableIntValue(variable);
    return n > 0 ? n : fallback;
}

int game_count() { return count_from("EKLO_GAMES_BENCH_GAMES", 5000); }

// A fresh schema with a games base and its tree; dropped at the end.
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
        c->close();
        recreate_fuseki_tree(params);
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

std::vector<QString> games(int n, unsigned seed, int offset) {
    std::mt19937 rng(seed);
    std::vector<QString> out;
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out.push_back(bench::generated_sgf(rng, offset + i));
    return out;
}

double import_all(const ConnParams &params, const std::vector<QString> &texts, bool fuseki) {
    PostgreSQLGamesImporter importer(params, false);
    ImportOptions o;
    o.update_fuseki = fuseki;
    QElapsedTimer t;
    t.start();
    for (const QString &g : texts) PostgreSQLGamesImporterTestPeer(importer).import_single_game(g, o);
    return texts.size() / (t.nsecsElapsed() / 1e9);
}

void BM_GamesBaseImport(benchmark::State &state) {
    BenchBase base;
    if (!base.ok) {
        state.SkipWithError("EKLO_TEST_PG_* not set");
        return;
    }
    const int n = game_count();
    for (auto _ : state) {
        const auto first = games(n, 1, 0);
        state.counters["new_per_s"] = import_all(base.params, first, false);
        state.counters["duplicates_per_s"] = import_all(base.params, first, false);
        // Four importers at once, each with games of its own.
        std::vector<std::vector<QString>> parts;
        for (int k = 0; k < 4; ++k) parts.push_back(games(n / 4, 10 + k, n * (k + 1)));
        QElapsedTimer t;
        t.start();
        std::vector<std::thread> threads;
        for (int k = 0; k < 4; ++k)
            threads.emplace_back([&, k] { import_all(base.params, parts[static_cast<size_t>(k)], false); });
        for (auto &th : threads) th.join();
        state.counters["four_importers_per_s"] = (n / 4 * 4) / (t.nsecsElapsed() / 1e9);
        state.counters["with_tree_per_s"] = import_all(base.params, games(n / 5, 20, 9 * n), true);

        // The bulk tree over every stored game, a commit per 1,000.
        recreate_fuseki_tree(base.params);
        auto c = open_games_connection(base.params);
        const auto rows = c->run("SELECT Game_ID, Game_Record, Result FROM gogames ORDER BY Game_ID").rows;
        c->commit();
        FusekiTreeBuilderV2 builder(base.params);
        const auto bulk_tree_per_s = [&](qsizetype games_per_commit) {
            t.restart();
            for (qsizetype i = 0; i < rows.size(); i += games_per_commit) {
                eklo::book::Transaction tx(*c);
                for (qsizetype j = i; j < std::min(rows.size(), i + games_per_commit); ++j) {
                    builder.add_game_to_fuseki(rows[j][0].toLongLong(), rows[j][1].toString(), rows[j][2].toString(),
                                               c.get());
                }
            }
            return rows.size() / (t.nsecsElapsed() / 1e9);
        };
        state.counters["bulk_tree_per_s"] = bulk_tree_per_s(1000);
        // Again with a commit per 10 games, as the fuseki viewer's update run commits.
        c->close();
        recreate_fuseki_tree(base.params);
        c = open_games_connection(base.params);
        state.counters["bulk_tree_commit_per_10_per_s"] = bulk_tree_per_s(10);

        // Lookups at the size reached.
        const QString probe = rows.value(rows.size() / 2).value(1).toString();
        const qint64 hash =
            c->run("SELECT position_hash FROM fuseki ORDER BY move_id DESC LIMIT 1").rows[0][0].toLongLong();
        t.restart();
        for (int k = 0; k < 200; ++k) {
            c->run("SELECT Game_ID FROM gogames WHERE Game_Record = ? LIMIT 1", {probe});
            c->run("SELECT move_id FROM fuseki WHERE position_hash = ? LIMIT 1", {hash});
        }
        state.counters["lookup_pair_ms"] = t.nsecsElapsed() / 1e6 / 200;
        state.counters["games_in_base"] = static_cast<double>(rows.size());
        c->rollback();
        c->close();
    }
}
BENCHMARK(BM_GamesBaseImport)->Iterations(1)->Unit(benchmark::kSecond);

// The import of EKLO_GAMES_BENCH_TREE_GAMES new games (default 100,000) with the fuseki tree into an
// empty base, as one importer adds a large collection: the whole run and its last tenth.
void BM_LargeImportWithTheTree(benchmark::State &state) {
    BenchBase base;
    if (!base.ok) return state.SkipWithError("EKLO_TEST_PG_* not set");
    const int n = count_from("EKLO_GAMES_BENCH_TREE_GAMES", 100000);
    for (auto _ : state) {
        const auto all = games(n, 30, 0);
        const auto tenth = static_cast<qsizetype>(all.size()) / 10;
        const std::vector<QString> first(all.begin(), all.end() - tenth), last(all.end() - tenth, all.end());
        QElapsedTimer t;
        t.start();
        import_all(base.params, first, true);
        const double last_per_s = import_all(base.params, last, true);
        state.counters["with_tree_per_s"] = n / (t.nsecsElapsed() / 1e9);
        state.counters["last_tenth_per_s"] = last_per_s;
        state.counters["games"] = n;
    }
}
BENCHMARK(BM_LargeImportWithTheTree)->Iterations(1)->Unit(benchmark::kSecond);

// The duplicate lookup and a node by hash in a base of EKLO_GAMES_BENCH_BASE games and as many tree
// nodes (default 1,000,000), filled by the server itself.
void BM_LookupsInALargeBase(benchmark::State &state) {
    BenchBase base;
    if (!base.ok) {
        state.SkipWithError("EKLO_TEST_PG_* not set");
        return;
    }
    const int n = qEnvironmentVariableIntValue("EKLO_GAMES_BENCH_BASE") > 0
                      ? qEnvironmentVariableIntValue("EKLO_GAMES_BENCH_BASE")
                      : 1000000;
    auto c = open_games_connection(base.params);
    c->run("INSERT INTO players (Player_Name) VALUES ('a'), ('b')");
    c->run("INSERT INTO gogames (Black_Player_ID, White_Player_ID, Num_Moves, Game_Record) SELECT 1, 2, 100, "
           "translate(repeat(md5(i::text), 6), 'abcdef0', 'ABCDEFG') FROM generate_series(1, ?) i",
           {n});
    c->run("INSERT INTO fuseki (parent_id, move_coord, position_hash) SELECT 0, 'G4', "
           "('x' || substr(md5(i::text), 1, 16))::bit(64)::bigint FROM generate_series(1, ?) i",
           {n});
    c->commit();
    c->run("ANALYZE gogames");
    c->run("ANALYZE fuseki");
    c->commit();
    QStringList records;
    QList<qint64> hashes;
    const auto sample = c->run(
        "SELECT g.Game_Record, f.position_hash FROM gogames g JOIN fuseki f ON f.move_id = g.Game_ID "
        "WHERE g.Game_ID % 9973 = 0");
    for (const QVariantList &r : sample.rows) {
        records << r[0].toString();
        hashes << r[1].toLongLong();
    }
    c->rollback();
    qsizetype i = 0;
    for (auto _ : state) {
        const auto k = i++ % records.size();
        c->run("SELECT Game_ID FROM gogames WHERE Game_Record = ? ORDER BY Game_ID LIMIT 1", {records[k]});
        c->run("SELECT move_id FROM fuseki WHERE position_hash = ? AND move_id <> ? LIMIT 1", {hashes[k], 0});
    }
    c->rollback();
    state.counters["games_in_base"] = n;
    c->close();
}
BENCHMARK(BM_LookupsInALargeBase)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
