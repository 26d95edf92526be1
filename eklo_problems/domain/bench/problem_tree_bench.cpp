// A problem tree of 10,000 nodes on 19 x 19 (100 lines of 100 moves from one setup position, the
// lines branching at the root) written as SGF and rebuilt from its moves.
#include "eklo_problems/domain/problem_domain.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace eklo::problems;

// Builds the tree both benchmarks use. The fixed seed makes their two calls return equal trees, so
// the timings refer to the same input.
std::unique_ptr<ProblemNode> tree() {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> coord(1, 19);
    ProblemPosition setup(19, 19);
    // Points may repeat, so the setup holds at most 30 stones.
    for (int i = 0; i < 30; ++i)
        setup.stones.set({coord(rng), coord(rng)}, i % 2 ? eklo::go::Color::White : eklo::go::Color::Black);
    auto root = std::make_unique<ProblemNode>(setup);
    for (int line = 0; line < 100; ++line) {
        ProblemNode *node = root.get();
        for (int i = 0; i < 100; ++i) {
            // The empty board is a placeholder; the rebuild below fills in the real position once
            // all moves are known.
            node = node->add_child(ProblemPosition(19, 19));
            node->move_pt = coords_to_sgf(coord(rng), coord(rng));
            node->move_color = i % 2 ? QStringLiteral("W") : QStringLiteral("B");
            // Ten commented nodes per line, 1,000 in all, with a non-ASCII letter in the text.
            if (i % 10 == 0) node->comments_by_lang.set("en", QStringLiteral("Black ч1 takes"));
        }
    }
    rebuild_problem_tree_states(root.get(), setup_board_factory(), setup, 19, 19);
    return root;
}

void BM_generate_problem_sgf(benchmark::State &state) {
    const auto root = tree();
    for (auto _ : state) benchmark::DoNotOptimize(generate_problem_sgf(root.get(), 19, 19));
}
BENCHMARK(BM_generate_problem_sgf)->Unit(benchmark::kMillisecond);

void BM_rebuild_problem_tree_states(benchmark::State &state) {
    const auto root = tree();
    // A copy is kept because every rebuild takes the root position by value and writes it back to
    // the root; copying it is part of the measured time.
    const ProblemPosition setup = root->board_state;
    for (auto _ : state) rebuild_problem_tree_states(root.get(), setup_board_factory(), setup, 19, 19);
}
BENCHMARK(BM_rebuild_problem_tree_states)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
