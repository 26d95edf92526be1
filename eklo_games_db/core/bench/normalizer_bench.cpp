// Records normalised per second (with symmetry detection) on one core, over generated games.
#include "eklo_games_db/core/bench/generated_games.h"
#include "eklo_games_db/core/game_normalizer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_NormalizeWithSymmetryDetection(benchmark::State &state) {
    // The fixed seed repeats the same games on each run, so that timings can be compared.
    std::mt19937 rng(45);
    std::vector<QString> records;
    for (int i = 0; i < 10000; ++i)
        records.push_back(eklo::games::bench::generated_record(rng, static_cast<int>(state.range(0))));
    // Records and normalizer are made before the timed loop, so their cost is not measured.
    const eklo::games::GameNormalizer n;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(n.normalize_with_symmetry_detection(records[i++ % records.size()]));
    }
    state.SetItemsProcessed(state.iterations());
}
// The argument is the number of moves per record; above 225 the generator would run out of free
// points and never return.
BENCHMARK(BM_NormalizeWithSymmetryDetection)->Arg(20)->Arg(120)->Arg(200);

} // namespace

BENCHMARK_MAIN();
