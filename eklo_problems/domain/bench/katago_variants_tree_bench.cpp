// A 250-node answer tree grown over an engine that answers at once: the generator's own cost
// (board replays, candidate ordering, moves played on the kernel) without the engine's search.
#include "eklo_problems/domain/katago_variants_tree.h"

#include <benchmark/benchmark.h>

#include <map>

namespace {

using namespace eklo::problems;

// Answers every analysis with the first twelve free points of the board, winrates falling off.
class InstantEngine : public katago::EngineInterface {
public:
    std::map<Point, QString> stones;
    void start() override {}
    void close() noexcept override {}
    QStringList send_cmd(const QString &, bool, double) override { return {"="}; }
    void new_game() override { stones.clear(); }
    void play(const QString &color, int x, int y) override { stones[{x, y}] = color; }
    std::optional<Point> genmove(const QString &) override { return std::nullopt; }
    QStringList showboard() override { return {}; }
    void set_max_visits(std::optional<int>) override {}
    void configure_board(int, int) override {}
    std::pair<QString, QString> coord_token_pair(int, int) const override { return {}; }
    std::vector<katago::CandidateTriple> analyze(const QString &, int, int) override { return {}; }
    std::vector<katago::CandidateRecord> analyze_detailed(const QString &, int, int max_moves, double,
                                                          const QStringList &) override {
        std::vector<katago::CandidateRecord> out;
        for (int y = 1; y <= 19 && int(out.size()) < max_moves; ++y)
            for (int x = 1; x <= 19 && int(out.size()) < max_moves; ++x)
                if (!stones.count({x, y}))
                    out.push_back(
                        {.move = {x, y}, .visits = 500 - int(out.size()), .winrate = 0.6 - 0.03 * out.size()});
        return out;
    }
    int board_width() const override { return 19; }
    int board_height() const override { return 19; }
};

void BM_tree_of_250_nodes(benchmark::State &state) {
    InstantEngine engine;
    ProblemPosition position(19, 19);
    for (int x = 1; x <= 19; x += 3) position.stones.set({x, 10}, eklo::go::Color::Black);
    KataGoTreeSettings settings;
    settings.white_responses_after_move1 = 6; // enough lines to spend the whole budget
    int nodes = 0;
    for (auto _ : state) {
        KataGoVariantsTreeGenerator generator({.engine = engine, .settings = settings});
        ProblemNode base(position);
        generator.generate_into(base, position);
        nodes = generator.node_count();
    }
    state.counters["nodes"] = nodes;
}
BENCHMARK(BM_tree_of_250_nodes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
