/*
 * Runs a Go engine on behalf of the problem editor: it starts a local program or connects to a
 * proxy, replays the editor's stones into it, asks for a move and hands the result to the host. A
 * move can run blocking on the caller's thread or as a job on a worker thread. For a job, the
 * engine and a copy of the state move into a second EngineAssist with a recording host, and the
 * main thread later takes the engine back and replays the recorded events. One busy flag keeps two
 * pieces of work apart. Points exist in two coordinate systems, the editor's board and the
 * engine's, which differ while the engine plays on the region alone. Each move request syncs the
 * position first, so the engine's board need not be in step beforehand.
 */
#include "eklo_problems/input_problems/engine/engine_assist.h"

#include "eklo_core/concurrency/main_thread_call.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_problems/input_problems/engine/engine_settings.h"
#include "eklo_problems/input_problems/engine/worker_host.h"
#include "eklo_problems/katago_gtp/gtp_vertex.h"
#include "eklo_problems/katago_gtp/katago_engine.h"
#include "eklo_problems/katago_proxy/katago_proxy_engine.h"

#include <QJsonArray>

#include <QPointer>

#include <algorithm>
#include <exception>
#include <thread>

namespace eklo::problems::input {

namespace {

// The engines this editor drives play on at most 19 x 19 lines.
constexpr int MAX_ENGINE_BOARD = 19;
// GNU Go reads a command line in pieces of at most 999 bytes and answers each piece as a command
// of its own; a command stays below that with room for its id.
constexpr qsizetype MAX_GTP_COMMAND = 980;

QString flag_text(bool flag) { return flag ? QStringLiteral("True") : QStringLiteral("False"); }

std::unique_ptr<katago::EngineInterface> local_katago(const QVariantMap &engine_settings) {
    return std::make_unique<katago::KataGoEngine>(
        engine_text(engine_settings, "katago_path", "katago/katago.exe"),
        engine_text(engine_settings, "katago_config", "katago/default_gtp.cfg"),
        engine_bool(engine_settings, "katago_echo_raw", false));
}

// Grows with the visits at 800 per second and is held between 3 and 15 seconds: 300 visits give
// 0.375 and so 3, 8000 give 10, and 12000 or more give 15.
double hard_timeout_for(int visits) { return std::max(3.0, std::min(15.0, visits / 800.0)); }

// Clears the busy flag and stops the indicator however the engine move ends.
class BusyGuard {
public:
    // Sets the flag without looking at it, so the caller has to test for running work first;
    // otherwise this guard's end would release the flag of that other work.
    BusyGuard(bool &busy, EngineAssistHost &host) : busy_(busy), host_(host) { busy_ = true; }
    // The move code also stops the indicator itself on several paths, so stop_thinking can reach
    // the host twice for one move.
    ~BusyGuard() {
        host_.stop_thinking();
        busy_ = false;
    }
    // A copy would clear the flag at its own end, while the first guard still stands for a running
    // move.
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

private:
    bool &busy_;
    EngineAssistHost &host_;
};

// The predicate's answers for every point of the board, taken on the main thread, so the worker
// never calls into the window.
std::function<bool(int, int)> frozen_predicate(const std::function<bool(int, int)> &predicate,
                                               const BoardStones &board) {
    // An empty predicate stays empty instead of becoming a table of yes answers, because the move
    // code tests whether there is one and falls back to the region when there is none.
    if (!predicate) return {};
    // Shared, because copies of a std::function copy its captures, and this way they all read one
    // table. It is filled row by row: on a board 19 wide, point (3, 2) is at index 19 + 2 = 21.
    auto allowed = std::make_shared<std::vector<char>>(static_cast<size_t>(board.width * board.height), 0);
    for (int y = 1; y <= board.height; ++y)
        for (int x = 1; x <= board.width; ++x)
            (*allowed)[static_cast<size_t>((y - 1) * board.width + x - 1)] = predicate(x, y) ? 1 : 0;
    // The board size is captured by value since the board reference may be gone when the worker
    // asks. Points off the board are refused before the index is formed.
    return [allowed, w = board.width, h = board.height](int x, int y) {
        if (x < 1 || y < 1 || x > w || y > h) return false;
        return (*allowed)[static_cast<size_t>((y - 1) * w + x - 1)] != 0;
    };
}

} // namespace

// One piece of work on the worker thread with everything it uses. EngineAssist holds it in job_
// while it runs, and a set job_ means that the engine is out with the worker. The job may be
// destroyed only after its thread is joined or when the thread never started.
struct EngineAssist::MoveJob {
    // Tells a late completion call from the job that is current by then, since a cancelled job may
    // already have posted its call.
    quint64 serial = 0;
    QVariantMap settings;
    // What the answer is for: the position, the node and the colour to move when it was asked.
    BoardStones board;
    quint64 node = 0;
    QString color_to_move;
    // Declared before assist on purpose: members are destroyed in reverse order, so the worker's
    // EngineAssist, which is built on this host and on the settings above, ends before them.
    std::unique_ptr<WorkerHost> host;
    std::unique_ptr<EngineAssist> assist;
    EngineWork work;
    std::function<void()> done;
    std::function<void()> cancelled;
    // Destroying a std::thread that is still joinable ends the program, hence the join in both
    // finish_engine_move and cancel_engine_move before the job is released.
    std::thread thread;
};

// An empty factory selects the local KataGo built from the settings. The factory is kept because
// each worker gets a copy of it and may have to start an engine by itself.
EngineAssist::EngineAssist(QVariantMap &engine_settings, EngineAssistHost &host, EngineFactory local_engine)
    : settings_(engine_settings), host_(host), local_engine_(local_engine ? std::move(local_engine) : local_katago) {}

// The worker is joined first, while the object its thread refers to still exists and before the
// anchor behind its posted calls goes. The second cancel inside _close_engine then finds no job
// and returns at once.
EngineAssist::~EngineAssist() {
    cancel_engine_move();
    delivery_anchor_.reset();
    _close_engine();
}

// Replaces the engine, or drops it when given null. The old one is declared outside the locked
// block, so its destructor runs after the mutex is released and a slow shutdown does not hold up
// interrupt_engine on another thread.
void EngineAssist::set_engine(std::unique_ptr<katago::EngineInterface> engine) {
    std::unique_ptr<katago::EngineInterface> old;
    {
        std::lock_guard lock(engine_mutex_);
        old = std::move(engine_);
        engine_ = std::move(engine);
        // An engine made after the interrupt (the work had not come so far) is interrupted too.
        if (interrupted_ && engine_) engine_->interrupt();
    }
}

// Meant to be called from another thread than the one using the engine; the lock keeps the engine
// from being replaced during the call. The flag stays set, which fits its use in
// cancel_engine_move, where the interrupted worker object is discarded afterwards.
void EngineAssist::interrupt_engine() noexcept {
    std::lock_guard lock(engine_mutex_);
    interrupted_ = true;
    if (engine_) engine_->interrupt();
}

// Gives true when a living engine is held, starting one if needed. Failures with an ordinary
// exception end in the log and the status line and give false, so callers need only test the
// result.
bool EngineAssist::_ensure_engine_started() {
    // During a job engine_ is empty because the worker has it; without this test a second engine
    // would be started beside it.
    if (job_) return false;
    if (engine_) {
        if (engine_->alive()) return true;
        // A crashed or ended engine is started again rather than left to fail every request.
        log(EngineLogLevel::Warning, "[KATAGO] The engine has ended; starting it again");
        engine_->close();
        set_engine(nullptr);
    }
    try {
        if (engine_text(settings_, "engine_mode", "local") == "proxy") {
            const QString host = engine_text(settings_, "proxy_host").trimmed().isEmpty()
                                     ? QStringLiteral("127.0.0.1")
                                     : engine_text(settings_, "proxy_host").trimmed();
            // The optional is kept apart from its default because the two uses differ: with no
            // port set, the editor connects to 1919 but the launched program gets no port
            // argument; with 2000 set, both use 2000.
            const std::optional<int> chosen_port = engine_int(settings_, "proxy_port");
            const int port = chosen_port.value_or(1919);
            // Stays false when autostart is off or the launch failed, and connect_proxy then makes
            // a single attempt instead of waiting for a program to come up.
            const bool launched = engine_bool(settings_, "proxy_autostart", true) &&
                                  launch_proxy_program(chosen_port.value_or(0));
            log(EngineLogLevel::Info, "[KATAGO] Connecting to proxy " + host + ':' + QString::number(port));
            try {
                // Held before it connects, so that a window closing meanwhile can end the connect.
                set_engine(std::make_unique<katago::KataGoProxyEngine>(
                    host, port, engine_bool(settings_, "katago_echo_raw", false)));
                connect_proxy(*engine_, launched);
                host_.set_status("KataGo Proxy connected (" + host + ':' + QString::number(port) + ')');
            } catch (const core::CancelledError &) {
                set_engine(nullptr);
                throw; // the work is being ended: no fallback engine
            } catch (const std::exception &error) {
                // Emptying engine_ is what leads to the local engine: the test after this block
                // starts one whenever none is held, be it after a failed proxy or because local
                // mode was chosen.
                set_engine(nullptr);
                log(EngineLogLevel::Warning, "[KATAGO][PROXY] Connection failed: " + core::error_text(error) +
                                                 ". Falling back to local engine.");
            }
        }
        if (!engine_) start_local_engine();
        // An unset, zero or negative limit is not sent, which leaves the engine with the limit it
        // has.
        if (const std::optional<int> visits = engine_int(settings_, "katago_max_visits"); visits && *visits > 0) {
            engine_->set_max_visits(*visits);
            log(EngineLogLevel::Info, "[KATAGO] Set max_visits=" + QString::number(*visits));
        }
        log(EngineLogLevel::Info, "[KATAGO] Engine started successfully");
        return true;
    } catch (const core::FileNotFoundError &error) {
        // The engine was stored before its start, so each of these handlers has to drop it again;
        // otherwise the next request would find one that never came up.
        set_engine(nullptr);
        log(EngineLogLevel::Error, "[KATAGO] File not found: " + error.message());
        host_.set_status("KataGo error: " + error.message());
    } catch (const core::TimeoutError &error) {
        set_engine(nullptr);
        log(EngineLogLevel::Error, "[KATAGO] Failed to start engine: " + error.message());
        host_.set_status("KataGo error: " + error.message() + " (the next engine move starts it again)");
    } catch (const std::exception &error) {
        set_engine(nullptr);
        log(EngineLogLevel::Error, "[KATAGO] Failed to start engine: " + core::error_text(error));
        host_.set_status("KataGo error: " + core::error_text(error));
    }
    return false;
}

// Lets exceptions from the factory or the start pass on to _ensure_engine_started, which clears
// the engine and words the status message.
void EngineAssist::start_local_engine() {
    log(EngineLogLevel::Info, "[KATAGO] Starting engine: " + engine_text(settings_, "katago_path") +
                                  ", config: " + engine_text(settings_, "katago_config"));
    // Held before its start, so that a window closing meanwhile can interrupt a start that hangs.
    set_engine(local_engine_(settings_));
    engine_->start();
    host_.set_status("KataGo engine started");
}

// Gives true when the program was started, which does not yet mean that it accepts connections. A
// port of 0 stands for none chosen.
bool EngineAssist::launch_proxy_program(int port) {
    QStringList words{engine_text(settings_, "proxy_exec", "kataproxy/KataAppProxy.exe")};
    const QString model = engine_text(settings_, "proxy_model");
    if (!model.isEmpty()) words << "-model" << model;
    // A port of the user's choosing goes to the program too, or it would listen on its own default
    // while the editor connects elsewhere.
    if (port > 0) words << "-port" << QString::number(port);
    log(EngineLogLevel::Info, "[KATAGO][PROXY] Launching proxy: " + words.join(' '));
    // An earlier program is ended first, so at most one launched proxy is held at a time. The new
    // one is stored only after its start succeeded; a failed launch therefore leaves none.
    stop_proxy_program();
    try {
        auto process = std::make_unique<core::ChildProcess>();
        core::ProcessOptions options;
        options.own_process_group = true;
        process->start(words.front(), words.mid(1), options);
        _proxy_process = std::move(process);
    } catch (const std::exception &error) {
        log(EngineLogLevel::Error, "[KATAGO][PROXY] Failed to launch proxy: " + core::error_text(error));
        return false;
    }
    return true;
}

// Repeats the start until it succeeds or proxy_launch_wait has passed. Only a ConnectionError
// after a launch is retried; other errors, a cancellation among them, leave at once.
void EngineAssist::connect_proxy(katago::EngineInterface &proxy, bool launched) {
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + proxy_launch_wait;
    for (;;) {
        try {
            proxy.start();
            return;
        } catch (const core::ConnectionError &) {
            // A program just launched may not listen yet.
            if (!launched || std::chrono::steady_clock::now() >= deadline) throw;
        }
        // Sleeps 20 ms, or less near the end: with 5 ms left it sleeps 5 and makes one more
        // attempt at the deadline. A remainder that has turned negative meanwhile makes sleep_for
        // return immediately.
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(20ms, deadline - std::chrono::steady_clock::now()));
    }
}

