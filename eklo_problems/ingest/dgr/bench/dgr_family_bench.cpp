// A folder of 2,000 DGR files (500 families: a task and three answers on 19 x 19 boards stored in
// 21 x 21 grids) read, grouped into families and converted to SGF. Reports files per second.
#include "../tests/dgr_bytes.h"
#include "eklo_problems/ingest/dgr/dgr_family.h"
#include "eklo_problems/ingest/dgr/dgr_family_sgf.h"

#include "eklo_shared/sgf/sgf_points.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

namespace {

using eklo::problems::dgr::testing::DgrBuilder;
namespace sgf = eklo::shared::sgf;

// The grouping check in the timed loop expects exactly this many families, and 500 x 4 files make
// the 2,000 that the rate is based on.
constexpr int FAMILIES = 500;
constexpr int FILES_PER_FAMILY = 4;

QString pt(int x, int y) { return sgf::point_text(x, y); }

// Filled once, on the first call, through the initialiser of a static. The directory is declared
// first because the lambda writes into it.
const QTemporaryDir &folder() {
    static const QTemporaryDir dir;
    static const bool filled = [] {
        std::mt19937 rng(7);
        // Family 7 becomes 7.dgr, 7-1.dgr, 7-2.dgr and 7a.dgr, so grouping has to join both suffix
        // styles to reach the expected count.
        const char *suffixes[FILES_PER_FAMILY] = {"", "-1", "-2", "a"};
        for (int f = 0; f < FAMILIES; ++f) {
            DgrBuilder task(21, 21);
            task.corners(19, 19);
            QList<QString> used;
            for (int s = 0; s < 30; ++s) {
                const QString p = pt(int(rng() % 19), int(rng() % 19));
                // A repeated point is skipped, not drawn again, so a task holds at most 30 stones.
                if (used.contains(p)) continue;
                used.append(p);
                task.stone(p, s % 2 ? 'W' : 'B');
            }
            task.character(pt(int(rng() % 19), 0), QChar(u'±'));
            for (int k = 0; k < FILES_PER_FAMILY; ++k) {
                // Answers start as copies of the task, so the family shares its setup stones.
                DgrBuilder file = task;
                if (k > 0) {
                    QList<QString> free;
                    for (int n = 1; n <= 12; ++n) {
                        QString p;
                        // Ends quickly: at most 30 + 11 of the 361 points are taken.
                        do p = pt(int(rng() % 19), int(rng() % 19));
                        while (used.contains(p) || free.contains(p));
                        free.append(p);
                        file.stone(p, n % 2 ? 'B' : 'W', n);
                    }
                    file.character(pt(0, 18), QChar(u'і'));
                }
                eklo::problems::dgr::testing::write_bytes(dir.path(), QString::number(f) + suffixes[k] + ".dgr",
                                                          file.bytes());
            }
        }
        return true;
    }();
    Q_UNUSED(filled);
    return dir;
}

void BM_FolderToFamilySgf(benchmark::State &state) {
    // The first call writes the files, which keeps that cost and the listing outside the timed
    // loop.
    const QDir dir(folder().path());
    QStringList paths;
    for (const QString &name : dir.entryList({"*.dgr"}, QDir::Files)) paths.append(dir.filePath(name));
    for (auto _ : state) {
        qsizetype chars = 0;
        const auto families = eklo::problems::dgr::collect_dgr_families(paths);
        for (const auto &family : families) chars += eklo::problems::dgr::dgr_family_to_sgf(family).size();
        benchmark::DoNotOptimize(chars);
        if (families.size() != FAMILIES) state.SkipWithError("wrong family count");
    }
    // The count is per iteration; the flag multiplies it by the iterations before dividing by
    // time.
    state.counters["files_per_second"] = benchmark::Counter(double(paths.size()),
                                                            benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FolderToFamilySgf)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
