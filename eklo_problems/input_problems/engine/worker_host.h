#pragma once
// The editor as engine work on a worker thread sees it: a position taken on the main thread (the
// work may replace it with the positions it plays through), and a record of what the work
// reports, handed to the real host on the main thread when the work ends.
#include "eklo_problems/input_problems/engine/engine_assist.h"

#include <vector>

namespace eklo::problems::input {

class WorkerHost : public EngineAssistHost {
public:
    struct Event {
        enum Kind { Log, Status, Move } kind;
        EngineLogLevel level = EngineLogLevel::Info;
        QString text;
        go::Point point;
    };

    WorkerHost(BoardStones board, QString color_to_move, QString control, std::function<bool(int, int)> allowed)
        : board_(std::move(board)), color_(std::move(color_to_move)), control_(std::move(control)),
          allowed_(std::move(allowed)) {}

    BoardStones board_stones() const override { return board_; }
    void set_board_stones(BoardStones board) { board_ = std::move(board); }
    QString color_to_move() const override { return color_; }
    QString control_choice() const override { return control_; }
    void set_status(const QString &text) override { events.push_back({Event::Status, {}, text, {}}); }
    void log(EngineLogLevel level, const QString &text) override { events.push_back({Event::Log, level, text, {}}); }
    // Taken on the main thread for every point of the board, so the worker never calls the window.
    std::function<bool(int, int)> allowed_move_predicate() const override { return allowed_; }
    void play_engine_move(int x, int y) override { events.push_back({Event::Move, {}, {}, go::Point{x, y}}); }

    std::vector<Event> events;
    // Runs a call on the main thread while the work goes on (progress texts); dropped once the
    // assistant that started the work is gone.
    std::function<void(std::function<void()>)> post;

private:
    BoardStones board_;
    QString color_;
    QString control_;
    std::function<bool(int, int)> allowed_;
};

} // namespace eklo::problems::input
