// Games read per second: the property map and the compact record of the main line.
#include "eklo_games_db/core/bench/generated_games.h"
#include "eklo_games_db/importers/sgf_game_parsing.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_ParseMetadataAndExtractMoves(benchmark::State &state) {
    std::mt19937 rng(46);
    std::vector<QString> games;
    for (int i = 0; i < 2000; ++i) games.push_back(eklo::games::bench::generated_sgf(rng, i));
    size_t i = 0;
    for (auto _ : state) {
        const QString &g = games[i++ % games.size()];
        benchmark::DoNotOptimize(eklo::games::SgfGameParsing::parse_sgf_metadata(g));
        benchmark::DoNotOptimize(eklo::games::SgfGameParsing::extract_moves(g));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseMetadataAndExtractMoves);

} // namespace
