/*
 * Runs the editor's side of the bridge on one background thread that accepts a connection, checks
 * its owner and its hello, flushes the queued frames and then reads until the session ends.
 * Senders on other threads share the current connection and the queue with it under send_lock_,
 * which is held for a whole write so that frames never mix. Blocked reads and writes are ended by
 * shutting the socket down, and each session finishes in drop(), which clears the current
 * connection only if it is still that one.
 */
#include "eklo_problems/lizzie_bridge/lizzie_bridge_server.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/net/socket_owner.h"
#include "eklo_problems/lizzie_bridge/lizzie_protocol.h"

#include <QJsonDocument>
#include <QRandomGenerator>

#include <pthread.h>

namespace eklo::problems::lizzie {

namespace {

using core::net::TcpConnection;
using namespace std::chrono_literals;

const core::Logger &logger() {
    static const core::Logger log = core::get_logger(QStringLiteral("eklo.problems.lizzie_bridge"));
    return log;
}

QString new_token() {
    QByteArray bytes(32, Qt::Uninitialized);
    // The system generator draws on the operating system's cryptographic source.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Compares without stopping at the first difference, so the time taken tells nothing of the token.
bool same_token(const QString &given, const QString &expected) {
    // The loop always covers the expected length, and a shorter input is padded with zeros.
    // Differing lengths already set bits in the result: 0 against 43 characters starts it at 43.
    const QByteArray a = given.toUtf8();
    const QByteArray b = expected.toUtf8();
    unsigned difference = static_cast<unsigned>(a.size() ^ b.size());
    for (qsizetype i = 0; i < b.size(); ++i)
        difference |= static_cast<unsigned char>(i < a.size() ? a[i] : 0) ^ static_cast<unsigned char>(b[i]);
    return difference == 0;
}

// The read loop waits as long as the peer keeps the connection.
Clock::time_point no_deadline() { return Clock::now() + std::chrono::hours(24 * 365); }

} // namespace

LizzieBridgeServer::LizzieBridgeServer(MessageCallback on_message, StatusCallback on_status,
                                       LizzieBridgeOptions options)
    : on_message_(std::move(on_message)), on_status_(std::move(on_status)), options_(std::move(options)),
      token_(new_token()), listener_(0) {
    // The default must be in place before the thread starts, because serve() calls accept_peer
    // without testing it.
    if (!options_.accept_peer) options_.accept_peer = core::net::peer_is_same_user;
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "LizzieBridge");
        accept_loop();
    });
}

LizzieBridgeServer::~LizzieBridgeServer() { close(); }

// A connection counts only once its hello has passed. The call can wait while another thread is
// writing, as writes hold the same lock.
bool LizzieBridgeServer::connected() const {
    std::lock_guard lock(send_lock_);
    return current_ != nullptr;
}

QByteArray LizzieBridgeServer::_encode_frame(const QJsonObject &payload) {
    const QByteArray body = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    if (body.size() > MAX_FRAME_BYTES) throw core::ValueError(QStringLiteral("Lizzie bridge message is too large"));
    QByteArray frame(4, '\0');
    // The size check above keeps the length within 32 bits. A body of 300 bytes gets the header 00
    // 00 01 2C.
    const auto n = static_cast<quint32>(body.size());
    frame[0] = char(n >> 24);
    frame[1] = char(n >> 16);
    frame[2] = char(n >> 8);
    frame[3] = char(n);
    return frame + body;
}

// The deadline is a fixed point in time for the whole read, not renewed for each piece. Memory for
// `size` bytes is reserved up front, so callers must limit the size first.
QByteArray LizzieBridgeServer::_recv_exact(TcpConnection &connection, qint64 size, Clock::time_point deadline) {
    QByteArray data;
    data.reserve(size);
    while (data.size() < size) {
        const int want = static_cast<int>(std::min<qint64>(size - data.size(), 65536));
        switch (connection.receive(data, deadline, want)) {
        case TcpConnection::ReceiveStatus::Data: break;
        case TcpConnection::ReceiveStatus::Closed:
            throw core::ConnectionError(QStringLiteral("Lizzie bridge connection closed"));
        case TcpConnection::ReceiveStatus::Timeout:
            throw core::TimeoutError(QStringLiteral("Lizzie bridge peer sent nothing in time"));
        case TcpConnection::ReceiveStatus::Error: throw core::OSError(QStringLiteral("Lizzie bridge receive failed"));
        }
    }
    return data;
}

