// Figures of "Problem Trash" over a large trash, on the server that EKLO_TEST_PG_* name
// (scripts/pg-cluster.sh start DIR): generated problems with their origins, all moved to the
// trash, then the window opened (the list read and the model-backed table filled) and reloaded.
//   trash_dialog_bench [problems=100000]
// The rows go into schemas of their own that are dropped at the end; the window is offscreen.
#include "eklo_problems/unified_editor/trash_dialog.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace eklo::problems;

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int problems = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const QByteArray host = qgetenv("EKLO_TEST_PG_HOST");
    if (host.isEmpty()) {
        std::printf("(no EKLO_TEST_PG_* server: nothing to measure)\n");
        return 0;
    }
    eklo::book::PostgresParams params{QString::fromLocal8Bit(host),
                                      qEnvironmentVariableIntValue("EKLO_TEST_PG_PORT"),
                                      qEnvironmentVariable("EKLO_TEST_PG_DATABASE"),
                                      qEnvironmentVariable("EKLO_TEST_PG_USER"),
                                      qEnvironmentVariable("EKLO_TEST_PG_PASSWORD"),
                                      {},
                                      5};
    UnifiedProblemsSchemas schemas{QStringLiteral("bench_t_problems"), QStringLiteral("bench_t_staging"),
                                   QStringLiteral("bench_t_books")};
    UnifiedProblemsRepository repo(params, schemas);
    auto &c = repo.conn();
    const auto run = [&](const char *statement, const QVariantList &p = {}) {
        c.run(repo.sql(QString::fromUtf8(statement)), p);
    };
    run("SET client_min_messages = warning");
    run("DROP SCHEMA IF EXISTS {problems} CASCADE");
    run("DROP SCHEMA IF EXISTS {staging} CASCADE");
    c.commit();
    repo.initialize_schema();
    repo.ensure_support_tables();

    QElapsedTimer gen;
    gen.start();
    run("INSERT INTO {problems}.source (code, name, source_kind) SELECT 'src' || g, 'Source ' || g, "
        "CASE WHEN g % 3 = 0 THEN 'book' ELSE 'website' END FROM generate_series(1, 20) g");
    run("INSERT INTO {problems}.problem (problem_id, region_kind, board_width, board_height, to_play, canonical_sgf, "
        "position_sha256, tree_sha256, transform_name, color_normalized, normalization_policy, stone_count, "
        "solution_variations_count, rating, difficulty_group, rating_uncertain, problem_type, problem_goal) "
        "SELECT g, CASE WHEN g % 4 = 0 THEN 'side' ELSE 'corner' END, 19, 19, CASE WHEN g % 5 = 0 THEN 'W' ELSE 'B' "
        "END, '(;SZ[19]AB[aa];B[bb])', lpad(to_hex(g), 64, '0'), lpad(to_hex(g), 64, '0'), 'identity', false, "
        "'black_to_play_bottom_left_v3', g % 40, g % 3, (g * 37) % 3900 + 1, 'Intermediate', g % 2 = 0, "
        "(ARRAY['life_and_death', 'tesuji', 'endgame', NULL])[g % 4 + 1], (ARRAY['kill', 'live', NULL])[g % 3 + 1] "
        "FROM generate_series(1, ?) g",
        {problems});
    run("SELECT setval(pg_get_serial_sequence('{problems}.problem', 'problem_id'), ?)", {problems});
    run("INSERT INTO {staging}.source_item (source_item_id, source_id, external_id, raw_sgf, payload_sha256, "
        "ingest_status) SELECT g, g % 20 + 1, 'ext-' || g, '(;)', lpad(to_hex(g), 64, '0'), 'normalized' "
        "FROM generate_series(1, ? * 11 / 10) g",
        {problems});
    run("INSERT INTO {problems}.problem_origin (problem_id, source_item_id) SELECT CASE WHEN g <= ? THEN g ELSE "
        "(g::bigint * 7919) % ? + 1 END, g FROM generate_series(1, ? * 11 / 10) g",
        {problems, problems, problems});
    c.commit();
    QList<qint64> ids;
    ids.reserve(problems);
    for (qint64 id = 1; id <= problems; ++id) ids << id;
    repo.trash_problems(ids);
    std::printf("%-44s %10.2f s (%d problems trashed)\n", "generating and trashing", gen.nsecsElapsed() / 1e9,
                problems);

    double list_best = 1e300, open_best = 1e300, reload_best = 1e300;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        const qsizetype listed = repo.list_trashed_problems().size();
        list_best = std::min(list_best, t.nsecsElapsed() / 1e6);
        if (listed != problems) std::printf("listed %lld\n", static_cast<long long>(listed));
        t.restart();
        auto dialog = std::make_unique<TrashDialog>(nullptr, repo);
        dialog->show();
        QApplication::processEvents();
        open_best = std::min(open_best, t.nsecsElapsed() / 1e6);
        t.restart();
        dialog->reload();
        QApplication::processEvents();
        reload_best = std::min(reload_best, t.nsecsElapsed() / 1e6);
    }
    std::printf("%-44s %10.2f ms\n", "list_trashed_problems alone", list_best);
    std::printf("%-44s %10.2f ms\n", "opening the trash window, shown", open_best);
    std::printf("%-44s %10.2f ms\n", "Refresh of the trash window", reload_best);

    run("DROP SCHEMA {problems} CASCADE");
    run("DROP SCHEMA {staging} CASCADE");
    c.commit();
    return 0;
}
