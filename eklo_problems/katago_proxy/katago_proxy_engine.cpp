/*
 * Plays and analyses Go through a proxy that speaks GTP over TCP. Plain commands go out with a
 * number through send_cmd, and read_reply finds their answer; analyses and "stop" go out bare
 * through run_analysis, and drain clears up after them. Both ways read from buffer_, which fill
 * tops up, and bare_replies_due_ tells the next reader how many unnumbered replies are still to be
 * discarded. command_lock_ covers one whole exchange, socket_state_lock_ only the replacing,
 * closing or shutting down of the socket. start has to come before any command.
 */
#include "eklo_problems/katago_proxy/katago_proxy_engine.h"

#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_problems/katago_gtp/analysis_reader.h"
#include "eklo_problems/katago_gtp/gtp_vertex.h"
#include "eklo_problems/katago_proxy/proxy_wire.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace eklo::problems::katago {

namespace {

using core::LogLevel;
using core::net::Clock;
using Status = core::net::TcpConnection::ReceiveStatus;
using namespace std::chrono_literals;

// Upper bound for either side in configure_board; the lower one is 2.
constexpr int MAX_PROXY_BOARD = 52;

// Negative seconds count as zero, a deadline that has already come; 0.3 gives 300,000
// microseconds.
Clock::time_point deadline_after(double seconds) {
    return Clock::now() + std::chrono::microseconds(static_cast<qint64>(std::max(0.0, seconds) * 1e6));
}

// A status line without an id: the reply to a command sent without one ("stop", an analysis).
bool is_bare_status(const QString &line) {
    return (line.startsWith('=') || line.startsWith('?')) && !reply_status_id(line);
}

// One status line with "=" anywhere in the reply is enough. An empty reply, as after a timeout,
// counts as failure.
bool is_success(const QStringList &reply) {
    return std::any_of(reply.begin(), reply.end(), [](const QString &line) { return line.trimmed().startsWith('='); });
}

// The candidates of one line with the proxy's vertex rule: a vertex that stands for no point is
// skipped.
void add_line(AnalysisCollector &collector, const QString &line, int board_width, int board_height) {
    for (const CandidateRecord &record : parse_analysis_line(line, board_width, board_height))
        if (record.move != go::Point{0, 0}) collector.add(record);
}

} // namespace

// Only stores the address; the connection is made by start.
KataGoProxyEngine::KataGoProxyEngine(QString host, int port, bool echo_raw_output)
    : host_(std::move(host)), port_(port), echo_(echo_raw_output) {}

KataGoProxyEngine::~KataGoProxyEngine() { close(); }

void KataGoProxyEngine::log(LogLevel level, const QString &message) const {
    static const core::Logger logger = core::get_logger("eklo.problems.katago_proxy");
    logger.log(level, message);
    if (log_sink) log_sink(level, message);
}

