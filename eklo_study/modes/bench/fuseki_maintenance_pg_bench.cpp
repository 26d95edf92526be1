// The fuseki viewer's maintenance at the size of a 10^6-game base, on the server that EKLO_TEST_PG_*
// name (scripts/pg-cluster.sh start DIR): generated games loaded with COPY into a schema of their
// own, dropped at the end. Figures: the update run of the first `update` games with the real tree
// builder (a savepoint per game); the choice of the next 1,000 missing games once 90% are flagged,
// without and with a partial index on the unflagged games; the update dialog's statistics; VACUUM
// and ANALYZE of a tree of as many nodes as games; the client's memory over an "all" run of every
// game (a builder that adds nothing, so the run measures the reading); the recreation of the tree.
//   fuseki_maintenance_pg_bench [games] [update] [all]      (defaults 1000000, 100000 and 1; an [all]
//   of 0 leaves out the "all" run, the longest part at full size)
#include "eklo_core/event_guard.h"
#include "eklo_games_db/core/bench/generated_games.h"
#include "eklo_games_db/core/fuseki_tables.h"
#include "eklo_games_db/core/games_base.h"
#include "eklo_study/modes/fuseki_maintenance.h"
#include "eklo_study/modes/fuseki_update_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

using namespace eklo::study;

