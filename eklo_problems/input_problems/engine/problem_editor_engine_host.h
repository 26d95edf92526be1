#pragma once
// The engine assistance's host over the window-free problem editor: its board, its colour to
// move, its status line and its variation move. The window adds the control choice, the
// indicator and the redraw through the callbacks.
#include "eklo_problems/input_problems/engine/engine_assist.h"
#include "eklo_problems/input_problems/problem_editor.h"

#include <functional>

namespace eklo::problems::input {

class ProblemEditorEngineHost : public EngineAssistHost {
public:
    explicit ProblemEditorEngineHost(ProblemEditor &editor) : editor_(editor) {}

    BoardStones board_stones() const override;
    QString color_to_move() const override { return editor_.current_stone_color; }
    quint64 current_node_serial() const override { return editor_.current_node ? editor_.current_node->serial : 0; }
    QString control_choice() const override { return control ? control() : QString(); }
    void set_status(const QString &text) override { editor_.update_status(text); }
    // To the "eklo.problems.engine" logger, and to `log_sink` when set.
    void log(EngineLogLevel level, const QString &text) override;
    void engine_enabled_changed() override;
    void play_engine_move(int x, int y) override;
    std::function<bool(int, int)> allowed_move_predicate() const override {
        return move_predicate ? move_predicate() : std::function<bool(int, int)>();
    }
    void start_thinking(const QString &color) override {
        if (thinking_started) thinking_started(color);
    }
    void stop_thinking() override {
        if (thinking_stopped) thinking_stopped();
    }

    std::function<QString()> control;
    // The allowed-move predicate of the current position (none: the engine region alone).
    std::function<std::function<bool(int, int)>()> move_predicate;
    std::function<void(EngineLogLevel, const QString &)> log_sink;
    std::function<void()> redraw;
    std::function<void()> settings_save;
    std::function<void(const QString &)> thinking_started;
    std::function<void()> thinking_stopped;

private:
    ProblemEditor &editor_;
};

} // namespace eklo::problems::input