void KataGoProxyEngine::echo(const QString &line) const {
    if (!echo_) return;
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Does nothing on an open connection. Otherwise it waits up to five seconds for a new one, and
// connect_cancel_ lets interrupt end that wait.
void KataGoProxyEngine::start() {
    if (socket_.is_open()) return;
    core::net::TcpConnection connection = core::net::TcpConnection::connect_to(host_, port_, 5s, connect_cancel_);
    {
        // The lock is taken only for the exchange of the socket and not for the connecting, so
        // interrupt need not wait behind a slow connect.
        std::lock_guard lock(socket_state_lock_);
        socket_ = std::move(connection);
    }
    // Left-over bytes, expected replies and the closed mark all belong to the former connection;
    // kept, they would spoil the first reply of this one.
    buffer_.clear();
    bare_replies_due_ = 0;
    peer_closed_ = false;
}

void KataGoProxyEngine::close() noexcept {
    {
        std::lock_guard lock(socket_state_lock_);
        socket_.close();
    }
    buffer_.clear();
    // Clears an earlier interrupt, which would otherwise cancel the next start as well.
    connect_cancel_.reset();
}

// Ends a connect or a receive under way from another thread. It leaves buffer_ alone, because the
// reading code uses that without socket_state_lock_.
void KataGoProxyEngine::interrupt() noexcept {
    connect_cancel_.cancel();
    std::lock_guard lock(socket_state_lock_);
    socket_.shutdown();
}

// Does one receive up to the deadline. Ended covers a timeout as well as a closed peer, and only
// peer_closed_ tells them apart; Dropped means that the connection was given up here.
KataGoProxyEngine::Fill KataGoProxyEngine::fill(Clock::time_point deadline) {
    const Status status = socket_.receive(buffer_, deadline);
    if (status == Status::Closed) peer_closed_ = true;
    if (status != Status::Data) return Fill::Ended;
    // Without a line end lastIndexOf gives -1, so the start is 0 and the whole buffer counts as
    // one unfinished line. For "ab\ncd" the start is 3 and two bytes are unfinished.
    const qsizetype last_line_start = buffer_.lastIndexOf('\n') + 1;
    if (buffer_.size() > MAX_PROXY_REPLY_BYTES || buffer_.size() - last_line_start > MAX_PROXY_LINE_BYTES) {
        // Has to come before close, which empties the buffer whose size is reported.
        log(LogLevel::Error, "KataGoProxy: Reply too long (" + QString::number(buffer_.size()) +
                                 " bytes without an end); dropping the connection");
        close();
        return Fill::Dropped;
    }
    return Fill::Data;
}

// Returns the lines of the reply to this id, its number still on them, or nothing when the
// deadline, the peer or the size limit ends the wait. Blocks without a fitting status line are
// used up and the next one is awaited against the same deadline.
QStringList KataGoProxyEngine::read_reply(int id, Clock::time_point deadline) {
    for (;;) {
        while (socket_.is_open()) {
            // Tested before peer_closed_, so a block that has fully arrived is still used after
            // the proxy has closed.
            if (buffer_.contains("\n\n")) break;
            if (peer_closed_ || fill(deadline) != Fill::Data) return {};
        }
        std::optional<QByteArray> block = take_reply_block(buffer_);
        if (!block) return {};
        const QStringList lines = block_lines(*block);
        // Lines before a status line are the rest of an analysis stream that came after its
        // draining; a status line of an older id is a reply come late.
        for (qsizetype at = 0; at < lines.size(); ++at) {
            const QString &line = lines[at];
            if (!line.startsWith('=') && !line.startsWith('?')) continue;
            const std::optional<int> reply_id = reply_status_id(line);
            if (reply_id && *reply_id != id) continue;
            // With one bare reply due, the first "=" is passed over as that of an earlier stop or
            // analysis, and a second one would be taken as the answer to this command.
            if (!reply_id && bare_replies_due_ > 0) {
                --bare_replies_due_;
                continue;
            }
            // The reply runs to the next line that carries an id or to the end of the block. For
            // id 13 the lines "=12 C3", "=13 D4", "more" give "=13 D4", "more".
            qsizetype end = at + 1;
            while (end < lines.size() && !reply_status_id(lines[end])) ++end;
            return lines.mid(at, end - at);
        }
    }
}

// Throws when there is no connection or the sending fails. An empty list stands for no reply, be
// it not waited for, late or cut off by the proxy; a refusal is logged and returned with its "?".
QStringList KataGoProxyEngine::send_cmd(const QString &cmd, bool wait, double timeout_seconds) {
    if (!socket_.is_open()) throw core::RuntimeError("Proxy engine not started");
    std::lock_guard lock(command_lock_);
    // Counted under the lock, so ids rise in the order in which the commands are sent and an older
    // one marks a late reply.
    const int id = ++counter_;
    const QString line = QString::number(id) + ' ' + cmd;
    echo("> " + line);
    if (peer_closed_) return {};
    const Clock::time_point deadline = deadline_after(timeout_seconds);
    send_line(line, deadline);
    if (!wait || peer_closed_) return {};
    QStringList lines = read_reply(id, deadline);
    for (const QString &l : lines) echo("< " + l);
    if (lines.isEmpty()) return lines;
    if (lines.front().startsWith('?'))
        log(LogLevel::Error, "KataGoProxy: Command '" + cmd + "' failed: " + lines.front());
    if (reply_status_id(lines.front())) {
        const QString rest = lines.front().mid(1).trimmed();
        // "=12 D4" leaves "12 D4" with the blank at 2, so the line becomes "=D4"; "=12" has no
        // blank and becomes "=".
        const qsizetype blank = rest.indexOf(' ');
        lines.front() = lines.front().left(1) + (blank < 0 ? QString() : rest.mid(blank + 1));
    }
    return lines;
}

void KataGoProxyEngine::new_game() { send_cmd("clear_board"); }

void KataGoProxyEngine::play(const QString &color, int x, int y) {
    send_cmd("play " + color + ' ' + point_to_vertex(go::Point{x, y}, board_height_));
}

// Gives nullopt for a missing or refused reply, for a pass or resignation and for a vertex that
// stands for no point.
std::optional<go::Point> KataGoProxyEngine::genmove(const QString &color) {
    const QStringList reply = send_cmd("genmove " + color, true, 8.0);
    if (reply.isEmpty() || !reply.front().startsWith('=')) return std::nullopt;
    const QString answer = reply.front().mid(1).trimmed().toUpper();
    if (answer.isEmpty() || is_pass_or_resign(answer)) return std::nullopt;
    const go::Point point = proxy_vertex_to_point(answer, board_height_);
    if (point == go::Point{0, 0}) return std::nullopt;
    // A point off the board is only logged; it is still handed to the caller.
    if (point.x < 1 || point.y < 1 || point.x > board_width_ || point.y > board_height_)
        log(LogLevel::Warning, "KataGoProxy: Converted move " + answer + " to (" + QString::number(point.x) + ',' +
                                   QString::number(point.y) + ") which is outside board " +
                                   QString::number(board_width_) + 'x' + QString::number(board_height_) +
                                   ". Engine/Proxy mismatch?");
    return point;
}

QStringList KataGoProxyEngine::showboard() { return send_cmd("showboard", true, 2.0); }

// Keeps the last cap sent so that the same value is not sent twice. No value, zero or a negative
// one only forgets it, without telling the engine. Errors are logged and do not leave the method,
// which lets the analyses call it from their catch blocks.
void KataGoProxyEngine::set_max_visits(std::optional<int> visits) {
    try {
        if (!visits || *visits <= 0) {
            max_visits_.reset();
            return;
        }
        if (max_visits_ == visits) return;
        send_cmd("kata-set-param maxVisits " + QString::number(*visits));
        // Set only after the sending went through, so a failed attempt is not mistaken for the cap
        // in force.
        max_visits_ = visits;
    } catch (const std::exception &error) {
        log(LogLevel::Warning, "KataGoProxy: maxVisits set failed: " + core::error_text(error));
    }
}

void KataGoProxyEngine::configure_board(int width, int height) {
    // Compares the request before clamping: 60 x 60 is stored as 52 x 52, and asking for 60 x 60
    // again counts as a change and is sent again.
    const bool changed = width != board_width_ || height != board_height_;
    board_width_ = std::clamp(width, 2, MAX_PROXY_BOARD);
    board_height_ = std::clamp(height, 2, MAX_PROXY_BOARD);
    if (!changed) return;
    if (!socket_.is_open()) throw core::RuntimeError("Proxy engine not started");
    const QString w = QString::number(board_width_);
    const QString h = QString::number(board_height_);
    log(LogLevel::Info, "KataGoProxy: Configuring board to " + w + 'x' + h);
    const int side = std::max(board_width_, board_height_);
    bool success = false;
    try {
        if (board_width_ == board_height_) {
            const QStringList reply = send_cmd("boardsize " + w);
            success = is_success(reply);
            if (!success) log(LogLevel::Error, "KataGoProxy: boardsize " + w + " failed. Resp: " + reply.join(' '));
        } else {
            const QStringList reply = send_cmd("boardsize " + w + ' ' + h);
            success = is_success(reply);
            if (!success) {
                log(LogLevel::Warning, "KataGoProxy: Rectangular boardsize " + w + 'x' + h +
                                           " failed/rejected. Resp: " + reply.join(' ') + ". Trying square.");
                success = is_success(send_cmd("boardsize " + QString::number(side)));
                // The square becomes the board size only once it is accepted, so a refused 9 x 13
                // turns into 13 x 13. Vertices depend on the stored height, which must match the
                // engine's.
                if (success) board_width_ = board_height_ = side;
            }
        }
    } catch (const std::exception &error) {
        log(LogLevel::Error, "KataGoProxy: Exception during boardsize: " + core::error_text(error));
        try {
            send_cmd("boardsize " + QString::number(side));
        } catch (const std::exception &) {
        }
        // After an exception the larger square is assumed whatever the second attempt gave, and
        // success stays false so that the error below is logged.
        board_width_ = board_height_ = side;
        success = false;
    }
    if (!success) log(LogLevel::Error, "KataGoProxy: Failed to set boardsize! Engine might be in invalid state.");
    // Sent after a failure too. It stands outside the try, so an error here reaches the caller.
    send_cmd("clear_board");
}

std::pair<QString, QString> KataGoProxyEngine::coord_token_pair(int x, int y) const {
    return katago::coord_token_pair(go::Point{x, y}, board_height_);
}

// Adds the line end and turns any core::Error into OSError, the one type the callers see for a
// failed send.
void KataGoProxyEngine::send_line(const QString &line, Clock::time_point deadline) {
    try {
        socket_.send_all((line + '\n').toUtf8(), deadline);
    } catch (const core::TimeoutError &error) {
        // What went of the line would run into the next one, and a proxy that takes nothing for
        // that long is not reading.
        log(LogLevel::Error,
            "KataGoProxy: The proxy took nothing of '" + line.left(80) + "' in time; dropping the connection");
        close();
        throw core::OSError("Send failed: " + error.message());
    } catch (const core::Error &error) {
        throw core::OSError("Send failed: " + error.message());
    }
}

// For lines without an id, where a failure is answered with false instead of an exception, so that
// an analysis can still return what it has.
bool KataGoProxyEngine::send_bare(const QString &line, Clock::time_point deadline) {
    try {
        send_line(line, deadline);
        return true;
    } catch (const core::Error &error) {
        echo("[PROXY] " + error.message());
        return false;
    }
}

// Throws away the rest of an analysis stream until bare_due unnumbered status lines have gone by.
// It stops after span in total or once a single wait of length each brings nothing.
void KataGoProxyEngine::drain(int bare_due, std::chrono::milliseconds span, std::chrono::milliseconds each) {
    const Clock::time_point end = Clock::now() + span;
    for (;;) {
        while (bare_due > 0) {
            const std::optional<QByteArray> raw = take_line(buffer_);
            if (!raw) break;
            const QByteArray trimmed = raw->trimmed();
            if ((trimmed.startsWith('=') || trimmed.startsWith('?')) &&
                is_bare_status(decode_dropping_invalid(trimmed)))
                --bare_due;
        }
        if (bare_due == 0) {
            // The stop's reply is in: only the empty line that ends its block may still be on its way.
            if (buffer_.isEmpty() && socket_.is_open() && !peer_closed_) fill(std::min(end, Clock::now() + each));
            // The stop's reply "=" is followed by an empty line. Left in the buffer, that line
            // would stand in front of the next command's reply.
            if (buffer_.startsWith('\n') || buffer_.startsWith("\r\n")) take_line(buffer_);
            break;
        }
        if (!socket_.is_open() || peer_closed_ || Clock::now() >= end) break;
        if (fill(std::min(end, Clock::now() + each)) != Fill::Data) break;
    }
    // Replies that did not come in time are carried over; read_reply and the next analysis pass
    // over that many.
    bare_replies_due_ = bare_due;
}

// Sends the command without an id and collects candidates until done is satisfied, the deadline
// passes or the connection ends. nullopt means that the command was not sent; an empty collector
// means that nothing usable came.
template <typename Done>
std::optional<AnalysisCollector> KataGoProxyEngine::run_analysis(const QString &command, double hard_timeout,
                                                                 Done done) {
    std::lock_guard lock(command_lock_);
    echo("[PROXY] Sending: " + command);
    const Clock::time_point deadline = deadline_after(hard_timeout);
    if (peer_closed_ || !send_bare(command, deadline)) return std::nullopt;
    AnalysisCollector collector;
    int opening_due = 1; // the analysis's own status line
    bool sampled = false;
    while (Clock::now() < deadline && socket_.is_open()) {
        std::optional<QByteArray> raw = take_line(buffer_);
        if (!raw) {
            // Nothing more can come from a proxy that closed: the rest of the wait is skipped.
            if (peer_closed_ || (fill(deadline) != Fill::Data && (peer_closed_ || !socket_.is_open()))) break;
            continue;
        }
        const QString line = decode_dropping_invalid(*raw).trimmed();
        // Older stops' late replies come before the analysis's own status line.
        if (is_bare_status(line)) {
            if (bare_replies_due_ > 0) --bare_replies_due_;
            else opening_due = 0;
        }
        if (line.startsWith('?')) log(LogLevel::Error, "KataGoProxy: analyze_detailed received error: " + line);
        // Lines are echoed only until the first point has been collected, which keeps a long
        // stream off the output.
        if (!sampled) echo("[PROXY] Recv (sample): " + line.left(200));
        add_line(collector, line, board_width_, board_height_);
        sampled = sampled || collector.point_count() > 0;
        if (done(collector)) break;
    }
    if (socket_.is_open() && !peer_closed_) {
        // The 1 is the reply to "stop" itself. If the analysis's own status line has not been
        // seen, 0 older replies + 1 + 1 make 2 to wait for.
        if (send_bare("stop")) drain(bare_replies_due_ + opening_due + 1, 500ms, 100ms);
        else bare_replies_due_ += opening_due;
    }
    return collector;
}

// Runs under its own visit cap and then puts back the one remembered before: with 200 in force and
// visits 100, the engine gets 100, the analysis and 200 again. Failures are logged and give an
// empty list.
std::vector<CandidateRecord> KataGoProxyEngine::analyze_detailed(const QString &color, int visits, int max_moves,
                                                                 double hard_timeout, const QStringList &allow_moves) {
    if (!socket_.is_open()) return {};
    const std::optional<int> remembered = max_visits_;
    const auto restore_cap = [&] {
        if (remembered) set_max_visits(remembered);
        else max_visits_.reset();
    };
    // At least one record is asked for, even when max_moves is 0 or negative.
    const int wanted = std::max(1, max_moves);
    try {
        if (visits > 0) set_max_visits(visits);
        const std::optional<AnalysisCollector> collector = run_analysis(
            kata_analyze_command(color, allow_moves, max_moves), hard_timeout,
            [&](const AnalysisCollector &c) { return detailed_analysis_done(c, visits, max_moves, allow_moves); });
        // Comes after run_analysis has returned and released command_lock_, which sending the old
        // cap takes again.
        restore_cap();
        return collector ? collector->best(wanted) : std::vector<CandidateRecord>{};
    } catch (const std::exception &error) {
        log(LogLevel::Error, "KataGoProxy: analyze_detailed failed: " + core::error_text(error));
        restore_cap();
        return {};
    }
}

// The short form: no allowed moves, three seconds at most, and an end as soon as one point has the
// visits asked for. Failures give an empty list without a log entry here.
std::vector<CandidateTriple> KataGoProxyEngine::analyze(const QString &color, int num_moves, int visits) {
    const std::optional<int> remembered = max_visits_;
    const auto restore_cap = [&] {
        if (remembered) set_max_visits(remembered);
        else max_visits_.reset();
    };
    try {
        if (visits > 0) set_max_visits(visits);
        if (!socket_.is_open()) {
            restore_cap();
            return {};
        }
        const std::optional<AnalysisCollector> collector = run_analysis(
            "kata-analyze " + color + " 1", 3.0,
            [&](const AnalysisCollector &c) { return c.highest_visits() >= visits; });
        restore_cap();
        if (!collector) return {};
        std::vector<CandidateTriple> triples;
        // Takes all points in the order best gives them; the cut to num_moves follows below.
        for (const CandidateRecord &record : collector->best(std::numeric_limits<int>::max()))
            triples.push_back({record.move, record.winrate, record.visits});
        // The comparison is signed, so a num_moves of -1 also gets here and empties the list; with
        // 2, five triples become two.
        if (static_cast<int>(triples.size()) > num_moves) triples.resize(static_cast<size_t>(std::max(0, num_moves)));
        return triples;
    } catch (const std::exception &) {
        restore_cap();
        return {};
    }
}

} // namespace eklo::problems::katago
