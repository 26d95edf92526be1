#pragma once
// Engine assistance for the problem editor: starting and ending the engine, the engine region,
// bringing the engine's board in line with the editor's position, and the engine move with its
// analysis, scoring and fallbacks. The editor is reached through EngineAssistHost; engine failures
// end in its status line, never in an exception. The window's engine move and other engine work
// (auto-play) run on a worker thread (start_engine_move, start_engine_work), so the window answers
// while the engine thinks, starts or hangs; the other operations run on the caller's thread.
#include "eklo_core/concurrency/child_process.h"
#include "eklo_problems/input_problems/engine/engine_region.h"
#include "eklo_problems/katago_gtp/engine_interface.h"

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace eklo::problems::input {

enum class EngineLogLevel { Debug, Info, Warning, Error };

class EngineAssistHost {
public:
    virtual ~EngineAssistHost() = default;
    virtual BoardStones board_stones() const = 0;
    // "Black" or "White".
    virtual QString color_to_move() const = 0;
    // The identity of the node the editor stands on (its serial number), 0 without one: an answer
    // worked out on a worker goes in only while the editor stands on that node with the same
    // colour to move.
    virtual quint64 current_node_serial() const { return 0; }
    // The toolbar's control choice, or empty before the toolbar exists.
    virtual QString control_choice() const { return {}; }
    virtual void set_status(const QString &text) = 0;
    virtual void log(EngineLogLevel level, const QString &text) = 0;
    // Engine assistance was off and the engine move turned it on: the owner may store that.
    virtual void engine_enabled_changed() {}
    // The allowed-move predicate for the current position; empty when the region filter is off.
    virtual std::function<bool(int, int)> allowed_move_predicate() const { return {}; }
    // The move: switch to the variations mode, mark it as the engine's and play it as a variation
    // move; then redraw.
    virtual void play_engine_move(int x, int y) = 0;
    virtual void start_thinking(const QString &color) { Q_UNUSED(color); }
    virtual void stop_thinking() {}
};

class WorkerHost;

class EngineAssist {
public:
    using EngineFactory = std::function<std::unique_ptr<katago::EngineInterface>(const QVariantMap &engine_settings)>;

    // `engine_settings` is the window's map (it stays the owner's); the factory makes the local
    // engine (the default makes a KataGoEngine in the current folder).
    EngineAssist(QVariantMap &engine_settings, EngineAssistHost &host, EngineFactory local_engine = {});
    ~EngineAssist();
    EngineAssist(const EngineAssist &) = delete;
    EngineAssist &operator=(const EngineAssist &) = delete;

    // Starts the engine once; on failure leaves none and reports in the status line.
    // An engine that has ended (crashed, quit) is started again.
    void ensure_engine_started() { _ensure_engine_started(); }
    void close_engine() { _close_engine(); }
    // The engine region computed again from the editor's view.
    const EngineRegion &sync_region_from_view() { return _sync_region_from_view(); }
    // The engine's board brought in line with the editor's position; false when that failed.
    bool sync_engine_position() { return _editor_engine_sync_position(); }
    // The engine move on the caller's thread, blocking it for the whole exchange.
    void editor_engine_move();
    // The engine move on a worker thread: returns at once. The worker plays on a copy of the
    // editor's position, taken now; its log lines, status texts and the move reach the host on
    // the main thread when it ends, then `done` runs there (at once when it could not start). While
    // it runs engine_busy() holds,
    // katago_engine() is null (the worker has the engine) and a second request is dropped.
    void start_engine_move(std::function<void()> done = {});
    // Engine work on a worker thread with this editor's engine, as the engine move above: `work`
    // gets a worker assistant over `host`, a copy of the editor's position taken now, and may
    // change that copy as it plays through positions. The host's log lines and status texts reach
    // this host on the main thread when the work ends, then `done` runs there; work cancelled
    // (cancel_engine_move) calls `cancelled` instead. False (and nothing done) while other engine
    // work runs, or when no thread can be started for it (the status line says so; the engine
    // stays this editor's and the next request tries again).
    using EngineWork = std::function<void(EngineAssist &worker, WorkerHost &host)>;
    bool start_engine_work(EngineWork work, const QString &thinking_color, std::function<void()> done,
                           std::function<void()> cancelled = {});
    // Ends a running worker move at once (its engine is ended and started again by the next
    // request); nothing reaches the host from it.
    void cancel_engine_move();
    // The debug window's candidates from candidates in board points (auto-play and the tree
    // generation): the variation is read on the whole board, and `context` is laid over the
    // payload's own.
    void set_debug_candidates(const std::vector<katago::CandidateRecord> &candidates, const QString &color, int visits,
                              const QString &stage, const QJsonObject &context = {}) {
        _katago_debug_set_candidates_global(candidates, color, visits, stage, context);
    }

    katago::EngineInterface *katago_engine() const { return engine_.get(); }
    const EngineRegion &region() const { return region_; }
    // Whether the engine plays on the region's own board (its points are then region points).
    bool uses_region_board() const { return _katago_use_region_board_effective; }
    bool engine_busy() const { return _engine_busy; }
    // What the debug window shows: the last candidates with their context.
    const QJsonObject &last_debug_payload() const { return _katago_last_debug_payload; }
    // How long the window waits at most, after launching the proxy program, for it to accept the
    // connection (it connects as soon as the program listens).
    std::chrono::milliseconds proxy_launch_wait{1000};
    // How long a move asked for among the region's points may take.
    double genmove_timeout_seconds = 90.0;
    // The proxy program this editor launched is still running.
    bool proxy_program_running() const { return _proxy_process && _proxy_process->is_running(); }

private:
    // False when no engine runs afterwards: the start failed (the status line says why) or a
    // worker move has the engine.
    bool _ensure_engine_started();
    void _close_engine();
    const EngineRegion &_sync_region_from_view();
    bool _point_in_region(int x, int y) const { return region_.contains(x, y); }
    go::Point _to_engine_coords(int x, int y) const { return {x - region_.min_x + 1, y - region_.min_y + 1}; }
    std::optional<QStringList> _build_allowed_moves_tokens(const BoardStones &board) const;
    bool _editor_engine_sync_position();
    // The candidates' payload for the debug window, from engine points.
    void _katago_debug_set_candidates(const std::vector<katago::CandidateRecord> &candidates, const QString &color,
                                      int visits);
    void _katago_debug_set_candidates_global(const std::vector<katago::CandidateRecord> &candidates,
                                             const QString &color, int visits, const QString &stage,
                                             const QJsonObject &context = {});
    // The region as of its last computation.
    int _region_min_x() const { return region_.min_x; }
    int _region_min_y() const { return region_.min_y; }
    int _region_rect_w() const { return region_.rect_w; }
    int _region_rect_h() const { return region_.rect_h; }
    bool _region_active() const { return region_.active; }
    bool _katago_use_region_board_effective = false;
    int _engine_board_w = 19;
    int _engine_board_h = 19;
    bool _engine_busy = false;
    QJsonObject _katago_last_debug_payload;

    struct MoveJob;
    // `serial` names the job, so a late delivery of a cancelled one never meets a later job.
    void finish_engine_move(quint64 serial);
    quint64 last_job_serial_ = 0;
    // Guards engine_ while a worker may replace it and another thread interrupts it.
    void set_engine(std::unique_ptr<katago::EngineInterface> engine);
    // The engine and the proxy program back from a worker's assistant.
    void take_back_from(EngineAssist &worker);
    void interrupt_engine() noexcept;

    void start_local_engine();
    // True when the program was started.
    bool launch_proxy_program(int port);
    // Connects `proxy`; after a launch, a refused connection is tried again until the launch wait
    // has passed.
    void connect_proxy(katago::EngineInterface &proxy, bool launched);
    void stop_proxy_program() noexcept;
    go::Point to_board_point(const go::Point &engine_point) const;
    void log(EngineLogLevel level, const QString &text) const { host_.log(level, text); }
    std::vector<katago::CandidateRecord> analyse_for_move(const QString &color, int target, int topn);
    std::optional<go::Point> choose_from_analysis(std::vector<katago::CandidateRecord> records, const QString &color,
                                                  const std::function<bool(int, int)> &predicate,
                                                  const BoardStones &board);
    go::Point replace_outside_move(const go::Point &board_point, const QString &color,
                                   const std::function<bool(int, int)> &predicate);
    // The engine's move among the allowed points ("restricted_genmove", which GNU Go knows), for
    // an engine whose analysis gave nothing. `answered` tells a pass from a command the engine
    // does not know; the latter is learnt once.
    std::optional<go::Point> restricted_genmove(const QString &color, const QStringList &allowed, bool &answered);
    bool restricted_genmove_unknown_ = false;
    void log_candidates(const std::vector<katago::CandidateRecord> &records, int topn, int target);

    QVariantMap &settings_;
    EngineAssistHost &host_;
    EngineFactory local_engine_;
    std::unique_ptr<katago::EngineInterface> engine_;
    EngineRegion region_;
    std::unique_ptr<core::ChildProcess> _proxy_process;
    mutable std::mutex engine_mutex_;
    // The work of this (worker's) assistant is being ended: an engine it makes is ended at once.
    bool interrupted_ = false; // guarded by engine_mutex_
    // Starts a worker's thread; std::system_error when the system cannot.
    std::function<std::thread(std::function<void()>)> start_thread_ = [](std::function<void()> run) {
        return std::thread(std::move(run));
    };
    friend struct EngineAssistTestPeer;
    std::unique_ptr<MoveJob> job_;
    // Queued deliveries of a worker are dropped once this is gone.
    std::unique_ptr<QObject> delivery_anchor_;
};

// Texts and colours of the thinking indicator at step `frame`.
QString thinking_status_text(const QString &color, int frame);
QString thinking_outline_color(int frame);

} // namespace eklo::problems::input
