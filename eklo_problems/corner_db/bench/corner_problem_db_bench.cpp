// The corner problem database at 100,000 problems: reopening the file (the fills find nothing to
// do), one insert on disk, a lookup by position codes and the newest-problems list.
#include "eklo_problems/corner_db/corner_problem_db.h"
#include "eklo_problems/corner_db/problems_base.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

using namespace eklo::problems::corner;

// The row count also fixes the probe: the position of row PROBLEMS / 2 is the one that the lookup
// benchmark searches for.
constexpr int PROBLEMS = 100000;

// Builds one temporary database file that the benchmarks share. The order of the members matters:
// path is computed from dir, so dir has to be declared first.
struct Filled {
    QTemporaryDir dir;
    QString path;
    Coords probe_black, probe_white;
    Filled() : path(dir.filePath("corner_probs.sqlite")) {
        CornerProblemDB db(path);
        db.add_source("S", "Source");
        std::mt19937 rng(72);
        std::uniform_int_distribution<int> coordinate(1, 7), stones(3, 9);
        // One transaction around the whole loop keeps the fill from paying for a commit on each
        // row.
        db.conn().run("BEGIN");
        for (int i = 0; i < PROBLEMS; ++i) {
            Coords black, white;
            for (int s = stones(rng); s > 0; --s) black.push_back({coordinate(rng), 12 + coordinate(rng)});
            for (int s = stones(rng); s > 0; --s) white.push_back({coordinate(rng), 12 + coordinate(rng)});
            // The codes come from position_codes, the function find_duplicate uses, so the probe
            // position can be found again.
            const PositionCodes codes = position_codes(black, white);
            // Plain SQL skips the work insert_problem does per row. The values still fit the
            // schema: N_Prob runs from 1 without repeats inside source S, and difficulty 24 is
            // what compute_difficulty gives for "5 kyu" (14 + 2 * 5).
            db.conn().run("INSERT INTO Corner_Prob (Cod_B, Cod_W, Question, CodSource, N_Prob, Level, Difficulty, "
                          "RealWidth, RealHeight, SGF) VALUES (?, ?, 'Q', 'S', ?, '5 kyu', 24, 7, 7, '(;AB[aa])')",
                          {codes.cod_b, codes.cod_w, i + 1});
            if (i == PROBLEMS / 2) probe_black = black, probe_white = white;
        }
        db.conn().commit();
        db.close();
        // A new table is created without CorrectVar, so the first opening cannot fill it. This
        // second opening adds the column and writes 100,000 values, work that would otherwise land
        // in the first timed reopen.
        CornerProblemDB again(path); // the late column and its fill, once
    }
};

// The file is built on the first call and lives until the program ends, so rows added by
// BM_InsertProblem are still there for the benchmarks after it.
Filled &filled() {
    static Filled f;
    return f;
}

void BM_Reopen(benchmark::State &state) {
    // Taking the path before the loop keeps the building of the file out of the measured time.
    const QString path = filled().path;
    for (auto _ : state) CornerProblemDB db(path);
}
BENCHMARK(BM_Reopen)->Unit(benchmark::kMillisecond);

void BM_InsertProblem(benchmark::State &state) {
    CornerProblemDB db(filled().path);
    int i = 0;
    // The counter gives each problem its own question. With a repeated one the composite unique
    // index would make the insert a no-op, and the benchmark would time ignored rows.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            db.insert_problem({{1, 19}, {2, 18}}, {{3, 17}}, {.question = QString::number(++i), .cod_source = "S"}));
}
BENCHMARK(BM_InsertProblem)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_FindByPositionCodes(benchmark::State &state) {
    CornerProblemDB db(filled().path);
    for (auto _ : state) benchmark::DoNotOptimize(db.find_duplicate(filled().probe_black, filled().probe_white));
}
BENCHMARK(BM_FindByPositionCodes)->Unit(benchmark::kMicrosecond);

void BM_ListRecent(benchmark::State &state) {
    CornerProblemDB db(filled().path);
    for (auto _ : state) benchmark::DoNotOptimize(db.list_recent());
}
BENCHMARK(BM_ListRecent)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
