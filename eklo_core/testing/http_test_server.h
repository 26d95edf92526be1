#pragma once
// Local servers for HTTP client tests, all on 127.0.0.1 and a free port, each serving on a
// background thread from construction until its destructor stops it.
//
//   HttpTestServer      a real HTTP server (cpp-httplib); tests register handlers on server()
//                       before they send the requests, and can look at what arrived (requests():
//                       method, path and headers; a handler sees the body). HttpTestServer(true)
//                       serves HTTPS with a fresh self-signed certificate for 127.0.0.1, which
//                       clients trust through ca_file().
//   SilentTcpServer     takes connections and never answers (total/read time-outs).
//   FullBacklogServer   a port whose accept queue is full, so connecting never completes
//                       (connect time-outs).
//   RawHttpServer       answers every connection with fixed bytes and closes it, for example
//                       headers promising more body than follows (a connection dropped mid-body).
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <httplib.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace eklo::testing {

struct RecordedRequest {
    std::string method;
    std::string path;
    httplib::Headers headers; // names compare case-insensitively
    int remote_port = 0;      // the client's side of the connection (the same for a reused one)

    std::string header(const std::string &name) const;
};

class HttpTestServer {
public:
    explicit HttpTestServer(bool tls = false);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer &) = delete;
    HttpTestServer &operator=(const HttpTestServer &) = delete;

    httplib::Server &server() { return *server_; }
    int port() const { return port_; }
    // "http://127.0.0.1:<port>" (https with TLS) followed by the path.
    QString url(const QString &path = "/") const;
    // The PEM file of the server's certificate (TLS only; empty otherwise).
    QString ca_file() const { return ca_file_; }
    // Serves `data` on GET `path` with its Content-Length, in chunks of 64 KiB, pausing `pause_ms`
    // before each chunk so that a client can act mid-transfer (cancel, time out).
    void serve_download(const std::string &path, std::string data, int pause_ms = 0);
    // Every request received so far, in order (recorded before its handler runs).
    std::vector<RecordedRequest> requests() const;
    std::size_t request_count() const;

private:
    QTemporaryDir certificate_dir_;
    QString ca_file_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::atomic<bool> finished_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
};

// A listening TCP socket on 127.0.0.1 (the base of the raw servers).
class ListeningSocket {
public:
    explicit ListeningSocket(int backlog);
    ~ListeningSocket();
    ListeningSocket(const ListeningSocket &) = delete;
    ListeningSocket &operator=(const ListeningSocket &) = delete;
    int fd() const { return fd_; }
    int port() const { return port_; }
    QString url(const QString &path = "/") const;

private:
    int fd_ = -1;
    int port_ = 0;
};

class SilentTcpServer {
public:
    SilentTcpServer() : socket_(64) {}
    int port() const { return socket_.port(); }
    QString url(const QString &path = "/") const { return socket_.url(path); }

private:
    // The kernel completes the handshakes and queues the connections; nothing ever reads them.
    ListeningSocket socket_;
};

class FullBacklogServer {
public:
    FullBacklogServer();
    ~FullBacklogServer();
    int port() const { return socket_.port(); }
    QString url(const QString &path = "/") const { return socket_.url(path); }

private:
    ListeningSocket socket_;
    int filler_ = -1; // the one connection that fills the queue
};

class RawHttpServer {
public:
    explicit RawHttpServer(QByteArray answer);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer &) = delete;
    RawHttpServer &operator=(const RawHttpServer &) = delete;
    int port() const { return socket_.port(); }
    QString url(const QString &path = "/") const { return socket_.url(path); }
    // Connections answered so far.
    int connections() const { return connections_; }

    // A 200 answer whose Content-Length is `promised` but that carries only `sent`.
    static QByteArray truncated_answer(qint64 promised, const QByteArray &sent);

private:
    void serve();

    ListeningSocket socket_;
    QByteArray answer_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

} // namespace eklo::testing