// Runs on the way out of the destructor, so nothing may be thrown from here. The process object is
// released even when ending the program failed.
void EngineAssist::stop_proxy_program() noexcept {
    try {
        if (_proxy_process) _proxy_process->terminate(1000);
    } catch (...) {
    }
    _proxy_process.reset();
}

// The order matters: cancelling a job brings the proxy process back from the worker, the engine
// then closes while that program is still there, and the program is ended last.
void EngineAssist::_close_engine() {
    cancel_engine_move();
    if (engine_) engine_->close();
    set_engine(nullptr);
    stop_proxy_program();
}

// The non-blocking form of editor_engine_move: it does the checks that need the editor's own
// settings and host, then leaves the move to a worker. A disabled engine and a thread that could
// not start both call done before this returns.
void EngineAssist::start_engine_move(std::function<void()> done) {
    QString control = host_.control_choice().toLower();
    if (control.isEmpty()) control = engine_text(settings_, "control_mode", "black").toLower();
    if (control == "disabled") {
        host_.set_status("Engine disabled");
        if (done) done();
        return;
    }
    if (!engine_bool(settings_, "engine_enabled", false)) {
        // Set here although the worker's move does the same, because the worker changes only its
        // own copy of the settings and that copy is not brought back.
        settings_["engine_enabled"] = true;
        host_.engine_enabled_changed();
    }
    if (_engine_busy) return;
    // A second copy of the callback, since the first is moved into the job and is destroyed with
    // it when the thread cannot be started.
    const std::function<void()> finished = done;
    if (!start_engine_work([](EngineAssist &worker, WorkerHost &) { worker.editor_engine_move(); },
                           host_.color_to_move() == "Black" ? QStringLiteral("B") : QStringLiteral("W"),
                           std::move(done)) &&
        finished)
        finished(); // no thread could be started: the request has ended
}

