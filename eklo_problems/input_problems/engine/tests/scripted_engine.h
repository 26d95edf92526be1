#pragma once
// The engine of the engine assist's tests that answers from a script in the test's own process,
// and a hold on its first genmove that keeps the worker until the window thread lets it go.
#include "eklo_core/errors.h"
#include "eklo_problems/katago_gtp/engine_interface.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <optional>
#include <vector>

namespace eklo::problems::input::testing {

// Candidates of one analysis and a queue of genmove answers (none: a pass); every call recorded.
class ScriptedEngine : public katago::EngineInterface {
public:
    std::vector<katago::CandidateTriple> candidates;
    std::deque<std::optional<go::Point>> genmoves;
    bool analysis_fails = false;
    QStringList calls;
    // Called on the worker before each genmove answer.
    std::function<void()> on_genmove;

    void start() override {}
    void close() noexcept override {}
    QStringList send_cmd(const QString &cmd, bool, double) override {
        calls << cmd;
        return {"="};
    }
    void new_game() override { calls << "new_game"; }
    void play(const QString &color, int x, int y) override {
        calls << QString("play %1 %2,%3").arg(color).arg(x).arg(y);
    }
    std::optional<go::Point> genmove(const QString &color) override {
        calls << "genmove " + color;
        if (on_genmove) on_genmove();
        if (genmoves.empty()) return std::nullopt;
        const std::optional<go::Point> p = genmoves.front();
        genmoves.pop_front();
        return p;
    }
    QStringList showboard() override { return {}; }
    void set_max_visits(std::optional<int>) override {}
    void configure_board(int, int) override {}
    std::pair<QString, QString> coord_token_pair(int, int) const override { return {}; }
    std::vector<katago::CandidateTriple> analyze(const QString &color, int num_moves, int visits) override {
        calls << QString("analyze %1 %2 %3").arg(color).arg(num_moves).arg(visits);
        if (analysis_fails) throw core::RuntimeError("analysis broke");
        return candidates;
    }
    std::vector<katago::CandidateRecord> analyze_detailed(const QString &, int, int, double,
                                                          const QStringList &) override {
        return {};
    }
    int board_width() const override { return 19; }
    int board_height() const override { return 19; }
};

// The engine's first genmove holds the worker until the window thread lets it go. A hold never
// let go fails the test after a minute instead of keeping the worker, and the test, for ever.
struct HeldGenmove {
    std::promise<void> reached, release;
    std::shared_future<void> released = release.get_future().share();
    bool first = true;
    void hold(ScriptedEngine &engine) {
        engine.on_genmove = [this] {
            if (!first) return;
            first = false;
            reached.set_value();
            if (released.wait_for(std::chrono::minutes(1)) != std::future_status::ready)
                ADD_FAILURE() << "the held genmove was never let go";
        };
    }
};

} // namespace eklo::problems::input::testing