QJsonObject LizzieBridgeServer::_read_frame(TcpConnection &connection, Clock::time_point deadline, qint64 max_bytes) {
    const QByteArray head = _recv_exact(connection, 4, deadline);
    // Going through quint8 keeps bytes of 0x80 and above from being sign-extended where char is
    // signed.
    const quint32 size = (quint32(quint8(head[0])) << 24) | (quint32(quint8(head[1])) << 16) |
                         (quint32(quint8(head[2])) << 8) | quint32(quint8(head[3]));
    // Checked before the body is read, so an oversized length costs no allocation. For the hello,
    // `max_bytes` is the much smaller hello limit.
    if (size == 0 || size > quint64(std::min(max_bytes, MAX_FRAME_BYTES)))
        throw core::ValueError(QStringLiteral("Invalid Lizzie bridge frame size: %1").arg(size));
    const QByteArray body = _recv_exact(connection, size, deadline);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw core::ValueError(QStringLiteral("Lizzie bridge frame is not JSON: ") + error.errorString());
    if (!document.isObject()) throw core::ValueError(QStringLiteral("Lizzie bridge frame must contain a JSON object"));
    return document.object();
}

void LizzieBridgeServer::set_send_timeout(std::chrono::milliseconds limit) {
    std::lock_guard lock(send_lock_);
    options_.send_timeout = limit;
}

void LizzieBridgeServer::send(const QJsonObject &payload) {
    QJsonObject message = payload;
    if (!message.contains(QStringLiteral("protocol"))) message.insert(QStringLiteral("protocol"), PROTOCOL);
    // Encoding comes before the lock, so a message that is too large throws with the queue and
    // connection untouched.
    const QByteArray frame = _encode_frame(message);
    Connection failed;
    {
        std::lock_guard lock(send_lock_);
        if (!current_) {
            queue_.push_back(frame);
            return;
        }
        try {
            current_->send_all(frame, options_.send_timeout);
            return;
        } catch (const core::OSError &e) {
            logger().warning(QStringLiteral("Lizzie bridge send failed: ") + e.message());
            // The whole frame is kept, since a partly written one is useless to the next
            // connection, and it goes ahead of anything queued later.
            queue_.push_front(frame);
            failed = current_;
        }
    }
    // Called outside the locked block because drop() takes the same non-recursive mutex.
    drop(failed);
}

void LizzieBridgeServer::close() {
    // Only the first call tears things down; later ones just wait for the thread. A call from the
    // bridge's own thread skips the join, as a thread cannot join itself.
    if (closed_.exchange(true)) {
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
        return;
    }
    {
        // This comes before send_lock_ is taken: the thread may hold that lock while blocked in a
        // queue write, and the shutdown ends the write so the lock becomes free.
        std::lock_guard lock(serving_lock_);
        if (serving_) serving_->shutdown();
    }
    Connection taken;
    {
        std::lock_guard lock(send_lock_);
        taken = std::move(current_);
    }
    if (taken) taken->shutdown();
    listener_.close();
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
        else thread_.join();
    }
}

int LizzieBridgeServer::finished_connections() const {
    // Counts refused connections as well as served ones.
    std::lock_guard lock(finished_lock_);
    return finished_;
}

bool LizzieBridgeServer::wait_for_finished_connections(int count, Clock::time_point deadline) const {
    std::unique_lock lock(finished_lock_);
    return finished_changed_.wait_until(lock, deadline, [&] { return finished_ >= count; });
}

void LizzieBridgeServer::report(const QString &text) const {
    if (on_status_) on_status_(text);
}

void LizzieBridgeServer::accept_loop() {
    while (!closed_) {
        std::optional<TcpConnection> accepted = listener_.accept(no_deadline());
        if (!accepted) {
            if (closed_) break;
            logger().warning(QStringLiteral("Lizzie bridge accept failed"));
            std::this_thread::sleep_for(100ms); // a failing listener is not retried in a tight loop
            continue;
        }
        // Shared ownership keeps the object alive while close() or a sender still holds it, even
        // after this loop moves on.
        const auto connection = std::make_shared<TcpConnection>(std::move(*accepted));
        {
            std::lock_guard lock(serving_lock_);
            serving_ = connection;
        }
        if (closed_) connection->shutdown(); // close() came before the slot was filled
        serve(connection);
        {
            // The slot is emptied before the socket is closed, so close() cannot pick up a
            // connection that is already finished.
            std::lock_guard lock(serving_lock_);
            serving_.reset();
        }
        connection->close();
        {
            // Raised only after the socket is closed, so whoever sees the new count knows this
            // thread is done with the peer.
            std::lock_guard lock(finished_lock_);
            ++finished_;
        }
        finished_changed_.notify_all();
    }
}