// Has to be called on the main thread, as it reads the host and hands over the engine. It gives
// false when work is already running or no thread could be started, and then calls neither
// callback; once it gives true, the job ends through finish_engine_move or cancel_engine_move.
bool EngineAssist::start_engine_work(EngineWork work, const QString &thinking_color, std::function<void()> done,
                                     std::function<void()> cancelled) {
    if (_engine_busy) return false;
    QString control = host_.control_choice().toLower();
    if (control.isEmpty()) control = engine_text(settings_, "control_mode", "black").toLower();
    auto job = std::make_unique<MoveJob>();
    job->board = host_.board_stones();
    job->node = host_.current_node_serial();
    job->color_to_move = host_.color_to_move();
    // A copy, so that the user can change settings during the work without the worker reading them
    // at the same moment.
    job->settings = settings_;
    job->host = std::make_unique<WorkerHost>(job->board, host_.color_to_move(), control,
                                             frozen_predicate(host_.allowed_move_predicate(), job->board));
    job->assist = std::make_unique<EngineAssist>(job->settings, *job->host, local_engine_);
    EngineAssist &worker = *job->assist;
    worker.proxy_launch_wait = proxy_launch_wait;
    {
        // The engine passes through a local pointer so that the two objects' mutexes are held one
        // after the other and never together.
        std::unique_ptr<katago::EngineInterface> engine;
        {
            std::lock_guard lock(engine_mutex_);
            engine = std::move(engine_);
        }
        worker.set_engine(std::move(engine));
    }
    worker._proxy_process = std::move(_proxy_process);
    // The worker starts from the results of the last sync and from what was learnt about the
    // engine; finish_engine_move copies the region, board size, debug payload and
    // restricted_genmove knowledge back. Each new field of this kind needs a line in both places.
    worker.region_ = region_;
    worker._katago_use_region_board_effective = _katago_use_region_board_effective;
    worker._engine_board_w = _engine_board_w;
    worker._engine_board_h = _engine_board_h;
    worker._katago_last_debug_payload = _katago_last_debug_payload;
    worker.restricted_genmove_unknown_ = restricted_genmove_unknown_;
    worker.genmove_timeout_seconds = genmove_timeout_seconds;
    job->work = std::move(work);
    job->done = std::move(done);
    job->cancelled = std::move(cancelled);

    _engine_busy = true;
    host_.start_thinking(thinking_color);
    if (!delivery_anchor_) delivery_anchor_ = std::make_unique<QObject>();
    const QPointer<QObject> guard(delivery_anchor_.get());
    job->serial = ++last_job_serial_;
    const quint64 serial = job->serial;
    job->host->post = [guard](std::function<void()> call) { core::call_on_main_thread(guard, std::move(call)); };
    // The thread works through a plain pointer while job_ owns the job. The pointer stays valid
    // because finishing and cancelling both join the thread before the job is destroyed.
    MoveJob *raw = job.get();
    job_ = std::move(job);
    try {
        raw->thread = start_thread_([this, raw, serial, guard] {
            // An exception that leaves a thread's function ends the program, so whatever the work
            // throws becomes a log event here. The completion call below is still posted, and the
            // editor becomes free again.
            try {
                raw->work(*raw->assist, *raw->host);
            } catch (const std::exception &error) {
                raw->host->log(EngineLogLevel::Error, "[KATAGO] Engine work failed: " + core::error_text(error));
            } catch (...) {
                raw->host->log(EngineLogLevel::Error, QStringLiteral("[KATAGO] Engine work failed"));
            }
            core::call_on_main_thread(guard, [this, serial] { finish_engine_move(serial); });
        });
    } catch (const std::exception &error) {
        // Nothing runs: the engine comes back and the editor is free for the next request.
        std::unique_ptr<MoveJob> failed = std::move(job_);
        // Taken back before the failed job goes out of scope, because the worker's destructor
        // closes the engine and the proxy program it still holds.
        take_back_from(*failed->assist);
        _engine_busy = false;
        host_.stop_thinking();
        log(EngineLogLevel::Error, "[KATAGO] Engine work could not start: " + core::error_text(error));
        host_.set_status("Engine move err: no thread could be started for the engine (" + core::error_text(error) +
                         ')');
        return false;
    }
    return true;
}

