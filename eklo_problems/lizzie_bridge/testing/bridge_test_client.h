#pragma once
// A small Lizzie side of the bridge for tests and benchmarks, with a frame codec of its own (so a
// fault of the server's codec is not hidden by sharing it): raw bytes, frames of given text, the
// hello, and frames read back as their bodies.
#include "eklo_core/errors.h"
#include "eklo_core/net/tcp_connection.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <optional>

namespace eklo::problems::lizzie::testing {

using core::net::Clock;

inline QByteArray frame_length(quint32 n) {
    const char bytes[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return QByteArray(bytes, 4);
}
inline QByteArray frame_of(const QByteArray &body) { return frame_length(quint32(body.size())) + body; }
inline QByteArray frame_of(const QJsonObject &object) {
    return frame_of(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

class BridgeTestClient {
public:
    BridgeTestClient(const QString &host, int port)
        : connection_(core::net::TcpConnection::connect_to(host, port, std::chrono::seconds(5))) {}

    void send_raw(const QByteArray &bytes) { connection_.send_all(bytes); }
    void send(const QJsonObject &object) { send_raw(frame_of(object)); }
    void hello(const QString &token) { send({{"type", "hello"}, {"token", token}}); }

    // The next frame's body, or none when the server closed the connection first (or the
    // deadline passed).
    std::optional<QByteArray> read_body(Clock::time_point deadline) {
        if (!fill(4, deadline)) return std::nullopt;
        const quint32 n = (quint32(quint8(buffer_[0])) << 24) | (quint32(quint8(buffer_[1])) << 16) |
                          (quint32(quint8(buffer_[2])) << 8) | quint32(quint8(buffer_[3]));
        if (!fill(4 + qsizetype(n), deadline)) return std::nullopt;
        QByteArray body = buffer_.mid(4, n);
        buffer_.remove(0, 4 + n);
        return body;
    }
    std::optional<QJsonObject> read(Clock::time_point deadline) {
        const auto body = read_body(deadline);
        if (!body) return std::nullopt;
        return QJsonDocument::fromJson(*body).object();
    }
    // True once the server has closed its end (nothing more arrives).
    bool closed_by_server(Clock::time_point deadline) {
        for (;;) {
            switch (connection_.receive(buffer_, deadline, 65536)) {
            case core::net::TcpConnection::ReceiveStatus::Data: continue;
            case core::net::TcpConnection::ReceiveStatus::Timeout: return false;
            default: return true;
            }
        }
    }
    void close() { connection_.close(); }
    core::net::TcpConnection &connection() { return connection_; }

private:
    bool fill(qsizetype size, Clock::time_point deadline) {
        while (buffer_.size() < size) {
            if (connection_.receive(buffer_, deadline, 1 << 20) != core::net::TcpConnection::ReceiveStatus::Data)
                return false;
        }
        return true;
    }

    core::net::TcpConnection connection_;
    QByteArray buffer_;
};

} // namespace eklo::problems::lizzie::testing
