// Section rules at book scale: the analysis of 5,000 files against 1,000 frames (two rules, tasks
// and answers by their numbers, sequential diagrams by caption series), and the plan of 500 task
// families built from DGR files.
#include "eklo_book/editor/dgr/planning/dgr_structure_rules.h"
#include "eklo_book/editor/dgr/planning/dgr_structure_rules_plan.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace eklo::book::editor;
using namespace eklo::book::editor::dgr_structure_rules;
using eklo::problems::dgr::testing::DgrBuilder;
using eklo::problems::dgr::testing::write_bytes;

namespace {

BookTarget frame(int page, int position, qint64 link, const QString &title) {
    BookTarget t;
    t.page = page;
    t.position = position;
    t.link_id = link;
    t.title = title;
    return t;
}

// Times analyze_rules alone; the files, frames and rules are all made before the loop.
void BM_AnalyzeRules5000Files1000Frames(benchmark::State &state) {
    QTemporaryDir dir;
    for (int i = 1; i <= 2500; ++i) {
        // Two names for each of 2,500 numbers make the 5,000 files. Opening for writing is enough
        // to create a file, and each one stays empty and is closed when f goes out of scope.
        for (const QString &name : {QStringLiteral("D-1-%1.DGR").arg(i), QStringLiteral("T_1-p%1.DGR").arg(i)}) {
            QFile f(QDir(dir.path()).filePath(name));
            f.open(QIODevice::WriteOnly);
        }
    }
    QList<BookTarget> frames;
    SectionContext context;
    for (int i = 0; i < 1000; ++i) {
        // Four frames a page over 250 pages. The titles change between pages 125 and 126: i = 499
        // is page 125, position 4, "Диаграмма 500", and i = 500 is page 126, position 1, "Задача
        // 1".
        const int page = 1 + i / 4, position = 1 + i % 4;
        frames << frame(page, position, i + 1,
                        page <= 125 ? QStringLiteral("Диаграмма %1").arg(i + 1)
                                    : QStringLiteral("Задача %1").arg(i - 499));
        // The key is the link id given to the frame just above, so the two must stay equal. All
        // frames share one owner path.
        context.owners.insert(i + 1, {{1, 1}});
    }
    StructureRule diagrams = default_rule(dir.path(), "diagrams");
    // D-1-7.DGR fits this template with prefix D, H1 1 and number 7. The T_ files use an
    // underscore and a p, which the template of the tasks rule spells out.
    diagrams.templates = {{"diagram", "{prefix}-{H1}-{number}.DGR"}};
    diagrams.last = 125;
    StructureRule tasks = default_rule(dir.path(), "tasks");
    tasks.templates = {{"task", "{prefix}_{H1}-p{task}.DGR"}};
    tasks.first = 126;
    // The page ranges of the two rules meet without overlapping, at the same page where the frame
    // titles switch from diagrams to tasks.
    tasks.last = 250;
    for (auto _ : state) benchmark::DoNotOptimize(analyze_rules({diagrams, tasks}, frames, context));
    state.counters["files"] = 5000;
    state.counters["frames"] = 1000;
}
BENCHMARK(BM_AnalyzeRules5000Files1000Frames)->Unit(benchmark::kMillisecond)->Iterations(3);

// The analysis is put together by hand instead of coming from analyze_rules, so only the building
// of the plan is timed. The sources, the targets and the mapping must therefore agree with each
// other here.
void BM_BuildRulesPlan500Families(benchmark::State &state) {
    QTemporaryDir dir;
    RuleAnalysis analysis;
    StructureRule tasks = default_rule(dir.path(), "tasks");
    StructureRule answers = default_rule(dir.path(), "answers");
    // Ties the answers to the other rule by its id, the same string that the task sources carry in
    // rule_id.
    answers.tasks_rule = "tasks";
    analysis.rules = {tasks, answers};
    dgr_workflows::SourceMapping mapping;
    const QByteArray task = DgrBuilder(9, 9).stone("cc", 'B').stone("dd", 'W').bytes();
    // The answer repeats the two stones of the task and adds one move numbered 1, so both files of
    // a family share the same starting position.
    const QByteArray answer = DgrBuilder(9, 9).stone("cc", 'B').stone("dd", 'W').stone("ee", 'B', 1).bytes();
    for (int t = 1; t <= 500; ++t)
        for (int k = 0; k < 2; ++k) {
            const QString name = k ? QStringLiteral("T-%1a.DGR").arg(t) : QStringLiteral("T-%1.DGR").arg(t);
            RuleSource s;
            s.path = write_bytes(dir.path(), name, k ? answer : task);
            s.rule_id = k ? QStringLiteral("answers") : QStringLiteral("tasks");
            s.role = s.kind = k ? QStringLiteral("answer") : QStringLiteral("task");
            s.fields = QMap<QString, QString>{{"chapter", "1"}};
            s.section = SectionPath{{1, 1}};
            // Task and answer of one family share the group t and differ in number: 0 for the
            // task, 1 for the answer.
            s.group = t;
            s.number = k;
            analysis.sources << s;
            // Numbers the 1,000 files in a row, four to a page. For t = 3 and k = 1 the slot is 5:
            // page 2, position 2, link 6. The target and the mapping entry are both computed from
            // it, so each file name leads to an existing frame.
            const int slot = 2 * (t - 1) + k;
            analysis.targets << frame(1 + slot / 4, 1 + slot % 4, slot + 1, {});
            mapping.insert(name, QVariantMap{{"page", 1 + slot / 4}, {"position", 1 + slot % 4}});
        }
    for (auto _ : state) benchmark::DoNotOptimize(build_rules_plan(analysis, mapping));
    state.counters["families"] = 500;
}
// The fixed count keeps the library from calling the function again with growing iteration counts,
// which would write the 1,000 files anew each time.
BENCHMARK(BM_BuildRulesPlan500Families)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
