// Board play throughput: GoBoard on random legal games with captures, main-line replay of SGF records
// through GoBoard, and the same main lines replayed on Position with a hash after every move.
#include "sgf_corpus.h"

#include "eklo_shared/board/board_sgf.h"
#include "eklo_shared/board/go_board.h"
#include "eklo_shared/go/position.h"
#include "eklo_shared/go/sgf_codec.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace eklo::shared;

namespace {

// Each game has 300 turns on an empty 19 × 19 board, and a turn places at most one stone.
void BM_RandomLegalGames(benchmark::State &state) {
    // The fixed seed makes the sequence repeatable. The generator lives outside the loop, so
    // successive iterations play different games.
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> coord(1, 19);
    qint64 moves = 0;
    qint64 captured = 0;
    for (auto _ : state) {
        GoBoard board;
        bool black = true;
        for (int n = 0; n < 300; ++n) {
            // Occupied points and moves that set_stone refuses both use up a try. With 300 of 361
            // points taken, a try finds a free one about 17 % of the time, so 40 tries in a row
            // rarely all miss; if they do, the turn ends without a stone.
            for (int attempt = 0; attempt < 40; ++attempt) {
                const int x = coord(rng);
                const int y = coord(rng);
                if (!GoBoard::is_free_stone(board.get_stone(x, y))) continue;
                if (board.set_stone(x, y, black ? BLACK_STONE : WHITE_STONE)) {
                    ++moves;
                    break;
                }
            }
            // The colour changes even after a turn without a stone, which then acts like a pass.
            black = !black;
        }
        captured += board.captured_black.size() + board.captured_white.size();
    }
    state.counters["moves/s"] = benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate);
    // An average per game and not a rate, so it is divided by the iterations, one game each.
    state.counters["captures/game"] = static_cast<double>(captured) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RandomLegalGames)->Unit(benchmark::kMillisecond);

// Parse each record and play its main line into a GoBoard.
void BM_ReplayMainLines(benchmark::State &state) {
    // Static, because the library may call this function several times while it settles the
    // iteration count; the corpus is generated once and outside the timed loop.
    static const QStringList games = bench::generated_corpus(200);
    const SGFParser parser;
    qint64 moves = 0;
    for (auto _ : state) {
        for (const QString &game : games) {
            // Parsing is inside the timed loop, so both rates include it.
            const SgfParseResult r = parser.parse(game);
            GoBoard board;
            for (const SgfMove &m : r.moves) {
                // Moves without a board point are skipped and not counted. The result of set_stone
                // is not looked at, so a refused move counts as well.
                const auto p = board_point_of(m.point, 19, 19);
                if (!p) continue;
                board.set_stone(p->x(), p->y(), m.color == u"B" ? BLACK_STONE : WHITE_STONE);
                ++moves;
            }
        }
    }
    state.counters["moves/s"] = benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate);
    // One iteration replays the whole corpus: with 200 games, 5 iterations make 1,000 games.
    state.counters["games/s"] = benchmark::Counter(static_cast<double>(state.iterations() * games.size()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReplayMainLines)->Unit(benchmark::kMillisecond);

// The main lines of 1,000 generated games (read once, outside the timing) replayed on Position,
// reading the hash after every move.
void BM_PositionReplayMainLinesWithHashes(benchmark::State &state) {
    static const std::vector<std::vector<eklo::go::Move>> lines = [] {
        std::vector<std::vector<eklo::go::Move>> out;
        const SGFParser parser;
        const eklo::go::BoardSize size(19, 19);
        for (const QString &game : bench::generated_corpus(1000)) {
            std::vector<eklo::go::Move> moves;
            for (const SgfMove &m : parser.parse(game).moves) {
                const auto c = m.color == u"B" ? eklo::go::Color::Black : eklo::go::Color::White;
                const auto v = eklo::go::sgf::parse_move_value(m.point, size);
                // Plays and passes are kept; any other kind of value is dropped here, before
                // timing starts.
                if (v.kind == eklo::go::sgf::MoveValueKind::Play) moves.push_back({c, v.point});
                else if (v.kind == eklo::go::sgf::MoveValueKind::Pass) moves.push_back(eklo::go::Move::pass(c));
            }
            out.push_back(std::move(moves));
        }
        return out;
    }();
    std::uint64_t mixed = 0;
    std::int64_t moves = 0;
    for (auto _ : state) {
        for (const auto &line : lines) {
            eklo::go::Position pos;
            for (const eklo::go::Move &m : line) {
                pos.play(m, eklo::go::PlayRules::replay());
                // Folding every hash into one value that is handed to DoNotOptimize keeps the
                // compiler from removing the hash reads as unused.
                mixed ^= pos.hash();
            }
            // Passes are part of the line and so count as moves here.
            moves += static_cast<std::int64_t>(line.size());
        }
    }
    benchmark::DoNotOptimize(mixed);
    state.counters["moves/s"] = benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate);
    state.counters["games/s"] = benchmark::Counter(static_cast<double>(state.iterations() * lines.size()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PositionReplayMainLinesWithHashes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
