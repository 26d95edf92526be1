#include "eklo_core/testing/http_test_server.h"

#include "eklo_core/testing/self_signed_certificate.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace eklo::testing {
namespace {

QString local_url(int port, const QString &path) {
    return "http://127.0.0.1:" + QString::number(port) + (path.startsWith('/') ? path : "/" + path);
}

[[noreturn]] void fail(const char *what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); }

// Port 0 asks the kernel to pick a free port when the address is bound.
sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

// A missing header and one sent with an empty value both give an empty string; look in `headers`
// to tell them apart.
std::string RecordedRequest::header(const std::string &name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

HttpTestServer::HttpTestServer(bool tls) {
    if (tls) {
        const CertificateFiles certificate = make_self_signed_certificate(certificate_dir_.path());
        ca_file_ = certificate.cert_path;
        server_ = std::make_unique<httplib::SSLServer>(certificate.cert_path.toLocal8Bit().constData(),
                                                       certificate.key_path.toLocal8Bit().constData());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    server_->set_keep_alive_timeout(1); // idle keep-alive connections must not delay the stop
    // An answer's header and body go out in separate writes: with Nagle's rule the body would wait
    // out the client's delayed acknowledgement, some 40 ms per exchange.
    server_->set_tcp_nodelay(true);
    // Runs on the library's worker threads, hence the lock. Returning Unhandled lets the request
    // go on to the handler the test registered; Handled would end it here.
    server_->set_pre_routing_handler([this](const httplib::Request &request, httplib::Response &) {
        std::lock_guard lock(mutex_);
        requests_.push_back({request.method, request.path, request.headers, request.remote_port});
        return httplib::Server::HandlerResponse::Unhandled;
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("HttpTestServer: cannot bind 127.0.0.1");
    // The socket already listens, so requests sent before the thread runs simply wait.
    thread_ = std::thread([this] {
        // Blocks until the server stops. finished_ is set however the call ends, so the
        // destructor's wait cannot hang on a loop that has already returned.
        server_->listen_after_bind();
        finished_ = true;
    });
}

HttpTestServer::~HttpTestServer() {
    // stop() does nothing until the accept loop runs, so wait for it first.
    while (!server_->is_running() && !finished_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Makes listen_after_bind() return, which lets the join below finish.
    server_->stop();
    thread_.join();
}

QString HttpTestServer::url(const QString &path) const {
    const QString plain = local_url(port_, path);
    return ca_file_.isEmpty() ? plain : "https" + plain.mid(4);
}

void HttpTestServer::serve_download(const std::string &path, std::string data, int pause_ms) {
    // The library calls the content provider after the GET handler has returned, and once for
    // every chunk, so the lambdas share ownership of the data instead of referring to a local.
    // Repeated requests for the path use the same copy.
    auto shared = std::make_shared<const std::string>(std::move(data));
    server_->Get(path, [shared, pause_ms](const httplib::Request &, httplib::Response &response) {
        response.set_content_provider(shared->size(), "application/octet-stream",
                                      [shared, pause_ms](size_t offset, size_t length, httplib::DataSink &sink) {
                                          if (pause_ms > 0)
                                              std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
                                          // `length` is all that remains, so the cap sets the
                                          // chunk size: 150,000 bytes go out as 65,536, 65,536 and
                                          // 18,928, with a pause before each. A false result, when
                                          // the client has gone, ends the transfer.
                                          return sink.write(shared->data() + offset,
                                                            std::min<size_t>(length, 64 * 1024));
                                      });
    });
}

std::vector<RecordedRequest> HttpTestServer::requests() const {
    // Returns a copy made under the lock, so the caller can walk it while further requests arrive.
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t HttpTestServer::request_count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

ListeningSocket::ListeningSocket(int backlog) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) fail("socket");
    sockaddr_in address = loopback(0);
    if (::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd_, backlog) != 0) {
        ::close(fd_);
        fail("bind/listen on 127.0.0.1");
    }
    // The socket was bound to port 0; only getsockname tells which port the kernel chose.
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
}

ListeningSocket::~ListeningSocket() { ::close(fd_); }

QString ListeningSocket::url(const QString &path) const { return local_url(port_, path); }

FullBacklogServer::FullBacklogServer() : socket_(0) {
    // With a backlog of 0 Linux queues one connection; every later SYN is dropped unanswered
    // (unless net.ipv4.tcp_abort_on_overflow is set, which turns the drop into a refusal).
    filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // connect() succeeds although nothing accepts, because the kernel completes the handshake
    // itself. The connection then stays in the queue and takes its only place.
    sockaddr_in address = loopback(socket_.port());
    if (filler_ < 0 || ::connect(filler_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        fail("FullBacklogServer: connect");
}

FullBacklogServer::~FullBacklogServer() { ::close(filler_); }

RawHttpServer::RawHttpServer(QByteArray answer) : socket_(16), answer_(std::move(answer)) {
    // Started in the constructor's body, when socket_, answer_ and the atomics that serve() reads
    // are already initialised.
    thread_ = std::thread([this] { serve(); });
}

RawHttpServer::~RawHttpServer() {
    stop_ = true;
    thread_.join();
}

// With `promised` 1000 and `sent` "abc", the client reads 3 body bytes and then meets the end of
// the connection with 997 still due.
QByteArray RawHttpServer::truncated_answer(qint64 promised, const QByteArray &sent) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
           QByteArray::number(promised) + "\r\nConnection: close\r\n\r\n" + sent;
}

// Handles one connection at a time; others wait in the listen queue. The answer goes out whatever
// was asked, even when the request head never became complete.
void RawHttpServer::serve() {
    while (!stop_) {
        pollfd waiting{socket_.fd(), POLLIN, 0};
        // The 20 ms limit brings the loop back to stop_ when no client comes, so the destructor
        // does not wait on an idle socket.
        if (::poll(&waiting, 1, 20) <= 0) continue;
        const int connection = ::accept4(socket_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        // Read the request head (up to a blank line, or give up after a second).
        std::string head;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (head.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd readable{connection, POLLIN, 0};
            if (::poll(&readable, 1, 20) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            head.append(buffer, static_cast<size_t>(n));
        }
        // Counted before the answer is sent, so a client that has its answer is already in
        // connections(). MSG_NOSIGNAL below turns a write to a departed client into an error
        // instead of a SIGPIPE that would end the test program.
        ++connections_;
        ::send(connection, answer_.constData(), static_cast<size_t>(answer_.size()), MSG_NOSIGNAL);
        ::shutdown(connection, SHUT_RDWR);
        ::close(connection);
    }
}

} // namespace eklo::testing
