#pragma once
// The HTTP(S) front of the API service. One event thread accepts connections, runs TLS
// handshakes and reads request heads and bodies without blocking, each under its time limit;
// complete requests go to a pool of worker threads, which call the service and write the answer
// as far as the socket takes it without waiting. Whatever is left (a large answer, a download
// streamed from disk in chunks) the event thread sends as the client reads it, under a minimum
// send rate. No client, slow or silent, ever holds a worker.
#include "apps/eklo_server/core/api_service.h"

#include <QString>
#include <atomic>
#include <memory>
#include <thread>

namespace eklo::server {

struct HttpServerOptions {
    QString host = QStringLiteral("127.0.0.1");
    int port = 0;      // 0: a free port chosen by the system
    QString cert_path; // both set: HTTPS
    QString key_path;
    qint64 max_body_bytes = 1024 * 1024;
    // Request bodies being read, all connections together, and those of one client address; a
    // body that would pass either gets 503 with Retry-After. Bodies of at most small_body_bytes
    // (sign-ins and the like) are read outside both, so filling them holds up no small request;
    // the connection caps bound what they take.
    qint64 max_body_memory_bytes = 256LL * 1024 * 1024;
    qint64 max_body_memory_per_address_bytes = 16LL * 1024 * 1024;
    qint64 small_body_bytes = 4 * 1024;
    qint64 max_head_bytes = 64 * 1024;
    // Time limits: the TLS handshake, the whole request head from its first byte, the whole body
    // and a kept-alive connection waiting for its next request.
    int handshake_timeout_ms = 10000;
    int head_timeout_ms = 10000;
    int body_timeout_ms = 30000;
    int idle_timeout_ms = 5000;
    // An answer still being sent is dropped when its client took less than min_send_bytes of it
    // in a window of min_send_window_ms.
    qint64 min_send_bytes = 16 * 1024;
    int min_send_window_ms = 10000;
    int max_connections = 4096;
    int max_connections_per_address = 64;
    // Downloads (packages, PDFs) sent at once to one client address; more get 503 with Retry-After.
    int max_downloads_per_address = 8;
    // Workers kept ready (0: twice the processors, at least 8); one more starts whenever every one
    // is busy and a request has waited a quarter of a second (a slow database), up to
    // max_worker_threads.
    int worker_threads = 0;
    int max_worker_threads = 256;
    // Threads that run TLS handshakes, so a flood of new connections neither waits on one thread
    // nor holds up the event thread (0: half the processors, 2 to 8).
    int handshake_threads = 0;
    // Pause after each 64 KiB of a download; tests use it to stop the server mid-download.
    int download_chunk_delay_ms = 0;
};

class HttpServer {
public:
    // RuntimeError when the certificate or key cannot be loaded.
    HttpServer(ApiService &service, HttpServerOptions options);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Binds the address (ConnectionError when it cannot) and returns the port. The service's
    // public URL is set from the address unless it has one.
    int bind();
    // Serves until stop(); blocks.
    void serve();
    // bind() and serve() on a thread of its own.
    int start_in_background();
    // Stops accepting, cuts downloads under way and waits for the workers.
    void stop();

    bool tls() const { return tls_; }
    int port() const { return port_; }
    QString base_url() const;
    const HttpServerOptions &options() const { return options_; }

    class Loop;

private:
    ApiService &service_;
    HttpServerOptions options_;
    bool tls_ = false;
    int port_ = 0;
    int listen_fd_ = -1;
    void *ctx_ = nullptr; // SSL_CTX, null without TLS
    std::unique_ptr<Loop> loop_;
    std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> running_{false};
    std::thread thread_;
};

} // namespace eklo::server