// The worker must no longer be using its engine: its thread is joined or was never started. The
// engine may come back null, for instance after a time-out, and then the next request starts a new
// one.
void EngineAssist::take_back_from(EngineAssist &worker) {
    std::unique_ptr<katago::EngineInterface> engine;
    {
        std::lock_guard lock(worker.engine_mutex_);
        engine = std::move(worker.engine_);
    }
    set_engine(std::move(engine));
    if (worker._proxy_process) _proxy_process = std::move(worker._proxy_process);
}

// Runs on the main thread through the call the worker posted, and turns the recorded events into
// real ones in the order they were made. If job 1 was cancelled and job 2 is running, the late
// call for job 1 carries the wrong serial and does nothing.
void EngineAssist::finish_engine_move(quint64 serial) {
    if (!job_ || job_->serial != serial) return; // cancelled meanwhile
    std::unique_ptr<MoveJob> job = std::move(job_);
    // A short wait, since posting this call was the last thing the worker did.
    job->thread.join();
    EngineAssist &worker = *job->assist;
    take_back_from(worker);
    region_ = worker.region_;
    _katago_use_region_board_effective = worker._katago_use_region_board_effective;
    _engine_board_w = worker._engine_board_w;
    _engine_board_h = worker._engine_board_h;
    _katago_last_debug_payload = worker._katago_last_debug_payload;
    restricted_genmove_unknown_ = worker.restricted_genmove_unknown_;
    _engine_busy = false;
    host_.stop_thinking();
    // The move answers the node and the colour it was asked for; the user may have gone elsewhere
    // meanwhile, to another node with the same stones (a transposition, the same problem opened
    // again) or to another colour to move.
    const bool position_kept = host_.current_node_serial() == job->node &&
                               host_.color_to_move() == job->color_to_move && host_.board_stones() == job->board;
    for (const WorkerHost::Event &event : job->host->events) {
        switch (event.kind) {
        case WorkerHost::Event::Log: host_.log(event.level, event.text); break;
        case WorkerHost::Event::Status:
            // The opening words are compared with the status text that editor_engine_move sets
            // after a move; changing the wording there without changing it here would announce a
            // move that was dropped. Other messages are shown even when the position has changed.
            if (position_kept || !event.text.startsWith("Engine played at")) host_.set_status(event.text);
            break;
        case WorkerHost::Event::Move:
            if (position_kept) {
                host_.play_engine_move(event.point.x, event.point.y);
            } else {
                log(EngineLogLevel::Warning, "[KATAGO_MOVE] The position changed while the engine thought; move " +
                                                 point_text(event.point) + " dropped");
                host_.set_status("Engine move dropped: the position changed while the engine thought");
            }
            break;
        }
    }
    // The callback is taken out and the job destroyed before the call, with the busy flag already
    // cleared, so the callback may start the next piece of work itself.
    const std::function<void()> done = std::move(job->done);
    job.reset();
    if (done) done();
}

// Waits for the worker to end, so the engine is interrupted first; otherwise the join could last
// as long as the thinking. The recorded events are discarded, and cancelled is called in place of
// done.
void EngineAssist::cancel_engine_move() {
    if (!job_) return;
    std::unique_ptr<MoveJob> job = std::move(job_);
    job->assist->interrupt_engine();
    job->thread.join();
    // Saved before the job goes, because the worker's destructor would end the proxy program along
    // with its engine.
    if (job->assist->_proxy_process) _proxy_process = std::move(job->assist->_proxy_process);
    const std::function<void()> cancelled = std::move(job->cancelled);
    job.reset(); // ends the worker's engine; the next request starts one
    _engine_busy = false;
    host_.stop_thinking();
    if (cancelled) cancelled();
}

// Works the region out again from the present stones and settings. The reference returned is to
// the member, which the next call overwrites.
const EngineRegion &EngineAssist::_sync_region_from_view() {
    const BoardStones board = host_.board_stones();
    const QString mode = engine_text(settings_, "region_mode", "auto");
    region_ = region_for_mode(mode, settings_, board);
    log(EngineLogLevel::Debug, "[KATAGO_REGION] mode=" + mode + " region=(" + QString::number(region_.min_x) + ',' +
                                   QString::number(region_.min_y) + ") " + QString::number(region_.rect_w) + 'x' +
                                   QString::number(region_.rect_h) + " active=" + flag_text(region_.active));
    return region_;
}

std::optional<QStringList> EngineAssist::_build_allowed_moves_tokens(const BoardStones &board) const {
    return allowed_moves_tokens(board, region_, _katago_use_region_board_effective, _engine_board_w, _engine_board_h);
}

// Shifts a point from the region's own board to the editor's: with the region starting at (10, 1),
// engine point (3, 4) becomes (10 + 3 - 1, 1 + 4 - 1) = (12, 4). On a full board both systems
// agree. It must be applied once only, as a second pass would shift the point again.
go::Point EngineAssist::to_board_point(const go::Point &engine_point) const {
    if (!_katago_use_region_board_effective) return engine_point;
    return {std::max(1, region_.min_x) + engine_point.x - 1, std::max(1, region_.min_y) + engine_point.y - 1};
}

