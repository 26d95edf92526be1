#pragma once
// The engine interface over one TCP connection to a proxy that answers in GTP for an engine
// running elsewhere. Every read happens in the calling thread, bounded by the operation's own
// deadline.
//
// Beyond the plain wire: replies are matched to their commands by id (a late block of an older
// command, or the bare reply to an analysis's "stop", is dropped rather than taken by the next
// command); a block that holds more than one status line (a reply whose end was not two line feeds
// runs into the next) gives the one for the command; a reply past 1 MiB or a line past 64 KiB
// drops the connection; once the proxy has closed its end, replies are empty without a send; a
// line the proxy takes nothing of by the operation's deadline drops the connection too.
#include "eklo_core/logging.h"
#include "eklo_core/net/tcp_connection.h"
#include "eklo_problems/katago_gtp/analysis_reader.h"
#include "eklo_problems/katago_gtp/engine_interface.h"

#include <functional>
#include <mutex>

namespace eklo::problems::katago {

class KataGoProxyEngine : public EngineInterface {
public:
    KataGoProxyEngine(QString host, int port, bool echo_raw_output = false);
    ~KataGoProxyEngine() override;
    KataGoProxyEngine(const KataGoProxyEngine &) = delete;
    KataGoProxyEngine &operator=(const KataGoProxyEngine &) = delete;

    // Connects (5 s); ConnectionError or TimeoutError reach the caller, CancelledError after an
    // interrupt. Nothing when connected.
    void start() override;
    void close() noexcept override;
    // RuntimeError "Proxy engine not started" without a connection; OSError "Send failed: ..."
    // when the line cannot go. The send and the reply share the command's time-out; a line the
    // proxy takes nothing of within it drops the connection.
    QStringList send_cmd(const QString &cmd, bool wait = true, double timeout_seconds = 3.0) override;
    void new_game() override;
    void play(const QString &color, int x, int y) override;
    std::optional<go::Point> genmove(const QString &color) override;
    QStringList showboard() override;
    void set_max_visits(std::optional<int> visits) override;
    // Clamps each side to 2..52; a refused rectangle falls back to the square of the larger side.
    void configure_board(int width, int height) override;
    std::pair<QString, QString> coord_token_pair(int x, int y) const override;
    std::vector<CandidateTriple> analyze(const QString &color, int num_moves = 5, int visits = 100) override;
    std::vector<CandidateRecord> analyze_detailed(const QString &color, int visits = 1000, int max_moves = 10,
                                                  double hard_timeout = 3.0,
                                                  const QStringList &allow_moves = {}) override;
    int board_width() const override { return board_width_; }
    int board_height() const override { return board_height_; }

    const QString &host() const { return host_; }
    int port() const { return port_; }
    bool connected() const { return socket_.is_open(); }
    bool alive() override { return connected() && !peer_closed_; }
    // Ends both directions of the connection: a reply waited for on another thread ends at once,
    // and the engine counts as ended. A connect waiting on another thread ends at once too, and so
    // does every later one until close().
    void interrupt() noexcept override;
    std::optional<int> current_max_visits() const { return max_visits_; }

    // Every diagnostic goes to the "eklo.problems.katago_proxy" logger and, when set, here too.
    std::function<void(core::LogLevel, const QString &)> log_sink;

private:
    enum class Fill { Data, Ended, Dropped };
    void log(core::LogLevel level, const QString &message) const;
    void echo(const QString &line) const;
    // One receive into the buffer, waiting until `deadline`; drops the connection past the limits.
    Fill fill(core::net::Clock::time_point deadline);
    QStringList read_reply(int id, core::net::Clock::time_point deadline);
    // Sends one line by `deadline`; OSError "Send failed: ..." otherwise, and a line that could not
    // go by then drops the connection.
    void send_line(const QString &line, core::net::Clock::time_point deadline);
    // The same, false on failure. A line of its own (an analysis's "stop") waits for room at most
    // half a second.
    bool send_bare(const QString &line, core::net::Clock::time_point deadline);
    bool send_bare(const QString &line) {
        return send_bare(line, core::net::Clock::now() + std::chrono::milliseconds(500));
    }
    // After an analysis's "stop": throws away what arrives until the last of `bare_due` status
    // lines without an id (the stop's reply is the last one) has come, for at most `span`, each
    // receive waiting at most `each`. Those that did not come stay due for read_reply to drop.
    void drain(int bare_due, std::chrono::milliseconds span, std::chrono::milliseconds each);
    template <typename Done>
    std::optional<AnalysisCollector> run_analysis(const QString &command, double hard_timeout, Done done);

    QString host_;
    int port_;
    bool echo_;
    core::net::TcpConnection socket_;
    // Ends a connect that an interrupt meets (a window closing while an unreachable proxy is tried).
    core::net::ConnectCancel connect_cancel_;
    // Guards the socket's opening and closing against an interrupt from another thread.
    std::mutex socket_state_lock_;
    std::mutex command_lock_;
    QByteArray buffer_;
    int board_width_ = 19;
    int board_height_ = 19;
    int counter_ = 0;
    std::optional<int> max_visits_;
    // Status lines without an id still to come that answer nothing a caller waits for: the
    // replies to "stop" (and an analysis's own first line) that came after their draining.
    int bare_replies_due_ = 0;
    bool peer_closed_ = false; // the proxy ended the connection: nothing more can come
};

} // namespace eklo::problems::katago
