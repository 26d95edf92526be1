// The editor window's engine lines: a 250-node answer tree end to end (worker, attachment, tree
// view, board) over an engine that answers at once and over the stand-in engine on GNU Go
// (level 1), the latter with the longest time the window went without a repaint; and the debug
// window showing 50 candidates.
#include "eklo_core/event_guard.h"
#include "eklo_core/logging.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_problems/katago_debug_window/katago_debug_window.h"
#include "eklo_problems/katago_gtp/katago_engine.h"
#include "eklo_problems/katago_gtp/testing/stand_in_folder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <map>

namespace {

using namespace eklo::problems::input;
using eklo::go::Point;
namespace katago = eklo::problems::katago;

// Answers every analysis with the first free points of the board, winrates falling off.
class InstantEngine : public katago::EngineInterface {
public:
    // Points are 1-based (x, y). play fills this map, new_game empties it and analyze_detailed
    // skips what it holds. No captures are worked out, so a point once played stays occupied until
    // the next new_game.
    std::map<Point, QString> stones;
    void start() override {}
    void close() noexcept override {}
    // A bare "=" is how GTP reports success with no further output.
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
        // Scans row by row from (1, 1) and ignores colour, visit count and time limit. On an empty
        // board with max_moves 3 it gives (1,1), (2,1), (3,1) with visits 500, 499, 498 and
        // winrates 0.6, 0.57, 0.54. Both loops test the size, so reaching max_moves in the middle
        // of a row ends the whole scan.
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

// The editor window with the base position and the tree settings of both tree benchmarks.
std::unique_ptr<VedavAdaredidWindow> tree_window(const QTemporaryDir &dir, EngineAssist::EngineFactory factory) {
    // The window gets paths inside dir, so the caller's directory has to outlive it; both
    // benchmarks declare dir before the window, which destroys them in the right order.
    auto window = std::make_unique<VedavAdaredidWindow>(nullptr, QVariantMap{{"ask_variant_name_on_new", false}},
                                                        SettingsLocation{dir.filePath("data"), dir.filePath("work")});
    window->set_engine_factory(std::move(factory));
    window->show();
    // Seven black stones on row 10 (letter j), at columns 1, 4, 7, 10, 13, 16 and 19.
    window->editor().import_sgf_full("(;SZ[19]AB[aj][dj][gj][jj][mj][pj][sj])");
    window->engine_settings["engine_enabled"] = true;
    window->engine_settings["katago_tree_use_region_filter"] = false;
    window->engine_settings["region_mode"] = "full";
    window->engine_settings["katago_tree_white_after_move1"] = 6; // enough lines to spend the budget
    return window;
}

// Counts the root too, so a root with two children gives 3. The explicit stack keeps deep lines
// from using up the call stack. It holds borrowed pointers, so the tree must not change during the
// walk, and the root must exist.
int tree_nodes(VedavAdaredidWindow &window) {
    int nodes = 0;
    std::vector<const eklo::problems::ProblemNode *> stack{window.editor().root_node.get()};
    while (!stack.empty()) {
        const auto *n = stack.back();
        stack.pop_back();
        ++nodes;
        for (const auto &c : n->children) stack.push_back(c.get());
    }
    return nodes;
}

void BM_AnswerTreeOf250NodesInTheWindow(benchmark::State &state) {
    QTemporaryDir dir;
    auto window = tree_window(dir, [](const QVariantMap &) { return std::make_unique<InstantEngine>(); });
    for (auto _ : state) {
        // The generation goes on after this call returns, so the loop below pumps events until the
        // engine is no longer busy. It sleeps between events rather than spinning, and the wait is
        // part of the measured time.
        window->generate_katago_tree_now();
        while (window->engine_assist().engine_busy()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // One more pass handles what is still queued when the engine goes idle, so that work falls
        // within the same iteration.
        QApplication::processEvents();
    }
    state.counters["nodes"] = tree_nodes(*window);
}
BENCHMARK(BM_AnswerTreeOf250NodesInTheWindow)->Unit(benchmark::kMillisecond);

// Asks the window for a repaint every few milliseconds and keeps the longest time between two of
// its paints (or between the start or the end of the run and the paint nearest to it).
class RepaintGaps : public QObject {
public:
    // The clock starts last and last_ns_ is 0, so the first gap runs from the end of this
    // constructor to the first paint. The window is borrowed and must outlive this object.
    explicit RepaintGaps(QWidget *window) : window_(window) {
        window_->installEventFilter(this);
        // update() only queues a paint. While the GUI thread is blocked neither the timer nor the
        // paint can run, so the blocked time shows up as one long gap.
        connect(&ticker_, &QTimer::timeout, window_, [this] { window_->update(); });
        // With a request every 20 ms, a window that keeps up still shows gaps of about 20 ms; only
        // what lies well above that points to a stall.
        ticker_.start(20);
        clock_.start();
    }
    // The closing stamp counts the stretch after the last paint: with that paint at 480 ms and the
    // end at 700 ms, a gap of 220 ms enters the maximum. Call it once, at the end, since it also
    // stops the ticker and the filter.
    double finish_ms() {
        stamp();
        ticker_.stop();
        window_->removeEventFilter(this);
        return longest_ns_ / 1e6;
    }
    int paints = 0;

protected:
    // The filter runs before the window handles the event, so gaps are measured between the starts
    // of paints. Returning false lets the paint go on to the window; true would swallow it.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == window_ && event->type() == QEvent::Paint) {
            ++paints;
            stamp();
        }
        return false;
    }

private:
    // Stamps at 20, 45 and 145 ms make gaps of 20, 25 and 100 ms, and 100 is kept.
    void stamp() {
        const qint64 now = clock_.nsecsElapsed();
        longest_ns_ = std::max(longest_ns_, now - last_ns_);
        last_ns_ = now;
    }
    QWidget *window_;
    QTimer ticker_;
    QElapsedTimer clock_;
    qint64 last_ns_ = 0;
    qint64 longest_ns_ = 0;
};

// The stand-in engine, with the analyses counted and those that ran to their time limit (the
// client waits for `max_moves` moves, which GNU Go does not always value).
class TimedEngine : public katago::EngineInterface {
public:
    explicit TimedEngine(std::unique_ptr<katago::EngineInterface> inner) : inner_(std::move(inner)) {}
    // Atomic, because the engine may be called on another thread than the one on which the
    // benchmark reads the totals.
    std::atomic<int> analyses = 0, to_the_limit = 0, commands = 0;
    // Time spent in the analyses and in every other engine call (moves, new games, commands).
    std::atomic<qint64> analysis_ns = 0, other_ns = 0;
    void start() override { inner_->start(); }
    void close() noexcept override { inner_->close(); }
    QStringList send_cmd(const QString &cmd, bool wait, double timeout) override {
        // The guard is destroyed after the inner call has returned or thrown, so the call's whole
        // duration is added in both cases.
        const Timed timed(*this);
        return inner_->send_cmd(cmd, wait, timeout);
    }
    void new_game() override {
        const Timed timed(*this);
        inner_->new_game();
    }
    void play(const QString &color, int x, int y) override {
        const Timed timed(*this);
        inner_->play(color, x, y);
    }
    std::optional<Point> genmove(const QString &color) override { return inner_->genmove(color); }
    QStringList showboard() override { return inner_->showboard(); }
    void set_max_visits(std::optional<int> visits) override { inner_->set_max_visits(visits); }
    void configure_board(int w, int h) override { inner_->configure_board(w, h); }
    std::pair<QString, QString> coord_token_pair(int x, int y) const override { return inner_->coord_token_pair(x, y); }
    std::vector<katago::CandidateTriple> analyze(const QString &color, int n, int visits) override {
        return inner_->analyze(color, n, visits);
    }
    std::vector<katago::CandidateRecord> analyze_detailed(const QString &color, int visits, int max_moves,
                                                          double hard_timeout, const QStringList &allow) override {
        QElapsedTimer clock;
        clock.start();
        auto out = inner_->analyze_detailed(color, visits, max_moves, hard_timeout, allow);
        // Reached only when the inner analysis returns; one that throws adds neither time nor
        // count.
        analysis_ns += clock.nsecsElapsed();
        ++analyses;
        // hard_timeout is in seconds and elapsed() in milliseconds: a limit of 2.5 counts as
        // reached from 2500 ms on.
        if (clock.elapsed() >= hard_timeout * 1000) ++to_the_limit;
        return out;
    }
    int board_width() const override { return inner_->board_width(); }
    int board_height() const override { return inner_->board_height(); }

private:
    // Scope guard of send_cmd, new_game and play: its destructor adds the elapsed time to other_ns
    // and one to commands.
    struct Timed {
        explicit Timed(TimedEngine &engine) : engine_(engine) { clock_.start(); }
        ~Timed() {
            engine_.other_ns += clock_.nsecsElapsed();
            ++engine_.commands;
        }
        TimedEngine &engine_;
        QElapsedTimer clock_;
    };
    std::unique_ptr<katago::EngineInterface> inner_;
};

void BM_AnswerTreeOf250NodesOverGnuGo(benchmark::State &state) {
    QTemporaryDir dir;
    // The factory below captures folder and engine by reference, so both are declared before the
    // window and outlive it.
    eklo::problems::katago::testing::StandInFolder folder;
    TimedEngine *engine = nullptr;
    auto window = tree_window(dir, [&folder, &engine](const QVariantMap &) {
        auto made = std::make_unique<TimedEngine>(folder.engine());
        // A borrowed pointer, taken before ownership leaves with the return value. If the factory
        // runs again, it points to the newer engine, and the counters of the earlier one are not
        // reported.
        engine = made.get();
        return made;
    });
    // The analysis asks for the given visits (the stand-in reports 50 more every 10 ms).
    window->engine_settings["katago_max_visits"] = QString::number(state.range(0));
    double longest_gap_ms = 0;
    int paints = 0;
    for (auto _ : state) {
        // Made before the generation starts, so a stall while it is being set up counts as well.
        RepaintGaps gaps(window.get());
        window->generate_katago_tree_now();
        while (window->engine_assist().engine_busy()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The longest gap is the maximum over all iterations, while paints below is that of the
        // last one; with a single iteration they describe the same run.
        longest_gap_ms = std::max(longest_gap_ms, gaps.finish_ms());
        paints = gaps.paints;
        QApplication::processEvents();
    }
    state.counters["nodes"] = tree_nodes(*window);
    state.counters["longest_repaint_gap_ms"] = longest_gap_ms;
    state.counters["paints"] = paints;
    // Stays null if the window never asked the factory for an engine; the engine figures are then
    // left out.
    if (engine) {
        state.counters["analyses"] = engine->analyses.load();
        state.counters["analyses_to_the_time_limit"] = engine->to_the_limit.load();
        state.counters["analysis_s"] = double(engine->analysis_ns.load()) / 1e9;
        state.counters["other_engine_calls"] = engine->commands.load();
        state.counters["other_engine_s"] = double(engine->other_ns.load()) / 1e9;
    }
}
// One iteration for each visit count, so the engine's running totals belong to a single tree
// generation.
BENCHMARK(BM_AnswerTreeOf250NodesOverGnuGo)
    ->ArgName("visits")
    ->Arg(50)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_DebugWindowShowingFiftyCandidates(benchmark::State &state) {
    QWidget owner;
    // The owner on the stack deletes this window as its child, so there is no delete here.
    auto *window = new eklo::problems::katago_debug::KataGoDebugWindow(&owner);
    window->show();
    QJsonArray candidates;
    for (int i = 0; i < 50; ++i) {
        QJsonArray pv;
        for (int k = 0; k < 20; ++k) pv.append(QJsonArray{1 + (i + k) % 19, 1 + k});
        // Candidates fill the board row by row, 19 to a row: i = 20 lands on (2, 2), and the last,
        // i = 49, on (12, 3) with 451 visits and a winrate of 0.165.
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
        // The array is built once outside the loop, so an iteration measures the update and the
        // handling of the events it causes, not the building of the JSON.
        window->update_candidates(candidates, context);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_DebugWindowShowingFiftyCandidates)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Qt picks its platform plugin while the application object is constructed, so this has to be
    // set before the next line. The application in turn has to exist before a benchmark creates a
    // widget.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    eklo::core::configure_logging({eklo::core::LogLevel::Warning, {}, true});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
