#pragma once
// A GTP proxy on 127.0.0.1: each command line from the client goes to an engine child (the
// stand-in engine) and the engine's output lines come back as they are. A script (the engine's
// script format, scripted_replies.h) answers first, with these body lines of its own:
//   @close     the connection is closed at that point
//   @crlf      the lines after it end in carriage return and line feed
//   @piece     what came before goes out as a send of its own, then a 50 ms pause
//   @late      the same with a 700 ms pause (longer than the client's draining after "stop")
// and "{id+1}" besides "{id}" and "{id-1}", for two replies sent at once. An empty body is
// silence.
#include "apps/eklo_gtp_engine/scripted_replies.h"
#include "eklo_core/concurrency/streaming_child_process.h"
#include "eklo_core/net/loopback_listener.h"

#include <QString>

#include <mutex>

namespace eklo::gtp_proxy {

struct ProxyOptions {
    int port = 1919;
    QString port_file; // the port listened on is written here (for port 0)
    QString engine;
    QString model = "katanetwork.gz";
    QString config = "katago/default_gtp.cfg";
    QString script;
};

class ProxyServer {
public:
    explicit ProxyServer(ProxyOptions options);
    // Serves one client after the other until the process is ended.
    int run();

private:
    void serve(core::net::TcpConnection &client);
    // True when the connection stays open.
    bool answer(core::net::TcpConnection &client, const QByteArray &raw_line);
    bool scripted(core::net::TcpConnection &client, std::optional<int> id, const QStringList &body);
    void ensure_engine();

    ProxyOptions options_;
    gtp_engine::ScriptedReplies script_;
    core::net::LoopbackListener listener_;
    core::StreamingChildProcess engine_;
    std::mutex client_mutex_;
    core::net::TcpConnection *client_ = nullptr;
};

} // namespace eklo::gtp_proxy