// Rebuilds the engine's position from the host's stones and decides whether the engine plays on
// the region alone or on the whole board. A false result comes with a message in the status line,
// except when no engine is held.
bool EngineAssist::_editor_engine_sync_position() {
    if (!engine_) return false;
    try {
        const BoardStones board = host_.board_stones();
        _sync_region_from_view();
        const bool region_is_edge = engine_bool(settings_, "region_is_edge", true);
        const bool touches = region_.touches_edge(board.width, board.height);
        // On its own board the region's borders are real board edges to the engine, so this mode
        // needs the setting for it, region_is_edge and a region that touches an edge of the board.
        _katago_use_region_board_effective = region_is_edge &&
                                             engine_bool(settings_, "katago_use_region_board", false) && touches;
        if (region_is_edge && !touches)
            log(EngineLogLevel::Warning,
                "[KATAGO_SYNC] region_is_edge requested but region does not touch a board edge; forcing "
                "full-context mode for this sync. region=(" +
                    QString::number(region_.min_x) + ',' + QString::number(region_.min_y) + ") " +
                    QString::number(region_.rect_w) + 'x' + QString::number(region_.rect_h) +
                    " board=" + QString::number(board.width) + 'x' + QString::number(board.height));

        int total = 0, inside = 0;
        for (int y = 1; y <= board.height; ++y)
            for (int x = 1; x <= board.width; ++x)
                if (board.at(x, y) != go::Color::Empty) {
                    ++total;
                    if (region_.contains(x, y)) ++inside;
                }
        // An empty board passes, and so does an inactive region; only stones that all lie outside
        // an active region stop the sync.
        if (total > 0 && region_.active && inside == 0) {
            log(EngineLogLevel::Warning,
                "[KATAGO_SYNC] Engine region has no stones (" + QString::number(total) + " stones on the board)");
            host_.set_status("Engine region has no stones — check bounds / use Auto / Full");
            return false;
        }

        const int want_w = _katago_use_region_board_effective ? region_.rect_w : board.width;
        const int want_h = _katago_use_region_board_effective ? region_.rect_h : board.height;
        // The engine clamps its board to 19 lines; replaying a larger board's stones there would
        // give it another position than the editor's.
        if (want_w > MAX_ENGINE_BOARD || want_h > MAX_ENGINE_BOARD)
            throw core::ValueError("the engine board would be " + QString::number(want_w) + 'x' +
                                   QString::number(want_h) + ", larger than " + QString::number(MAX_ENGINE_BOARD) +
                                   'x' + QString::number(MAX_ENGINE_BOARD));

        try {
            engine_->new_game();
        } catch (const std::exception &) {
            try {
                engine_->send_cmd("clear_board");
            } catch (const std::exception &) {
            }
        }
        try {
            engine_->send_cmd("komi 0");
        } catch (const std::exception &) {
        }
        if (const std::optional<int> visits = engine_int(settings_, "katago_max_visits"); visits && *visits > 0)
            engine_->set_max_visits(*visits);

        engine_->configure_board(want_w, want_h);
        // What the engine took (a refused rectangle becomes a square that holds it).
        _engine_board_w = engine_->board_width();
        _engine_board_h = engine_->board_height();

        int synced = 0;
        const bool log_stones = engine_bool(settings_, "katago_log_stones", false);
        // The stones go in column by column, not in the order they were played, so the engine
        // knows the position but not the moves that led to it.
        for (int x = 1; x <= board.width; ++x)
            for (int y = 1; y <= board.height; ++y) {
                const go::Color stone = board.at(x, y);
                if (stone == go::Color::Empty) continue;
                // Outside points have no place on the region's board, so their stones are left
                // out; on a full board they are played even when a region is active, as context.
                if (_katago_use_region_board_effective && !region_.contains(x, y)) continue;
                const go::Point engine_point = _katago_use_region_board_effective ? _to_engine_coords(x, y)
                                                                                  : go::Point{x, y};
                try {
                    engine_->play(stone == go::Color::Black ? "B" : "W", engine_point.x, engine_point.y);
                    ++synced;
                    if (log_stones)
                        log(EngineLogLevel::Debug, "[KATAGO_SYNC] " + QString(stone == go::Color::Black ? "B" : "W") +
                                                       " at " + point_text({x, y}) + " -> " + point_text(engine_point));
                } catch (const std::exception &error) {
                    log(EngineLogLevel::Warning,
                        "[KATAGO_SYNC] Play error at " + point_text({x, y}) + ": " + core::error_text(error));
                }
            }
        log(EngineLogLevel::Info, "[KATAGO_SYNC] Synced " + QString::number(synced) + " stones");
        return true;
    } catch (const std::exception &error) {
        log(EngineLogLevel::Error, "[KATAGO_SYNC] Error: " + core::error_text(error));
        host_.set_status("Engine sync err: " + core::error_text(error));
        return false;
    }
}

// Gives the candidates in engine coordinates, or an empty list when both kinds of analysis fail,
// which makes the caller turn to genmove. The result may hold points outside the region, so
// choose_from_analysis filters it again.
std::vector<katago::CandidateRecord> EngineAssist::analyse_for_move(const QString &color, int target, int topn) {
    std::optional<QStringList> allowed;
    if (region_.active) {
        allowed = _build_allowed_moves_tokens(host_.board_stones());
        if (!allowed)
            log(EngineLogLevel::Warning,
                "[KATAGO_MOVE] Region active but no allowed moves found! Falling back to full board.");
    }
    // The simpler request carries no list of allowed points, and its records have neither a score
    // nor a variation.
    const auto simple = [&] {
        std::vector<katago::CandidateRecord> records;
        try {
            for (const katago::CandidateTriple &t : engine_->analyze(color, topn, target))
                records.push_back({t.move, t.visits, t.winrate, std::nullopt, std::nullopt});
        } catch (const std::exception &) {
        }
        return records;
    };
    try {
        if (allowed) log(EngineLogLevel::Info, "[KATAGO_MOVE] Sending allow_moves: " + allowed->join(", "));
        // At least 8 candidates are asked for, even when fewer are logged, so that some remain
        // after the filters: a topn of 6 asks for 8, a topn of 12 for 12.
        std::vector<katago::CandidateRecord> records = engine_->analyze_detailed(
            color, target, std::max(8, topn), hard_timeout_for(target), allowed.value_or(QStringList{}));
        if (!records.empty()) return records;
        log(EngineLogLevel::Warning,
            "[KATAGO_MOVE] analyze_detailed returned no candidates. Falling back to simple analyze.");
        return simple();
    } catch (const std::exception &error) {
        log(EngineLogLevel::Warning, "[KATAGO_MOVE] analyze_detailed failed: " + core::error_text(error));
        return simple();
    }
}

