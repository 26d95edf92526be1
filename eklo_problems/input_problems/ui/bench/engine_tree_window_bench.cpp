// The editor window's engine lines without the engine's search: a 250-node answer tree over an
// engine that answers at once, end to end (worker, attachment, tree view, board), and the debug
// window showing 50 candidates.
#include "eklo_core/logging.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_problems/katago_debug_window/katago_debug_window.h"

#include <QApplication>
#include <QJsonArray>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>

namespace {

using namespace eklo::problems::input;
using eklo::go::Point;
namespace katago = eklo::problems::katago;

// Answers every analysis with the first free points of the board, winrates falling off.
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

void BM_AnswerTreeOf250NodesInTheWindow(benchmark::State &state) {
    QTemporaryDir dir;
    auto *window = new VedavAdaredidWindow(nullptr, QVariantMap{{"ask_variant_name_on_new", false}},
                                           SettingsLocation{dir.filePath("data"), dir.filePath("work")});
    window->set_engine_factory([](const QVariantMap &) { return std::make_unique<InstantEngine>(); });
    window->show();
    window->editor().import_sgf_full("(;SZ[19]AB[aj][dj][gj][jj][mj][pj][sj])");
    window->engine_settings["engine_enabled"] = true;
    window->engine_settings["katago_tree_use_region_filter"] = false;
    window->engine_settings["region_mode"] = "full";
    window->engine_settings["katago_tree_white_after_move1"] = 6; // enough lines to spend the budget
    for (auto _ : state) {
        window->generate_katago_tree_now();
        QApplication::processEvents();
    }
    int nodes = 0;
    std::vector<const eklo::problems::ProblemNode *> stack{window->editor().root_node.get()};
    while (!stack.empty()) {
        const auto *n = stack.back();
        stack.pop_back();
        ++nodes;
        for (const auto &c : n->children) stack.push_back(c.get());
    }
    state.counters["nodes"] = nodes;
    delete window;
}
BENCHMARK(BM_AnswerTreeOf250NodesInTheWindow)->Unit(benchmark::kMillisecond);

void BM_DebugWindowShowingFiftyCandidates(benchmark::State &state) {
    QWidget owner;
    auto *window = new eklo::problems::katago_debug::KataGoDebugWindow(&owner);
    window->show();
    QJsonArray candidates;
    for (int i = 0; i < 50; ++i) {
        QJsonArray pv;
        for (int k = 0; k < 20; ++k) pv.append(QJsonArray{1 + (i + k) % 19, 1 + k});
        candidates.append(QJsonObject{{"move_global", QJsonArray{1 + i % 19, 1 + i / 19}},
                                      {"move_local", QJsonArray{1 + i % 19, 1 + i / 19}},
                                      {"visits", 500 - i},
                                      {"winrate", 0.9 - 0.015 * i},
                                      {"scoreMean", 3.5 - 0.1 * i},
                                      {"pv", "D4 E5 F6"},
                                      {"pv_global_coords", pv}});
    }
    const QJsonObject context{{"stage", "tree"}, {"color", "B"}, {"visits", 500}};
    for (auto _ : state) {
        window->update_candidates(candidates, context);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_DebugWindowShowingFiftyCandidates)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    eklo::core::configure_logging({eklo::core::LogLevel::Warning, {}, true});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