// Errors must end here, since an exception leaving the thread's function would terminate the
// process. A standard exception thrown by on_message_ therefore ends the session, and the loop
// accepts the next client.
void LizzieBridgeServer::serve(const Connection &connection) {
    try {
        if (!options_.accept_peer(*connection)) {
            logger().warning(QStringLiteral("Lizzie bridge refused a connection from another user"));
            return;
        }
        if (!take_hello(connection)) return;
        report(QStringLiteral("Lizzie connected"));
        read_loop(connection);
    } catch (const core::ConnectionError &) {
        // The peer went away: nothing to report beyond the disconnection.
    } catch (const core::OSError &e) {
        if (!closed_) logger().warning(QStringLiteral("Lizzie bridge accept failed: ") + e.message());
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("Lizzie bridge session failed: ") + QString::fromUtf8(e.what()));
    }
    drop(connection);
}

bool LizzieBridgeServer::take_hello(const Connection &connection) {
    QJsonObject hello;
    try {
        hello = _read_frame(*connection, Clock::now() + options_.hello_timeout, options_.hello_max_bytes);
    } catch (const core::TimeoutError &) {
        logger().warning(QStringLiteral("Lizzie bridge client sent no hello in time"));
        return false;
    }
    const QJsonValue token = hello.value(QStringLiteral("token"));
    // A token that is not a string is compared by its text, so the number 5 becomes "5". A missing
    // one becomes an empty string, which never equals the 43-character token.
    const QString given = token.isString()      ? token.toString()
                          : token.isUndefined() ? QString()
                                                : token.toVariant().toString();
    if (hello.value(QStringLiteral("type")).toString() != QLatin1String("hello") || !same_token(given, token_))
        return false;
    Connection previous;
    bool flushed = true;
    {
        std::lock_guard lock(send_lock_);
        // close() sets closed_ before it takes this lock. Either the flag is seen here, or close()
        // finds the new connection in current_ and shuts it down.
        if (closed_) return false;
        previous = std::exchange(current_, connection);
        // Flushing under the same lock as the switch keeps a concurrent send() from overtaking
        // older queued frames.
        flushed = flush_queue_locked();
    }
    if (previous) previous->shutdown();
    return flushed;
}

bool LizzieBridgeServer::flush_queue_locked() {
    while (!queue_.empty()) {
        try {
            current_->send_all(queue_.front(), options_.send_timeout);
        } catch (const core::OSError &e) {
            logger().warning(QStringLiteral("Lizzie bridge send failed: ") + e.message());
            return false; // the frame stays at the front with those after it
        }
        // Removed only after its write succeeded. If the second of three frames fails, the first
        // is gone and the other two wait in order.
        queue_.pop_front();
    }
    return true;
}

void LizzieBridgeServer::read_loop(const Connection &connection) {
    for (;;) {
        {
            // Checked before every read, because a failed send() on another thread may have
            // dropped this connection. The lock is released before the read, which can block for
            // long and would otherwise stall senders.
            std::lock_guard lock(send_lock_);
            if (closed_ || current_ != connection) return;
        }
        const QJsonObject payload = _read_frame(*connection, no_deadline());
        const QJsonValue protocol = payload.value(QStringLiteral("protocol"));
        // A frame without a protocol is accepted; one with another value, or a value that is not a
        // string, is skipped and the connection stays.
        if (!protocol.isUndefined() && protocol.toString() != PROTOCOL) continue;
        // No lock is held here, so the callback may call send().
        if (on_message_) on_message_(payload);
    }
}

// May be called more than once for a connection, by the sender after a failed write and by serve()
// at the end. Only the call that clears current_ reports, on its own thread and after releasing
// the lock.
void LizzieBridgeServer::drop(const Connection &connection) {
    if (!connection) return;
    bool was_current = false;
    {
        std::lock_guard lock(send_lock_);
        if (current_ == connection) {
            current_.reset();
            was_current = true;
        }
    }
    connection->shutdown();
    if (was_current) report(QStringLiteral("Lizzie disconnected"));
}

} // namespace eklo::problems::lizzie
