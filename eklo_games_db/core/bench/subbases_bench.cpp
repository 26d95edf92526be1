// A sub-base file of 1,000 records loaded and saved whole.
#include "eklo_games_db/core/subbase_manager.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using eklo::core::OrderedJson;

// Writes through SubBaseManager itself, so both benchmarks start from a file in the manager's own
// format. The returned path lies inside dir and is valid only while dir exists, as QTemporaryDir
// deletes its folder when destroyed.
QString write_records(const QTemporaryDir &dir, int count) {
    const QString path = dir.filePath(QStringLiteral("subbases.json"));
    eklo::games::SubBaseManager m(path);
    for (int i = 0; i < count; ++i) {
        eklo::games::SubBaseConfig c;
        c.id = QStringLiteral("sub_%1").arg(i);
        c.name = QStringLiteral("Партии %1").arg(i);
        c.table_prefix = QStringLiteral("sb%1_").arg(i);
        c.created_date = QStringLiteral("2024-03-05 14:07:09");
        c.filters = OrderedJson::make_object(
            {{QStringLiteral("players"), OrderedJson::make_array({QStringLiteral("A"), QStringLiteral("B")})},
             {QStringLiteral("date_from"), QStringLiteral("2001")}});
        m.subbases.append(c);
    }
    m.save();
    return path;
}

void BM_LoadSubBases(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = write_records(dir, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A fresh manager per iteration, so the time covers its construction from the file and its
        // destruction.
        eklo::games::SubBaseManager m(path);
        // Uses the loaded list, so that the compiler cannot drop the work as having no effect.
        benchmark::DoNotOptimize(m.subbases.size());
    }
}
BENCHMARK(BM_LoadSubBases)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SaveSubBases(benchmark::State &state) {
    QTemporaryDir dir;
    // Built outside the timed loop: only save() is measured, each round writing the same records
    // again.
    eklo::games::SubBaseManager m(write_records(dir, static_cast<int>(state.range(0))));
    for (auto _ : state) m.save();
}
BENCHMARK(BM_SaveSubBases)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
