// Source collection over a folder of 5,000 DGR files, and the scope and caption proposals of
// 1,000 frames against them.
#include "eklo_book/editor/dgr/workflow/dgr_workflow_scope.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflows.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace eklo::book::editor;
using namespace eklo::book::editor::dgr_workflows;

namespace {

// The lazy prefix grows only until the rest fits, so "book-3-7.dgr" gives group 3 and number 7.
// The number part is optional.
const QString PATTERN = QStringLiteral(R"(.*?(?P<group>\d+)(?:-(?P<number>\d+))?\.dgr)");

void BM_CollectSources5000(benchmark::State &state) {
    QTemporaryDir dir;
    for (int i = 0; i < 5000; ++i) {
        // Makes 100 groups of 50 files, numbered from 0: i = 4999 gives book-100-49.dgr.
        QFile file(dir.filePath(QStringLiteral("book-%1-%2.dgr").arg(i / 50 + 1).arg(i % 50)));
        file.open(QIODevice::WriteOnly);
        file.write("x");
    }
    // Only this loop is timed. Each file above was closed by its destructor, so its byte is
    // written before timing starts.
    for (auto _ : state) benchmark::DoNotOptimize(collect_sources(dir.path(), PATTERN).sources.size());
}
BENCHMARK(BM_CollectSources5000)->Unit(benchmark::kMillisecond);

void BM_ScopeAndProposals1000Frames(benchmark::State &state) {
    QList<WorkflowSource> sources;
    // Groups of five, numbered 0 to 4: i = 7 gives /d/2-2.dgr with group 2 and number 2.
    for (int i = 0; i < 5000; ++i)
        sources << WorkflowSource{
            QStringLiteral("/d/%1-%2.dgr").arg(i / 5 + 1).arg(i % 5), i / 5 + 1, i % 5, {}, {}, {}, {}};
    QList<BookTarget> targets;
    for (int i = 0; i < 1000; ++i) {
        BookTarget t;
        t.page = i / 4 + 1;
        t.position = i % 4 + 1;
        // Titles follow the same groups of five: a task first, then answers а to г. For i = 7 the
        // title is "Ответ 2б".
        t.title = i % 5 == 0 ? QStringLiteral("Задача %1").arg(i / 5 + 1)
                             : QStringLiteral("Ответ %1%2").arg(i / 5 + 1).arg(QChar(u'а' + i % 5 - 1));
        targets << t;
    }
    for (auto _ : state) {
        // The 1,000 titles carry task numbers 1 to 200, which the bounds here match.
        const Scoped scoped = select_scope(sources, targets, "tasks", "tasks", 1, 200, {});
        benchmark::DoNotOptimize(suggest_mapping(scoped.first, scoped.second, "tasks").size());
    }
}
BENCHMARK(BM_ScopeAndProposals1000Frames)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