void EngineAssist::log_candidates(const std::vector<katago::CandidateRecord> &records, int topn, int target) {
    _sync_region_from_view();
    log(EngineLogLevel::Info, "[KATAGO_CAND] top=" + QString::number(std::min<qsizetype>(topn, records.size())) +
                                  " visits_target=" + QString::number(target) +
                                  " region_board=" + flag_text(_katago_use_region_board_effective));
    for (int i = 0; i < topn && i < static_cast<int>(records.size()); ++i) {
        const katago::CandidateRecord &r = records[static_cast<size_t>(i)];
        // The move is shown in board coordinates, while the variation's words, at most ten, are
        // printed as the engine wrote them.
        QString line = "[KATAGO_CAND] #" + QString::number(i + 1) + " move=" + point_text(to_board_point(r.move)) +
                       " wr=" + QString::number(r.winrate, 'f', 3) + " visits=" + QString::number(r.visits);
        if (r.score_mean) line += " scoreMean=" + QString::number(*r.score_mean, 'f', 2);
        if (r.pv && !r.pv->isEmpty()) line += " pv=" + r.pv->split(' ', Qt::SkipEmptyParts).mid(0, 10).join(' ');
        log(EngineLogLevel::Info, line);
    }
}

// Takes the first candidate that passes the region, the predicate and the empty-point test, and
// gives it back in engine coordinates; the caller does the conversion.
std::optional<go::Point> EngineAssist::choose_from_analysis(std::vector<katago::CandidateRecord> records,
                                                            const QString &color,
                                                            const std::function<bool(int, int)> &predicate,
                                                            const BoardStones &board) {
    // Win rate decides before visits: 0.61 with 40 visits comes ahead of 0.58 with 900. The stable
    // sort keeps the engine's order where both are equal. The records are a copy, so the caller's
    // list keeps its order.
    std::stable_sort(records.begin(), records.end(), [](const auto &a, const auto &b) {
        return a.winrate != b.winrate ? a.winrate > b.winrate : a.visits > b.visits;
    });
    for (const katago::CandidateRecord &r : records) {
        const go::Point p = to_board_point(r.move);
        if (region_.active && !region_.contains(p.x, p.y)) {
            log(EngineLogLevel::Debug, "[KATAGO_MOVE] Skipping candidate " + point_text(p) + " - outside region");
            continue;
        }
        if (predicate && !predicate(p.x, p.y)) {
            log(EngineLogLevel::Debug,
                "[KATAGO_MOVE] Skipping candidate " + point_text(p) + " - disallowed by predicate");
            continue;
        }
        if (board.at(p.x, p.y) != go::Color::Empty) {
            log(EngineLogLevel::Debug, "[KATAGO_MOVE] Skipping candidate " + point_text(p) + " - not empty");
            continue;
        }
        log(EngineLogLevel::Info, "[KATAGO_MOVE] Using analyzed move " + point_text(p) + " wr=" +
                                      QString::number(r.winrate, 'f', 3) + " vis=" + QString::number(r.visits));
        try {
            // Analysis leaves the engine's board as it is, whereas genmove plays its own move
            // there; this gives the same end state. A failure may be passed over because the next
            // sync sets the position up anew.
            engine_->play(color, r.move.x, r.move.y);
        } catch (const std::exception &) {
        }
        return r.move;
    }
    return std::nullopt;
}

// Called only while the engine plays on the full board, so candidate moves need no conversion.
// When the sync, the analysis or the search for an allowed point fails, the move that was passed
// in comes back and the caller plays it if its point is empty.
go::Point EngineAssist::replace_outside_move(const go::Point &board_point, const QString &color,
                                             const std::function<bool(int, int)> &predicate) {
    log(EngineLogLevel::Warning,
        "[KATAGO_MOVE] Move " + point_text(board_point) + " outside allowed region; trying analyze() for replacement");
    const int visits = engine_int(settings_, "katago_max_visits").value_or(300);
    try {
        // genmove played its move on the engine's board: without a fresh sync the replacement
        // would be an answer to that move, not a move in the editor's position.
        if (!_editor_engine_sync_position()) throw core::RuntimeError("position sync failed");
        const BoardStones board = host_.board_stones();
        const std::optional<QStringList> allowed = _build_allowed_moves_tokens(board);
        const auto records = engine_->analyze_detailed(color, visits, 12, hard_timeout_for(visits),
                                                       allowed.value_or(QStringList{}));
        for (const katago::CandidateRecord &r : records) {
            // Here a predicate decides alone and the region counts only without one, unlike
            // choose_from_analysis, which asks both. The candidates are tried in the engine's
            // order, not sorted again.
            const bool allowed_point = predicate ? predicate(r.move.x, r.move.y) : region_.contains(r.move.x, r.move.y);
            if (!allowed_point || board.at(r.move.x, r.move.y) != go::Color::Empty) continue;
            log(EngineLogLevel::Info, "[KATAGO_MOVE] Using replacement candidate " + point_text(r.move) +
                                          " winrate=" + QString::number(r.winrate * 100, 'f', 2) +
                                          "% visits=" + QString::number(r.visits));
            return r.move;
        }
        log(EngineLogLevel::Warning,
            "[KATAGO_MOVE] No allowed candidate found; accepting outside move " + point_text(board_point));
    } catch (const std::exception &error) {
        log(EngineLogLevel::Warning, "[KATAGO_MOVE] analyze() failed; accepting outside move " +
                                         point_text(board_point) + ". err=" + core::error_text(error));
    }
    return board_point;
}

