// The automatic move points: a 22-stone corner problem (the corner polygon), a whole-board task
// region of 60 scattered stones (the hull polygon decides there), and the raster of that region
// for every gap limit, as when every polygon fails.
#include "eklo_problems/input_problems/engine/move_region.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace eklo::problems::input;
using eklo::go::Color;

BoardStones corner_problem() {
    BoardStones board(19, 19);
    for (auto [x, y] : {std::pair{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {2, 1}, {4, 1}, {5, 1}})
        board.set(x, y, Color::White);
    for (auto [x, y] : {std::pair{1, 3},
                        {2, 3},
                        {3, 3},
                        {4, 3},
                        {5, 3},
                        {6, 3},
                        {7, 3},
                        {7, 2},
                        {7, 1},
                        {8, 3},
                        {8, 2},
                        {4, 4},
                        {9, 3}})
        board.set(x, y, Color::Black);
    return board;
}

// 60 stones on a seeded spread over the whole board.
BoardStones whole_board_sixty() {
    BoardStones board(19, 19);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> line(1, 19);
    int placed = 0;
    while (placed < 60) {
        const int x = line(random), y = line(random);
        if (board.at(x, y) != Color::Empty) continue;
        board.set(x, y, placed % 2 ? Color::White : Color::Black);
        ++placed;
    }
    return board;
}

void BM_AutoPointsCornerProblem(benchmark::State &state) {
    const BoardStones board = corner_problem();
    for (auto _ : state) benchmark::DoNotOptimize(compute_move_region_auto_points(board, {}));
}
BENCHMARK(BM_AutoPointsCornerProblem)->Unit(benchmark::kMillisecond);

void BM_AutoPointsWholeBoardSixtyStones(benchmark::State &state) {
    const BoardStones board = whole_board_sixty();
    for (auto _ : state) benchmark::DoNotOptimize(compute_move_region_auto_points(board, {}));
}
BENCHMARK(BM_AutoPointsWholeBoardSixtyStones)->Unit(benchmark::kMillisecond);

// Every gap limit through the raster over the whole-board task region (as when the polygons fail).
void BM_RasterEveryGapWholeBoardSixtyStones(benchmark::State &state) {
    const BoardStones board = whole_board_sixty();
    const TaskRect task = task_region_bounds(board, {});
    for (auto _ : state)
        for (int gap = 0; gap <= 8; ++gap) benchmark::DoNotOptimize(raster_candidate(board, task, gap));
}
BENCHMARK(BM_RasterEveryGapWholeBoardSixtyStones)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
