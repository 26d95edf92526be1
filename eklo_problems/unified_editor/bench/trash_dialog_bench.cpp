// Figures of "Problem Trash" over a large trash, on the server that EKLO_TEST_PG_* name
// (scripts/pg-cluster.sh start DIR): generated problems with their origins, all moved to the
// trash (with the statistics of the base before it), then the window opened (the list read and the
// model-backed table filled) and reloaded.
//   trash_dialog_bench [problems=100000]
// The rows go into schemas of their own that are dropped at the end; the window is offscreen.
#include "eklo_core/event_guard.h"
#include "eklo_problems/ingest/bench/generated_problems.h"
#include "eklo_problems/unified_editor/trash_dialog.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace eklo::problems;

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    const int problems = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const auto params = bench::server_from_environment();
    if (!params) {
        std::printf("(no EKLO_TEST_PG_* server: nothing to measure)\n");
        return 0;
    }
    UnifiedProblemsSchemas schemas{QStringLiteral("bench_t_problems"), QStringLiteral("bench_t_staging"),
                                   QStringLiteral("bench_t_books")};
    UnifiedProblemsRepository repo(*params, schemas);
    auto &c = repo.conn();
    const auto run = [&](const char *statement, const QVariantList &p = {}) {
        bench::run_statement(repo, statement, p);
    };

    QElapsedTimer gen;
    gen.start();
    bench::generate_problems(repo, problems);
    c.commit();
    // The statistics the server takes on its own before the trash: none of the problems is trashed.
    c.set_autocommit(true);
    run("ANALYZE {problems}.problem");
    c.set_autocommit(false);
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