// An empty result has two meanings, told apart by answered: when it is true the engine chose to
// pass or resign and that stands; when it is false the caller goes on to plain genmove.
std::optional<go::Point> EngineAssist::restricted_genmove(const QString &color, const QStringList &allowed,
                                                          bool &answered) {
    const QString command = "restricted_genmove " + color + ' ' + allowed.join(' ');
    // The words before the points take 21 characters and a three-character vertex takes 4 with its
    // space: 240 such vertices make exactly 980 and are sent, 241 make 984 and are not.
    if (command.size() > MAX_GTP_COMMAND) {
        // A longer line would reach the engine in pieces, each answered (and one answer left over
        // for the next command); this move alone goes without the region.
        log(EngineLogLevel::Info, "[KATAGO_MOVE] The region's " + QString::number(allowed.size()) +
                                      " points make a command longer than the engine reads; plain genmove decides");
        return std::nullopt;
    }
    log(EngineLogLevel::Info, "[KATAGO_MOVE] Requesting restricted_genmove for " + color + " in the region");
    const QStringList reply = engine_->send_cmd(command, true, genmove_timeout_seconds);
    // No reply at all is either a dead engine or a silent one. The difference matters to
    // editor_engine_move, which closes and drops the engine on a TimeoutError.
    if (reply.isEmpty()) {
        if (!engine_->alive()) throw core::RuntimeError("The engine ended while it was asked for a move");
        throw core::TimeoutError("The engine gave no move within " + QString::number(genmove_timeout_seconds) + " s");
    }
    // A GTP reply begins with = for success or ? for failure, and this takes that sign off: "=
    // q16" becomes "Q16".
    const QString answer = reply.front().mid(1).trimmed().toUpper();
    if (reply.front().startsWith('?')) {
        // Only the engine's own word that it lacks the command is kept for later moves; any other
        // refusal (a vertex it did not take) concerns this move alone.
        if (answer.startsWith("UNKNOWN COMMAND")) {
            restricted_genmove_unknown_ = true;
            log(EngineLogLevel::Info, "[KATAGO_MOVE] The engine has no restricted_genmove; plain genmove decides");
        } else {
            log(EngineLogLevel::Warning, "[KATAGO_MOVE] restricted_genmove refused (" + reply.front().mid(1).trimmed() +
                                             "); plain genmove decides");
        }
        return std::nullopt;
    }
    if (answer.isEmpty()) return std::nullopt;
    answered = true;
    if (katago::is_pass_or_resign(answer)) return std::nullopt;
    const go::Point p = katago::vertex_to_point(answer, engine_->board_width(), engine_->board_height());
    log(EngineLogLevel::Info, "[KATAGO_MOVE] Engine returned: " + point_text(p));
    return p;
}

// The blocking move, used directly on the editor's object and, inside a job, on the worker's. It
// syncs, analyses, and falls back to restricted_genmove and then genmove; the point found is
// converted, checked and played through the host.
void EngineAssist::editor_engine_move() {
    QString control = host_.control_choice().toLower();
    if (control.isEmpty()) control = engine_text(settings_, "control_mode", "black").toLower();
    if (control == "disabled") {
        host_.set_status("Engine disabled");
        return;
    }
    if (!engine_bool(settings_, "engine_enabled", false)) {
        settings_["engine_enabled"] = true;
        host_.engine_enabled_changed();
    }
    // A failed start has said why in the status line; that message stays.
    if (!_ensure_engine_started() || !engine_) return;
    if (_engine_busy) return;
    BusyGuard busy(_engine_busy, host_);
    try {
        if (!_editor_engine_sync_position()) {
            host_.set_status("Engine sync failed (check region/settings)");
            return;
        }
        // The move goes into the tree as the colour to move, so that is the colour the engine is
        // asked for; the control's side only decides when the engine answers by itself.
        const QString color = host_.color_to_move() == "Black" ? QStringLiteral("B") : QStringLiteral("W");
        host_.start_thinking(color);
        const std::function<bool(int, int)> predicate = host_.allowed_move_predicate();
        const bool log_cands = engine_bool(settings_, "katago_log_candidates", true);
        const bool analyze_move = engine_bool(settings_, "katago_use_analyze_for_move", true);
        int topn = engine_int(settings_, "katago_log_candidates_topn").value_or(6);
        if (topn <= 0) topn = 6;
        const std::optional<int> cap = engine_int(settings_, "katago_max_visits");
        // An unset limit asks for 300 visits and a set one for at least 50: 20 becomes 50, 2000
        // stays 2000.
        const int target = cap ? std::max(50, *cap) : 300;

        std::vector<katago::CandidateRecord> records;
        // The analysis also runs when it is wanted for the log alone; its candidates then do not
        // choose the move.
        if (log_cands || analyze_move) records = analyse_for_move(color, target, topn);
        try {
            if (!records.empty()) _katago_debug_set_candidates(records, color, target);
        } catch (const std::exception &) {
        }
        if (log_cands && !records.empty()) log_candidates(records, topn, target);

        const BoardStones board = host_.board_stones();
        std::optional<go::Point> move;
        if (analyze_move && !records.empty()) move = choose_from_analysis(records, color, predicate, board);
        bool answered = false;
        // Not needed in region board mode, where the region itself is the engine's board, nor once
        // the engine has said that it lacks the command.
        if (!move && region_.active && !_katago_use_region_board_effective && !restricted_genmove_unknown_) {
            // Without candidates, plain genmove would answer anywhere on the board.
            if (const std::optional<QStringList> allowed = _build_allowed_moves_tokens(board))
                move = restricted_genmove(color, *allowed, answered);
        }
        // A pass or resignation in the region is an answer, so it must not be followed by a
        // genmove that could play outside.
        if (!move && !answered) {
            log(EngineLogLevel::Info, "[KATAGO_MOVE] Requesting genmove for " + color);
            move = engine_->genmove(color);
            log(EngineLogLevel::Info,
                "[KATAGO_MOVE] Engine returned: " + (move ? point_text(*move) : QStringLiteral("None")));
        }
        host_.stop_thinking();
        if (!move) {
            host_.set_status("Engine: pass/resign/no move");
            return;
        }
        _sync_region_from_view();
        go::Point board_point = to_board_point(*move);
        log(EngineLogLevel::Info,
            "[KATAGO_MOVE] Engine point " + point_text(*move) + " -> board point " + point_text(board_point));
        if (!_katago_use_region_board_effective) {
            // genmove knows nothing of the predicate, so its answer is held against it here; the
            // region stands in when there is none.
            const bool outside = predicate ? !predicate(board_point.x, board_point.y)
                                           : !region_.contains(board_point.x, board_point.y);
            if (outside) board_point = replace_outside_move(board_point, color, predicate);
        }
        if (board.at(board_point.x, board_point.y) != go::Color::Empty) {
            log(EngineLogLevel::Warning, "[KATAGO_MOVE] Point " + point_text(board_point) + " is occupied!");
            host_.set_status("Engine chose occupied point");
            return;
        }
        host_.play_engine_move(board_point.x, board_point.y);
        host_.set_status("Engine played at " + point_text(board_point));
    } catch (const core::TimeoutError &error) {
        // A hung engine is ended here, so the next engine move starts a fresh one.
        host_.stop_thinking();
        log(EngineLogLevel::Error, "[KATAGO_MOVE] Time-out: " + error.message());
        if (engine_) engine_->close();
        set_engine(nullptr);
        host_.set_status("Engine timed out: " + error.message() + " (the next engine move restarts it)");
    } catch (const std::exception &error) {
        host_.stop_thinking();
        log(EngineLogLevel::Error, "[KATAGO_MOVE] Error: " + core::error_text(error));
        // A dead engine is left in place here; _ensure_engine_started notices it at the next
        // request and starts another, which is what the added words promise.
        const bool ended = engine_ && !engine_->alive();
        host_.set_status("Engine move err: " + core::error_text(error) +
                         (ended ? QStringLiteral(" (the next engine move restarts it)") : QString()));
    }
}

