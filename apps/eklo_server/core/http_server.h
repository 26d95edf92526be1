#pragma once
// The HTTP(S) front of the API service: binds, serves on worker threads, limits request sizes and
// turns ApiResponse values into HTTP answers (JSON, or a streamed file).
#include "apps/eklo_server/core/api_service.h"

#include <QString>
#include <atomic>
#include <memory>
#include <thread>

namespace httplib {
class Server;
}

namespace eklo::server {

struct HttpServerOptions {
    QString host = QStringLiteral("127.0.0.1");
    int port = 0;                   // 0: a free port chosen by the system
    QString cert_path;              // both set: HTTPS
    QString key_path;
    qint64 max_body_bytes = 1024 * 1024;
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

private:
    void install_handlers();

    ApiService &service_;
    HttpServerOptions options_;
    bool tls_ = false;
    int port_ = 0;
    std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
};

} // namespace eklo::server