namespace {

class SilentView : public FusekiRunView {
public:
    void log(const QString &) override {}
};

class NothingAdded : public FusekiGameAdder {
public:
    qint64 add(qint64, const QString &, const std::optional<QString> &, eklo::book::Connection &) override { return 0; }
};

double best_ms(const std::function<void()> &run, int runs = 3) {
    double best = 1e18;
    for (int k = 0; k < runs; ++k) {
        QElapsedTimer t;
        t.start();
        run();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

long peak_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    if (qEnvironmentVariableIsEmpty("EKLO_TEST_PG_HOST")) {
        std::printf("(no EKLO_TEST_PG_* server: nothing to measure)\n");
        return 0;
    }
    const int game_count = argc > 1 ? std::max(2000, atoi(argv[1])) : 1000000;
    const int update_count = argc > 2 ? std::clamp(atoi(argv[2]), 100, game_count) : std::min(100000, game_count);
    const bool all_run = argc <= 3 || atoi(argv[3]) != 0;
    const QString schema = QStringLiteral("bench_fuseki_maintenance");
    eklo::games::ConnParams params{{"host", qEnvironmentVariable("EKLO_TEST_PG_HOST")},
                                   {"port", qEnvironmentVariable("EKLO_TEST_PG_PORT")},
                                   {"database", qEnvironmentVariable("EKLO_TEST_PG_DATABASE")},
                                   {"user", qEnvironmentVariable("EKLO_TEST_PG_USER")},
                                   {"password", qEnvironmentVariable("EKLO_TEST_PG_PASSWORD")}};
    const auto plain = params;
    {
        auto c = eklo::games::open_games_connection(plain);
        c->run(QStringLiteral("SET client_min_messages = warning"));
        c->run(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
        c->run(QStringLiteral("CREATE SCHEMA %1").arg(schema));
        c->commit();
        c->close();
    }
    params.insert(QStringLiteral("schema"), schema);

    QElapsedTimer made;
    made.start();
    QTemporaryDir files(QDir::tempPath() + QStringLiteral("/fuseki-maintenance-bench-XXXXXX"));
    QFile::setPermissions(files.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                            QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    QFile games_file(files.filePath(QStringLiteral("gogames.tsv")));
    games_file.open(QIODevice::WriteOnly);
    std::mt19937 random(1000000);
    std::uniform_int_distribution<int> length(40, 120), player(1, 400), coin(0, 1);
    for (int g = 1; g <= game_count; ++g) {
        const QString record = eklo::games::bench::generated_record(random, length(random));
        const int black = player(random);
        const int white = black % 400 + 1; // never the same player on both sides
        games_file.write(QByteArray::number(g) + '\t' + QByteArray::number(black) + '\t' + QByteArray::number(white) +
                         '\t' + QByteArray::number(record.size() / 2) + '\t' + (coin(random) ? "B+R" : "W+R") + '\t' +
                         record.toLatin1() + "\t0\n");
    }
    games_file.close();
    QFile::setPermissions(games_file.fileName(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    {
        auto c = eklo::games::open_games_connection(params);
        eklo::games::create_games_base(*c);
        c->commit();
        c->run(QStringLiteral("INSERT INTO players (Player_ID, Player_Name) SELECT g, 'Player ' || g "
                              "FROM generate_series(1, 400) g"));
        c->run(QStringLiteral("COPY gogames (Game_ID, Black_Player_ID, White_Player_ID, Num_Moves, Result, "
                              "Game_Record, pattern_flags) FROM '%1'")
                   .arg(games_file.fileName()));
        c->commit();
        c->run(QStringLiteral("ANALYZE gogames"));
        c->commit();
        c->close();
    }
    eklo::games::recreate_fuseki_tree(params);
    std::printf("base: %d games generated and loaded in %.1f s\n", game_count, made.nsecsElapsed() / 1e9);
    std::fflush(stdout);

    SilentView view;
    FusekiRunContext context;
    context.conn_params = params;
    context.view = &view;
    {
        FusekiUpdateRequest request;
        request.from_id = QStringLiteral("1");
        request.count = QString::number(update_count);
        QElapsedTimer t;
        t.start();
        const FusekiRunOutcome out = run_fuseki_update(context, request);
        const double seconds = t.nsecsElapsed() / 1e9;
        std::printf("update run, %d games, real builder: %.1f s, %.0f games/s (%d added, %d errors)\n", out.total,
                    seconds, out.total / seconds, out.successes, out.errors);
        std::fflush(stdout);
    }

    const int flagged = game_count / 10 * 9;
    {
        auto c = eklo::games::open_games_connection(params);
        c->run(QStringLiteral("UPDATE gogames SET pattern_flags = pattern_flags | 1 WHERE game_id <= ?"), {flagged});
        c->commit();
        c->set_autocommit(true);
        c->run(QStringLiteral("VACUUM ANALYZE gogames"));
        // The update run's choice of the next games (range mode, only the missing ones).
        const QString next_missing = QStringLiteral("SELECT game_id FROM gogames WHERE game_id >= 1 AND "
                                                    "(pattern_flags & 1) = 0 ORDER BY game_id LIMIT 1000");
        const double plain_ms = best_ms([&] { c->run(next_missing); });
        c->run(QStringLiteral("CREATE INDEX bench_unflagged ON gogames (game_id) WHERE pattern_flags & 1 = 0"));
        c->run(QStringLiteral("ANALYZE gogames"));
        const double indexed_ms = best_ms([&] { c->run(next_missing); });
        const QString index_size =
            c->run(QStringLiteral("SELECT pg_size_pretty(pg_relation_size('bench_unflagged'))")).rows[0][0].toString();
        c->run(QStringLiteral("DROP INDEX bench_unflagged"));
        std::printf("next 1,000 missing games after %d flagged: %.1f ms; with the partial index: %.2f ms (%s)\n",
                    flagged, plain_ms, indexed_ms, qPrintable(index_size));
        const double stats_ms = best_ms([&] { fuseki_update_stats_text(params, QString()); });
        std::printf("update dialog statistics: %.1f ms\n", stats_ms);

        // A tree of as many nodes as games: the nodes the update run made, the rest added flat.
        c->run(QStringLiteral("INSERT INTO fuseki (parent_id, move_coord, position_hash, n_games, n_win) "
                              "SELECT 0, 'A' || (g % 9 + 1), g, 1, g % 2 FROM generate_series(1, "
                              "greatest(0, ? - (SELECT count(*) FROM fuseki))) g"),
               {game_count});
        const qint64 nodes = c->run(QStringLiteral("SELECT count(*) FROM fuseki")).rows[0][0].toLongLong();
        QElapsedTimer t;
        t.start();
        c->run(QStringLiteral("VACUUM fuseki"));
        const double vacuum_ms = t.nsecsElapsed() / 1e6;
        t.restart();
        c->run(QStringLiteral("ANALYZE fuseki"));
        const double analyze_ms = t.nsecsElapsed() / 1e6;
        std::printf("VACUUM and ANALYZE of a %lld-node tree: %.0f + %.0f ms\n", nodes, vacuum_ms, analyze_ms);
        c->close();
    }
    if (all_run) {
        FusekiRunContext all = context;
        all.make_adder = [](const auto &, const auto &) { return std::make_unique<NothingAdded>(); };
        FusekiUpdateRequest request;
        request.mode = QStringLiteral("all");
        request.only_missing = false;
        const long before = peak_rss_kb();
        QElapsedTimer t;
        t.start();
        const FusekiRunOutcome out = run_fuseki_update(all, request);
        std::printf("\"all\" run over %d games (nothing added): %.1f s, peak client memory %.1f MB (%.1f MB before)\n",
                    out.total, t.nsecsElapsed() / 1e9, peak_rss_kb() / 1024.0, before / 1024.0);
    }
    {
        QElapsedTimer t;
        t.start();
        eklo::games::recreate_fuseki_tree(params);
        std::printf("recreation with %d flagged games: %.1f s\n", flagged, t.nsecsElapsed() / 1e9);
    }
    auto c = eklo::games::open_games_connection(plain);
    c->run(QStringLiteral("SET client_min_messages = warning"));
    c->run(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema));
    c->commit();
    return 0;
}
