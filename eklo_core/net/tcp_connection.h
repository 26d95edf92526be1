#pragma once
// One TCP connection over a POSIX socket. Receives wait against a deadline on a steady clock, so
// a caller's time limit is the time limit (no per-receive time-out added on top of it).
#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

namespace eklo::core::net {

using Clock = std::chrono::steady_clock;

// Ends a connect waiting on another thread: cancel() may come from any thread, before the connect
// or while it waits, and holds until reset().
class ConnectCancel {
public:
    ConnectCancel();
    ~ConnectCancel();
    ConnectCancel(const ConnectCancel &) = delete;
    ConnectCancel &operator=(const ConnectCancel &) = delete;

    void cancel() noexcept;
    void reset() noexcept;
    // Readable once cancelled.
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

class TcpConnection {
public:
    enum class ReceiveStatus { Data, Closed, Timeout, Error };

    TcpConnection() = default;
    explicit TcpConnection(int fd) : fd_(fd) {}
    ~TcpConnection();
    TcpConnection(TcpConnection &&other) noexcept;
    TcpConnection &operator=(TcpConnection &&other) noexcept;
    TcpConnection(const TcpConnection &) = delete;
    TcpConnection &operator=(const TcpConnection &) = delete;

    // Connects to a host name or address; ConnectionError when refused or unreachable,
    // TimeoutError when no answer came within `timeout`.
    static TcpConnection connect_to(const QString &host, int port, std::chrono::milliseconds timeout);
    // The same, ended with CancelledError as soon as `cancel` is cancelled (the name's look-up
    // itself is not interrupted).
    static TcpConnection connect_to(const QString &host, int port, std::chrono::milliseconds timeout,
                                    const ConnectCancel &cancel);

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Sends every byte; OSError with the system's reason otherwise. While the peer's buffers are
    // full it waits for room, at most 30 s; with a stall limit, TimeoutError once the peer has
    // taken nothing for that long (the bytes may then have gone in part). A slow reader that keeps
    // reading never runs into the limit.
    // With a deadline, TimeoutError once it has passed and bytes are still left (the bytes may then
    // have gone in part): for a request whose answer is awaited against the same deadline. Bytes
    // there is room for go without a look at the clock.
    void send_all(const QByteArray &bytes);
    void send_all(const QByteArray &bytes, std::chrono::milliseconds stall_limit);
    void send_all(const QByteArray &bytes, Clock::time_point deadline);
    // Appends what one receive gives (at most `max_bytes`) to `into`, waiting until `deadline`.
    ReceiveStatus receive(QByteArray &into, Clock::time_point deadline, int max_bytes = 4096);
    // Closes the socket (errors ignored); nothing when it is closed already.
    void close() noexcept;
    // Ends both directions without closing the descriptor: a receive waiting on another thread
    // returns Closed at once (closing it there instead could hand the number to a new socket).
    void shutdown() noexcept;
    // The peer's port and our local port (0 when unknown).
    int local_port() const;
    int peer_port() const;

private:
    static TcpConnection connect(const QString &host, int port, std::chrono::milliseconds timeout,
                                 const ConnectCancel *cancel);
    // Waits for room until `wait_end()` each time the send buffer is full; `limited`: TimeoutError
    // when it passes, otherwise OSError.
    void send_bytes(const QByteArray &bytes, const std::function<Clock::time_point()> &wait_end, bool limited);
    int fd_ = -1;
};

} // namespace eklo::core::net
