/*
 * Passes command lines from one client at a time to an engine child, unless the script answers
 * first. Requests run on the path from run() through serve() to answer(), while engine output
 * comes back separately through the on_line callback. Both sides send on the same connection, so
 * client_mutex_ guards the sends and the client_ pointer.
 */
#include "apps/eklo_gtp_proxy/proxy_server.h"

#include "eklo_core/errors.h"

#include <QFile>

#include <cstdio>

#include <thread>

namespace eklo::gtp_proxy {

using core::net::Clock;
using Status = core::net::TcpConnection::ReceiveStatus;
using namespace std::chrono_literals;

// listener_ is built from options_.port, so options_ has to stay declared before it in the class.
ProxyServer::ProxyServer(ProxyOptions options) : options_(std::move(options)), listener_(options_.port) {
    if (!options_.script.isEmpty()) script_ = gtp_engine::ScriptedReplies::read(options_.script);
    if (!options_.port_file.isEmpty()) {
        // The port is written under another name and then renamed, so a program waiting for the
        // file does not read it half-written. QFile::rename does not overwrite, hence the removal
        // first.
        QFile file(options_.port_file + ".part");
        if (file.open(QIODevice::WriteOnly)) file.write(QByteArray::number(listener_.port()));
        file.close();
        QFile::remove(options_.port_file);
        file.rename(options_.port_file);
    }
    std::printf("eklo_gtp_proxy listening on 127.0.0.1:%d\n", listener_.port());
    std::fflush(stdout);
}

void ProxyServer::ensure_engine() {
    // The engine starts with the first command the script leaves unanswered, and again if it has
    // ended; a new one knows nothing of the earlier game.
    if (engine_.started() && engine_.is_running()) return;
    core::StreamingProcessOptions process;
    process.merge_stderr = false;
    process.on_line = [this](const QString &line) {
        std::lock_guard lock(client_mutex_);
        // Lines that arrive while no client is connected are dropped.
        if (client_) {
            try {
                client_->send_all((line + '\n').toUtf8());
            } catch (const core::Error &) {
            }
        }
    };
    engine_.start(options_.engine, {"gtp", "-model", options_.model, "-config", options_.config}, process);
}

int ProxyServer::run() {
    for (;;) {
        std::optional<core::net::TcpConnection> client = listener_.accept(Clock::now() + 24h);
        if (!client) continue;
        serve(*client);
    }
}

void ProxyServer::serve(core::net::TcpConnection &client) {
    {
        std::lock_guard lock(client_mutex_);
        client_ = &client;
    }
    QByteArray buffer;
    while (client.is_open()) {
        const qsizetype end = buffer.indexOf('\n');
        if (end >= 0) {
            const QByteArray line = buffer.left(end);
            buffer.remove(0, end + 1);
            if (!answer(client, line)) break;
            engine_.discard_queued();
            continue;
        }
        if (client.receive(buffer, Clock::now() + 24h) != Status::Data) break;
    }
    // The pointer is cleared under the lock, so the callback cannot send on a connection that
    // run() is about to destroy.
    std::lock_guard lock(client_mutex_);
    client_ = nullptr;
    client.close();
}

bool ProxyServer::answer(core::net::TcpConnection &client, const QByteArray &raw_line) {
    QString line = QString::fromUtf8(raw_line).trimmed();
    std::optional<int> id;
    qsizetype digits = 0;
    while (digits < line.size() && line[digits].isDigit()) ++digits;
    // Digits count as an id when a space follows: "12 stop" gives the id 12 and "stop" for the
    // script. The engine gets the raw line, id included, and so answers with that id itself.
    if (digits > 0 && digits < line.size() && line[digits] == ' ') {
        id = line.left(digits).toInt();
        line = line.mid(digits + 1).trimmed();
    }
    if (const std::optional<QStringList> body = script_.take(line)) return scripted(client, id, *body);
    try {
        ensure_engine();
        engine_.write(raw_line + '\n');
    } catch (const core::Error &error) {
        const QByteArray reply = "?" + (id ? QByteArray::number(*id) + ' ' : QByteArray()) + error.message().toUtf8() +
                                 "\n\n";
        std::lock_guard lock(client_mutex_);
        client.send_all(reply);
    }
    return true;
}

bool ProxyServer::scripted(core::net::TcpConnection &client, std::optional<int> id, const QStringList &body) {
    QStringList filled = body;
    if (id)
        for (QString &line : filled) line.replace("{id+1}", QString::number(*id + 1));
    // With id 7, "{id+1}" has become 8 above; this fills in "{id}" as 7 and "{id-1}" as 6.
    filled = gtp_engine::fill_reply(filled, id);
    QByteArray pending;
    QByteArray ending = "\n";
    // The lock is held for the send but not during the pauses, so engine lines can still go out in
    // between. The body "=", "@piece", "" sends "=\n", waits 50 ms and sends "\n".
    const auto flush = [&] {
        std::lock_guard lock(client_mutex_);
        if (!pending.isEmpty()) client.send_all(pending);
        pending.clear();
    };
    for (const QString &line : filled) {
        if (line == "@close") {
            flush();
            return false;
        }
        if (line == "@crlf") {
            ending = "\r\n";
        } else if (line == "@piece" || line == "@late") {
            flush();
            std::this_thread::sleep_for(line == "@late" ? 700ms : 50ms);
        } else {
            pending += line.toUtf8() + ending;
        }
    }
    flush();
    return true;
}

} // namespace eklo::gtp_proxy
