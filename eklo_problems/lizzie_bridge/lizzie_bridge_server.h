#pragma once
// The editor's end of the Lizzie bridge: a listener on 127.0.0.1 at a port the system picks, one
// current connection, the queue of messages sent while Lizzie is not connected, and a thread
// ("LizzieBridge") that accepts and reads. A connection is served only when its socket belongs to
// our own user (the token rides on Lizzie's command line, which every local user can read) and its
// first frame is a hello with the token, within 10 s and 4 KiB; then the queue goes out in order
// and every later frame goes to `on_message`. One client is served at a time; the next one waits
// in the listen backlog.
//
// `on_message` and `on_status` run on the bridge's thread: the receiver hands the work to its own
// thread. `send`, `connected` and `close` are for the owner's thread; `close` ends and joins the
// bridge's thread (call it from outside the callbacks).
#include "eklo_core/net/loopback_listener.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace eklo::problems::lizzie {

using Clock = core::net::Clock;

struct LizzieBridgeOptions {
    // How long a new connection may take to send its hello, and how large the hello may be.
    std::chrono::milliseconds hello_timeout{10000};
    qint64 hello_max_bytes = 4096;
    // How long a frame may wait for Lizzie to take any of it: a Lizzie that stops reading would
    // otherwise hold the window's thread in `send` while the socket's buffers stay full.
    std::chrono::milliseconds send_timeout{10000};
    // Asked before anything is read from a new connection; false closes it without a word.
    std::function<bool(const core::net::TcpConnection &)> accept_peer;
};

class LizzieBridgeServer {
public:
    using MessageCallback = std::function<void(const QJsonObject &)>;
    using StatusCallback = std::function<void(const QString &)>;

    // OSError when no loopback port can be had. Without an `accept_peer` the peer's socket must
    // belong to this process's user.
    explicit LizzieBridgeServer(MessageCallback on_message, StatusCallback on_status = {},
                                LizzieBridgeOptions options = {});
    ~LizzieBridgeServer();
    LizzieBridgeServer(const LizzieBridgeServer &) = delete;
    LizzieBridgeServer &operator=(const LizzieBridgeServer &) = delete;

    // 32 random bytes in URL-safe Base64 without padding (43 characters), fixed for the server's life.
    const QString &token() const { return token_; }
    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return listener_.port(); }
    bool connected() const;

    // Sends the payload (with "protocol" added when it lacks one) as one frame, or queues it while
    // no client is connected; a failed write, or one Lizzie takes nothing of for the send time
    // limit, puts it back at the front of the queue and drops the connection. ValueError "Lizzie bridge message
    // is too large" past 64 MiB.
    void send(const QJsonObject &payload);
    // The send time limit of the writes from now on (LizzieBridgeOptions::send_timeout).
    void set_send_timeout(std::chrono::milliseconds limit);
    // Drops the connection, stops listening and joins the thread; errors are ignored. Once closed,
    // sends only queue.
    void close();

    // The connections the thread has finished with (refused or served to their end), and a wait
    // for that number; false when `deadline` came first. For callers that must know the thread is
    // done with a peer (tests, benchmarks).
    int finished_connections() const;
    bool wait_for_finished_connections(int count, Clock::time_point deadline) const;

private:
    using Connection = std::shared_ptr<core::net::TcpConnection>;

    // The frame of a payload; ValueError when the body is over the limit.
    static QByteArray _encode_frame(const QJsonObject &payload);
    // Exactly `size` bytes; ConnectionError "Lizzie bridge connection closed" when the peer ends
    // first, TimeoutError at the deadline, OSError on a socket error.
    static QByteArray _recv_exact(core::net::TcpConnection &connection, qint64 size, Clock::time_point deadline);
    // One frame's object; ValueError for a length of 0 or above `max_bytes`, a body that is not
    // JSON or not an object.
    static QJsonObject _read_frame(core::net::TcpConnection &connection, Clock::time_point deadline,
                                   qint64 max_bytes = 67108864);

    void accept_loop();
    void serve(const Connection &connection);
    // True when the hello passed and the connection became the current one.
    bool take_hello(const Connection &connection);
    void read_loop(const Connection &connection);
    // Writes the queue to the current connection under the send lock; false when a write failed.
    bool flush_queue_locked();
    void drop(const Connection &connection);
    void report(const QString &text) const;

    MessageCallback on_message_;
    StatusCallback on_status_;
    LizzieBridgeOptions options_;
    QString token_;
    core::net::LoopbackListener listener_;

    mutable std::mutex send_lock_; // the queue, the current connection and every write
    std::deque<QByteArray> queue_;
    Connection current_;
    std::atomic<bool> closed_{false};

    // The connection the thread is handling (before and after its hello), so that close() can
    // wake a read or write the thread waits in without taking the send lock.
    std::mutex serving_lock_;
    Connection serving_;

    mutable std::mutex finished_lock_;
    mutable std::condition_variable finished_changed_;
    int finished_ = 0;

    std::thread thread_;
};

} // namespace eklo::problems::lizzie
