// Position::play throughput on random legal 19x19 games, and replay with undo back to the start.
#include "eklo_shared/go/position.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

using namespace eklo::go;

namespace {

// The same game shape as the GoBoard benchmark: 300 turns, up to 40 random tries for a legal play.
void BM_PositionRandomLegalGames(benchmark::State &state) {
    // The generator is seeded once, outside the timed loop, so successive iterations play
    // different games while a new run starts from the same sequence.
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> coord(1, 19);
    std::int64_t moves = 0;
    std::int64_t captured = 0;
    for (auto _ : state) {
        Position pos;
        Color c = Color::Black;
        for (int n = 0; n < 300; ++n) {
            for (int attempt = 0; attempt < 40; ++attempt) {
                // Braces evaluate x before y, so the draw order is fixed. A refused try changes
                // nothing in pos; after 40 refusals the colour changes without a pass, and an
                // earlier ko point stays set.
                if (pos.play({coord(rng), coord(rng)}, c).played()) {
                    ++moves;
                    break;
                }
            }
            c = opponent(c);
        }
        captured += pos.prisoners(Color::Black) + pos.prisoners(Color::White);
        benchmark::DoNotOptimize(pos.hash());
    }
    // Only accepted plays are counted, though the time of refused tries is part of the rate too.
    state.counters["moves/s"] = benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate);
    state.counters["captures/game"] = static_cast<double>(captured) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PositionRandomLegalGames)->Unit(benchmark::kMillisecond);

// Plays 1,000 recorded random games forward with undo records and back to the empty board.
void BM_PositionPlayAndUndo(benchmark::State &state) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> coord(1, 19);
    std::vector<std::vector<Move>> games(1000);
    for (auto &game : games) {
        Position pos;
        Color c = Color::Black;
        for (int n = 0; n < 250; ++n) {
            for (int attempt = 0; attempt < 40; ++attempt) {
                const Point p{coord(rng), coord(rng)};
                if (pos.play(p, c).played()) {
                    // Only accepted plays are kept, so replaying them under the same standard
                    // rules accepts them again and fills a record for each.
                    game.push_back({c, p});
                    break;
                }
            }
            c = opponent(c);
        }
    }
    // A game holds at most 250 plays, so 300 records are enough, and their buffers are reused from
    // game to game.
    std::vector<UndoRecord> records(300);
    std::int64_t moves = 0;
    for (auto _ : state) {
        for (const auto &game : games) {
            Position pos;
            for (size_t k = 0; k < game.size(); ++k) pos.play(game[k], PlayRules::standard(), &records[k]);
            // The test runs before the decrement, so k goes from size - 1 down to 0 and an empty
            // game runs no step.
            for (size_t k = game.size(); k-- > 0;) pos.undo(records[k]);
            moves += static_cast<std::int64_t>(game.size());
            benchmark::DoNotOptimize(pos.hash());
        }
    }
    state.counters["moves/s"] = benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PositionPlayAndUndo)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