namespace {

QJsonArray point_json(const go::Point &p) { return QJsonArray{p.x, p.y}; }

// One payload entry; the variation's words are read as vertices of a local board of local_w x
// local_h whose top left is the board point (offset_x, offset_y).
QJsonObject candidate_entry(const katago::CandidateRecord &r, const go::Point &global, int local_w, int local_h,
                            int offset_x, int offset_y) {
    // Holds the move in both coordinate systems. A missing score or variation is written as JSON
    // null, so these keys are present in each entry.
    QJsonObject entry{{"move_local", point_json(r.move)},
                      {"move_global", point_json(global)},
                      {"visits", r.visits},
                      {"winrate", r.winrate},
                      {"scoreMean", r.score_mean ? QJsonValue(*r.score_mean) : QJsonValue()},
                      {"pv", r.pv ? QJsonValue(*r.pv) : QJsonValue()}};
    if (r.pv && !r.pv->isEmpty()) {
        QJsonArray coords;
        for (const QString &word : r.pv->split(' ', Qt::SkipEmptyParts)) {
            // A pass has no point and is skipped, as are words that are no vertex or lie off the
            // local board; the rest of the variation is still used.
            if (katago::is_pass_or_resign(word)) continue;
            try {
                const go::Point p = katago::vertex_to_point(word, local_w, local_h);
                if (p.x < 1 || p.y < 1 || p.x > local_w || p.y > local_h) continue;
                // The same shift as in to_board_point: offset 10 and local column 3 give column
                // 12, and an offset of 1 changes nothing.
                coords.append(point_json({offset_x + p.x - 1, offset_y + p.y - 1}));
            } catch (const core::ValueError &) {
            }
        }
        // The key is left out when no word gave a point, so readers have to allow for its absence.
        if (!coords.isEmpty()) entry.insert("pv_global_coords", coords);
    }
    return entry;
}

} // namespace

void EngineAssist::_katago_debug_set_candidates(const std::vector<katago::CandidateRecord> &candidates,
                                                const QString &color, int visits) {
    // If the region cannot be worked out again, the payload is built with the region from before.
    try {
        _sync_region_from_view();
    } catch (const std::exception &) {
    }
    const bool local = _katago_use_region_board_effective;
    const BoardStones board = host_.board_stones();
    const int local_w = local ? region_.rect_w : board.width;
    const int local_h = local ? region_.rect_h : board.height;
    const int offset_x = local ? region_.min_x : 1;
    const int offset_y = local ? region_.min_y : 1;
    QJsonArray entries;
    for (const katago::CandidateRecord &r : candidates)
        entries.append(candidate_entry(r, to_board_point(r.move), local_w, local_h, offset_x, offset_y));
    const QJsonObject context{{"color", color},
                              {"visits", visits},
                              {"region_is_edge_effective", local},
                              {"region_min_x", region_.min_x},
                              {"region_min_y", region_.min_y},
                              {"local_board_w", local_w},
                              {"local_board_h", local_h}};
    _katago_last_debug_payload = QJsonObject{{"candidates", entries}, {"context", context}};
}

// For candidates already in board coordinates: the local board is the whole board with offset 1,
// so move_local and move_global are equal.
void EngineAssist::_katago_debug_set_candidates_global(const std::vector<katago::CandidateRecord> &candidates,
                                                       const QString &color, int visits, const QString &stage,
                                                       const QJsonObject &context) {
    const BoardStones board = host_.board_stones();
    QJsonArray entries;
    for (const katago::CandidateRecord &r : candidates)
        entries.append(candidate_entry(r, r.move, board.width, board.height, 1, 1));
    QJsonObject merged{{"stage", stage},
                       {"color", color},
                       {"visits", visits},
                       {"region_is_edge_effective", false},
                       {"local_board_w", board.width},
                       {"local_board_h", board.height}};
    // Inserted last, so a key in the given context replaces the value of the same name set above.
    for (auto it = context.begin(); it != context.end(); ++it) merged.insert(it.key(), it.value());
    _katago_last_debug_payload = QJsonObject{{"candidates", entries}, {"context", merged}};
}

// The dots run from one to four and start over: frame 3 shows four, frame 4 shows one again. A
// colour other than "B" is named White.
QString thinking_status_text(const QString &color, int frame) {
    const QString name = color == "B" ? QStringLiteral("Black") : QStringLiteral("White");
    return "🤔 KataGo thinking (" + name + ")" + QString((frame % 4) + 1, '.');
}

// Steps through four colours and back. The frame must not be negative, because in C++ the
// remainder would be negative too and index before the array.
QString thinking_outline_color(int frame) {
    static const char *colors[] = {"#FF6600", "#FF9933", "#FFCC00", "#FF9933"};
    return colors[frame % 4];
}

} // namespace eklo::problems::input
