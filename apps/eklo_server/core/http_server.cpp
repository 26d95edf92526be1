/*
 * Serves HTTP requests, plain or over TLS, with one event thread for the sockets and two pools of
 * threads for slower work. The event thread accepts, reads heads and bodies and queues complete
 * requests; a worker calls the service, builds the answer and writes what fits, and the event
 * thread sends the remainder. TLS handshake steps run on their own pool. A connection passes
 * between threads as a plain pointer through mutex-guarded queues, and one thread at a time may
 * use it. bind() must come before serve(), which runs until stop() sets the stop flag.
 */
#include "apps/eklo_server/core/http_server.h"

#include "apps/eklo_server/core/download_stream.h"
#include "apps/eklo_server/core/http_request_parser.h"
#include "apps/eklo_server/core/log_text.h"
#include "apps/eklo_server/core/peer_address.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <QFile>
#include <QJsonDocument>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace eklo::server {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr size_t MAX_PATH_LENGTH = 2048;
// The largest piece of a download read into memory at a time: a 150000-byte file goes out as
// 65536, 65536 and 18928 bytes.
constexpr qint64 CHUNK = 64 * 1024;
constexpr auto LINGER = milliseconds(2000);
constexpr size_t MAX_LINGER_BYTES = 64 * 1024 * 1024;
// How long the oldest queued request may wait while no worker is idle before sweep() starts
// another one.
constexpr auto STALLED_QUEUE = milliseconds(250);
constexpr auto RETRY_DOWNLOAD_SECONDS = "5";

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.server.http"));
    return logger;
}

// Paths that carry a credential are logged without it; control characters are escaped.
QString loggable_path(const QString &path) {
    static const QString packages = QStringLiteral("/api/reader/packages/");
    if (path.startsWith(packages)) return packages + QStringLiteral("<ticket>");
    return escape_for_log(path, 200);
}

const char *reason(int status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 417: return "Expectation Failed";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
    }
}

// A line break inside a name or value would end its header line early and let the rest pass for
// another header, so "a\r\nb" becomes "ab".
std::string header_safe(const QString &text) {
    std::string s = text.toStdString();
    std::erase_if(s, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    return s;
}

std::string response_head(int status, const std::string &content_type, qint64 length, bool keep_alive,
                          const QHash<QString, QString> &extra = {}) {
    std::string h = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    if (!content_type.empty()) h += "Content-Type: " + content_type + "\r\n";
    h += "Content-Length: " + std::to_string(length) + "\r\n";
    h += keep_alive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        h += header_safe(it.key()) + ": " + header_safe(it.value()) + "\r\n";
    h += "\r\n";
    return h;
}

std::string json_text(const QJsonObject &body) {
    return QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
}

const std::string JSON_TYPE = "application/json; charset=utf-8";

std::string error_response(int status, const QString &message, bool keep_alive = false,
                           const QHash<QString, QString> &extra = {}) {
    const std::string body = json_text({{QStringLiteral("error"), message}});
    return response_head(status, JSON_TYPE, qint64(body.size()), keep_alive, extra) + body;
}

// HandshakeBusy: a handshake thread holds the connection, as a worker does in Busy.
enum class Phase { Handshake, HandshakeBusy, Idle, Head, Body, Busy, Sending, Lingering };
// What a worker hands back: keep the connection for the next request, close it after a
// graceful end, or drop it at once; or let the event thread send the rest of the answer, then go
// on as `after_send` says.
// A handshake thread hands back one of the last three: done, or waiting to read or to write.
enum class Next { KeepAlive, Linger, Close, Send, Handshaken, HandshakeRead, HandshakeWrite };

// One client's state. It has no lock: the event thread uses it in every phase but HandshakeBusy
// and Busy, when it is out of epoll and the pool thread that took it has it alone. Only the event
// thread writes `phase`, which lets sweep() see which connections it must leave alone.
struct Connection {
    int fd = -1;
    SSL *ssl = nullptr;
    std::string peer;
    std::string limit_key; // what the per-address limit counts
    // In its address's list of connections without a complete request (new, kept alive idle, or
    // with a head whose body has not all arrived), oldest first, since `waiting_since`.
    std::optional<std::list<Connection *>::iterator> waiting;
    Clock::time_point waiting_since;
    Phase phase = Phase::Idle;
    uint32_t interest = 0; // what epoll watches for; 0: not registered
    // When sweep() acts on the connection. The phase decides whether that means a 408, a plain
    // close or, while sending, a check of the client's speed.
    Clock::time_point deadline;
    // Received bytes not used yet; after a complete request they can already hold the start of the
    // next one.
    std::string in;
    HttpHead head;
    QByteArray body;
    std::optional<ChunkedDecoder> chunks;
    size_t lingered = 0;
    Clock::time_point queued;
    qint64 counted_body = 0; // of body_memory_, while the body is being read

    // The answer on its way: `out` from `out_sent` on, then `file_left` bytes of `stream`, read
    // into `out` one chunk at a time.
    std::string out;
    size_t out_sent = 0;
    std::shared_ptr<DownloadStream> stream;
    qint64 file_left = 0;
    Next after_send = Next::KeepAlive;
    // Bytes the client took in the current minimum-rate window.
    Clock::time_point window_start;
    qint64 window_bytes = 0;
    std::optional<Clock::time_point> paused_until; // between chunks, with a chunk delay
    bool download = false;                         // counted against the address's downloads
    std::string download_key;                      // held while sending; empty: none

    Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection() {
        close_file();
        if (ssl) SSL_free(ssl);
        if (fd >= 0) ::close(fd);
    }
    void close_file() {
        stream.reset();
        file_left = 0;
    }
    // Still false right after the last chunk was read: `file_left` is 0 by then, but `out` holds
    // bytes that were not sent.
    bool all_sent() const { return out_sent >= out.size() && file_left == 0; }
};

// The downloads being sent, per client address and by one-at-a-time key; shared by the workers
// (which start downloads) and the event thread (which ends those it finishes sending).
class DownloadSlots {
public:
    // Empty when the download may start (it then holds a slot until release); otherwise the
    // reason it may not.
    std::optional<QString> take(const std::string &address, const std::string &key, int per_address) {
        std::lock_guard lock(mutex_);
        if (!key.empty() && keys_.count(key)) return QStringLiteral("Download already in progress");
        int &count = per_address_[address];
        if (count >= per_address) {
            if (count == 0) per_address_.erase(address);
            return QStringLiteral("Too many downloads at once");
        }
        ++count;
        if (!key.empty()) keys_.insert(key);
        return std::nullopt;
    }
    // Must be called once for each successful take, with the same address and key; the
    // connection's `download` flag sees to that in release_download().
    void release(const std::string &address, const std::string &key) {
        std::lock_guard lock(mutex_);
        const auto count = per_address_.find(address);
        if (count != per_address_.end() && --count->second <= 0) per_address_.erase(count);
        if (!key.empty()) keys_.erase(key);
    }

private:
    std::mutex mutex_;
    std::map<std::string, int> per_address_;
    std::set<std::string> keys_;
};

struct SslCtxDeleter {
    void operator()(SSL_CTX *ctx) const { SSL_CTX_free(ctx); }
};

enum class IoResult { Done, WouldBlock, Closed };

} // namespace

class HttpServer::Loop {
public:
    Loop(HttpServer &owner, SSL_CTX *ctx) : owner_(owner), options_(owner.options_), ctx_(ctx) {}

    void run(int listen_fd);
    // The eventfd adds up writes and one read clears them, so several wakes may arrive as a single
    // event. take_returned() therefore empties the whole list each time.
    void wake() {
        const uint64_t one = 1;
        if (wake_fd_ >= 0) (void)!::write(wake_fd_, &one, sizeof one);
    }

private:
    bool stopping() const { return owner_.stopping_->load(); }
    void accept_all();
    void on_event(Connection *c, uint32_t events);
    void handshake(Connection *c);
    void handshaker();
    void handshake_done(Connection *c);
    void read_request(Connection *c);
    // False when the connection is gone or handed to a worker.
    bool use_buffer(Connection *c);
    void dispatch(Connection *c);
    void fail(Connection *c, int status, const QString &message, const QHash<QString, QString> &extra = {});
    // Counts the body's growth against the memory of all bodies being read and of its address's;
    // false (and 503) when it would pass either cap.
    bool count_body(Connection *c);
    void uncount_body(Connection *c);
    void linger(Connection *c);
    void linger_read(Connection *c);
    void close_connection(Connection *c);
    // Puts the connection last in its address's list of those waiting for a request, or takes it
    // out.
    void set_waiting(Connection *c, bool waiting);
    // At the connection cap: the oldest waiting connection of the address with the most of them
    // (of equal ones, the address whose oldest has waited longest); null when none waits.
    Connection *room_maker() const;
    void log_refusal(const char *what, const std::string &peer);
    void take_returned();
    void sweep();
    // The readiness the event thread waits for on the connection (0: none, not registered).
    void set_interest(Connection *c, uint32_t events);
    void unregister(Connection *c);
    IoResult read_some(Connection *c, char *buffer, size_t size, size_t &got);
    void write_small(Connection *c, const std::string &data);
    // Writes what the socket takes now; `want_read` tells which readiness a WouldBlock waits for.
    IoResult write_some(Connection *c, const char *data, size_t size, size_t &wrote, bool &want_read);
    // Writes `out` (and the file after it) until done or the socket is full, never waiting.
    IoResult flush(Connection *c, bool &want_read);
    void keep_alive(Connection *c);
    void start_sending(Connection *c);
    void send_more(Connection *c);
    void finish_sending(Connection *c);
    void release_download(Connection *c);
    void resume_paused(Clock::time_point now);

    void worker();
    Next answer(Connection *c);

    HttpServer &owner_;
    const HttpServerOptions &options_;
    SSL_CTX *ctx_;
    int epoll_fd_ = -1;
    int wake_fd_ = -1;
    int listen_fd_ = -1;
    bool listening_ = true;
    Clock::time_point resume_accept_;
    std::unordered_map<int, std::unique_ptr<Connection>> connections_;
    std::map<std::string, int> per_address_;
    // Connections waiting for a request, per client address, oldest first: at the connection
    // cap one of them makes room for a newcomer, from the address that holds the most.
    std::map<std::string, std::list<Connection *>> waiting_;
    DownloadSlots downloads_;
    qint64 body_memory_ = 0;
    std::map<std::string, qint64> body_memory_per_address_;
    // Connections between two chunks of a delayed download. They are not registered with epoll, so
    // resume_paused() is what gets them going again.
    std::vector<Connection *> paused_;
    Clock::time_point last_sweep_;
    Clock::time_point last_refusal_log_;
    int refused_ = 0;

    // Guards both queues, the stop flag and the idle count; both condition variables wait on it.
    std::mutex jobs_mutex_;
    std::condition_variable jobs_ready_;
    std::deque<Connection *> jobs_;
    bool workers_stop_ = false;
    int idle_workers_ = 0;
    std::vector<std::thread> workers_; // started and joined by the event thread only
    std::deque<Connection *> handshakes_;
    std::condition_variable handshakes_ready_;
    std::vector<std::thread> handshakers_;

    std::mutex returned_mutex_;
    std::vector<std::pair<Connection *, Next>> returned_;
};

// The stored interest also tells whether epoll already knows the descriptor (MOD) or not (ADD), so
// it has to match the kernel's view: a connection that stays open leaves epoll only through
// unregister(). Registration is level-triggered, so bytes left in the socket raise the event
// again.
void HttpServer::Loop::set_interest(Connection *c, uint32_t events) {
    // One system call per change, none when nothing changes: this runs several times a request.
    if (c->interest == events) return;
    epoll_event ev{};
    ev.events = events;
    ev.data.fd = c->fd;
    epoll_ctl(epoll_fd_, c->interest ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, c->fd, &ev);
    c->interest = events;
}

void HttpServer::Loop::unregister(Connection *c) {
    if (c->interest) epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, c->fd, nullptr);
    c->interest = 0;
}

void HttpServer::Loop::run(int listen_fd) {
    listen_fd_ = listen_fd;
    epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
    wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epoll_fd_ < 0 || wake_fd_ < 0) throw core::RuntimeError(QStringLiteral("Cannot start the event loop"));
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = listen_fd_;
    epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, listen_fd_, &ev);
    ev.data.fd = wake_fd_;
    epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_fd_, &ev);

    int threads = options_.worker_threads;
    // With 4 hardware threads this gives 8 workers, with 16 it gives 32, and with an unknown
    // count, reported as 0, it gives 8.
    if (threads <= 0) threads = std::max(8, 2 * int(std::thread::hardware_concurrency()));
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { worker(); });
    if (ctx_) {
        int handshakers = options_.handshake_threads;
        // Half the hardware threads, held between 2 and 8: 4 give 2, 12 give 6 and 32 give 8.
        if (handshakers <= 0) handshakers = std::clamp(int(std::thread::hardware_concurrency()) / 2, 2, 8);
        for (int i = 0; i < handshakers; ++i) handshakers_.emplace_back([this] { handshaker(); });
    }

    std::vector<epoll_event> events(256);
    while (!stopping()) {
        // The wait is bounded so that sweep() runs and a stop is noticed without any socket event.
        // With paused downloads it shrinks to the chunk delay, so they resume near their time.
        const int wait_ms = paused_.empty() ? 100 : std::clamp(options_.download_chunk_delay_ms, 1, 100);
        const int n = epoll_wait(epoll_fd_, events.data(), int(events.size()), wait_ms);
        for (int i = 0; i < n && !stopping(); ++i) {
            const int fd = events[size_t(i)].data.fd;
            if (fd == listen_fd_) {
                accept_all();
            } else if (fd == wake_fd_) {
                uint64_t count = 0;
                (void)!::read(wake_fd_, &count, sizeof count);
                take_returned();
            } else if (const auto it = connections_.find(fd); it != connections_.end()) {
                // Found by descriptor and not by a stored pointer: an earlier event of this batch
                // may have closed the connection, and its entry is then gone.
                on_event(it->second.get(), events[size_t(i)].events);
            }
        }
        sweep();
    }

    {
        // Set under the mutex so that a thread which has just found its queue empty cannot go to
        // sleep after missing the notification.
        std::lock_guard lock(jobs_mutex_);
        workers_stop_ = true;
    }
    jobs_ready_.notify_all();
    handshakes_ready_.notify_all();
    // The pool threads hold plain pointers to connections, so they are joined before
    // connections_.clear() destroys them. A worker finishes its current service call first;
    // requests still queued are dropped unanswered.
    for (std::thread &t : workers_) t.join();
    for (std::thread &t : handshakers_) t.join();
    workers_.clear();
    handshakers_.clear();
    jobs_.clear();
    handshakes_.clear();
    returned_.clear();
    waiting_.clear();
    connections_.clear();
    per_address_.clear();
    ::close(epoll_fd_);
    ::close(wake_fd_);
    epoll_fd_ = wake_fd_ = -1;
}

// Takes the pending connections in one go until accept4 would block. The per-address cap is tested
// before the total, so an address at its own limit is turned away without costing another client
// its connection.
void HttpServer::Loop::accept_all() {
    while (true) {
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        const int fd = accept4(listen_fd_, reinterpret_cast<sockaddr *>(&ss), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: stop accepting for a moment instead of spinning.
                log().warning(
                    QStringLiteral("Cannot accept connections: %1").arg(QString::fromLocal8Bit(strerror(errno))));
                // sweep() puts the socket back once `resume_accept_` has passed; new clients wait
                // in the kernel's backlog until then.
                epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, listen_fd_, nullptr);
                listening_ = false;
                resume_accept_ = Clock::now() + milliseconds(100);
            }
            return;
        }
        PeerAddress peer = peer_address(ss);
        const auto held = per_address_.find(peer.limit_key);
        if ((held == per_address_.end() ? 0 : held->second) >= options_.max_connections_per_address) {
            ::close(fd);
            log_refusal("too many connections from one address", peer.text);
            continue;
        }
        if (int(connections_.size()) >= options_.max_connections) {
            // Full: a connection that has not sent a whole request goes, the oldest of the address
            // holding most of them, so silent connections, or heads whose bodies never come,
            // cannot lock everyone else out. It may be the newcomer's own address's last one, so
            // the newcomer is counted only after it has gone.
            Connection *oldest = room_maker();
            if (!oldest) {
                ::close(fd);
                log_refusal("too many connections", peer.text);
                continue;
            }
            // Logged before the close, because the peer text belongs to the connection that
            // close_connection() destroys.
            log_refusal("connection cap reached, a waiting connection of the address with most closed", oldest->peer);
            close_connection(oldest);
        }
        const int one = 1;
        // Without Nagle's delay a short last piece of an answer goes out at once instead of
        // waiting for the client's acknowledgement.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->peer = std::move(peer.text);
        c->limit_key = std::move(peer.limit_key);
        if (ctx_) {
            c->ssl = SSL_new(ctx_);
            if (!c->ssl) continue; // the connection's destructor closes fd
            SSL_set_fd(c->ssl, fd);
            SSL_set_accept_state(c->ssl);
            c->phase = Phase::Handshake;
            // This one deadline covers the whole handshake: the steps that follow do not extend
            // it.
            c->deadline = Clock::now() + milliseconds(options_.handshake_timeout_ms);
        } else {
            c->phase = Phase::Idle;
            c->deadline = Clock::now() + milliseconds(options_.idle_timeout_ms);
        }
        ++per_address_[c->limit_key];
        Connection *added = c.get();
        set_interest(added, EPOLLIN);
        connections_.emplace(fd, std::move(c));
        set_waiting(added, true);
    }
}

// Example: the first refusal is logged at once, 39 more within that second are only counted, and
// the next one after it logs 40.
void HttpServer::Loop::log_refusal(const char *what, const std::string &peer) {
    // One line a second at most, however many are refused.
    ++refused_;
    const auto now = Clock::now();
    if (now - last_refusal_log_ < std::chrono::seconds(1)) return;
    log().warning(QStringLiteral("%1 connection(s) refused or closed: %2 (last from %3)")
                      .arg(refused_)
                      .arg(QLatin1String(what), QString::fromStdString(peer)));
    refused_ = 0;
    last_refusal_log_ = now;
}

// Removal comes first, so a call with true on a connection already listed moves it to the end with
// a fresh time. The stored list iterator stays valid while neighbours come and go, so no search is
// needed. An address's emptied list is erased, because room_maker() takes front() of the lists it
// finds.
void HttpServer::Loop::set_waiting(Connection *c, bool waiting) {
    if (c->waiting) {
        const auto list = waiting_.find(c->limit_key);
        list->second.erase(*c->waiting);
        if (list->second.empty()) waiting_.erase(list);
        c->waiting.reset();
    }
    if (waiting) {
        std::list<Connection *> &list = waiting_[c->limit_key];
        c->waiting = list.insert(list.end(), c);
        c->waiting_since = Clock::now();
    }
}

// Example: if A and B have 3 waiting connections each and C has 1, the choice is between A and B,
// and the one whose front has waited longer loses it. The lists hold waiting connections only, so
// the downloads an address has running do not count against it here.
Connection *HttpServer::Loop::room_maker() const {
    const std::list<Connection *> *chosen = nullptr;
    for (const auto &[address, list] : waiting_) {
        if (!chosen || list.size() > chosen->size() ||
            (list.size() == chosen->size() && list.front()->waiting_since < chosen->front()->waiting_since))
            chosen = &list;
    }
    return chosen ? chosen->front() : nullptr;
}

void HttpServer::Loop::on_event(Connection *c, uint32_t events) {
    if ((events & EPOLLERR) && !(events & EPOLLIN)) {
        close_connection(c);
        return;
    }
    switch (c->phase) {
    case Phase::Handshake: handshake(c); break;
    case Phase::Idle:
    case Phase::Head:
    case Phase::Body: read_request(c); break;
    case Phase::Lingering: linger_read(c); break;
    case Phase::Sending: send_more(c); break;
    case Phase::HandshakeBusy:
    case Phase::Busy: break;
    }
}

void HttpServer::Loop::handshake(Connection *c) {
    // The handshake's next step runs on a handshake thread; the connection is left alone here
    // until it comes back, and cannot be chosen to make room meanwhile.
    c->phase = Phase::HandshakeBusy;
    // While the handshake thread works, arriving bytes would keep raising events for a connection
    // this thread may not use.
    unregister(c);
    set_waiting(c, false);
    {
        std::lock_guard lock(jobs_mutex_);
        handshakes_.push_back(c);
    }
    handshakes_ready_.notify_one();
}

void HttpServer::Loop::handshaker() {
    while (true) {
        Connection *c = nullptr;
        {
            std::unique_lock lock(jobs_mutex_);
            handshakes_ready_.wait(lock, [this] { return workers_stop_ || !handshakes_.empty(); });
            if (workers_stop_) return;
            c = handshakes_.front();
            handshakes_.pop_front();
        }
        // SSL_get_error also looks at the thread's OpenSSL error queue, so an entry left by
        // another connection would make this one look broken.
        ERR_clear_error();
        const int r = SSL_do_handshake(c->ssl);
        Next next = Next::Close;
        if (r == 1) next = Next::Handshaken;
        else if (const int e = SSL_get_error(c->ssl, r); e == SSL_ERROR_WANT_READ) next = Next::HandshakeRead;
        else if (e == SSL_ERROR_WANT_WRITE) next = Next::HandshakeWrite;
        {
            // Stored before wake(), or the event thread could find nothing to take and the
            // connection would sit until the next wake.
            std::lock_guard lock(returned_mutex_);
            returned_.emplace_back(c, next);
        }
        wake();
    }
}

void HttpServer::Loop::handshake_done(Connection *c) {
    c->phase = Phase::Idle;
    set_waiting(c, true);
    c->deadline = Clock::now() + milliseconds(options_.idle_timeout_ms);
    set_interest(c, EPOLLIN);
    // The client's first request may have come in with the last handshake bytes and lie inside the
    // SSL object, where epoll cannot see it, so reading starts at once and not at the next event.
    read_request(c);
}

IoResult HttpServer::Loop::read_some(Connection *c, char *buffer, size_t size, size_t &got) {
    got = 0;
    if (!c->ssl) {
        while (true) {
            const ssize_t n = ::recv(c->fd, buffer, size, 0);
            if (n > 0) {
                got = size_t(n);
                return IoResult::Done;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return IoResult::WouldBlock;
            return IoResult::Closed;
        }
    }
    ERR_clear_error();
    const int n = SSL_read(c->ssl, buffer, int(size));
    if (n > 0) {
        got = size_t(n);
        return IoResult::Done;
    }
    switch (SSL_get_error(c->ssl, n)) {
    case SSL_ERROR_WANT_READ: set_interest(c, EPOLLIN); return IoResult::WouldBlock;
    // TLS can need to write before it can go on reading. EPOLLOUT is added for that, and the next
    // read that waits for input drops it again.
    case SSL_ERROR_WANT_WRITE: set_interest(c, EPOLLIN | EPOLLOUT); return IoResult::WouldBlock;
    default: return IoResult::Closed;
    }
}

// Uses what is buffered before each read, then reads until the socket would block. Stopping
// earlier could strand bytes OpenSSL has already decrypted, since they raise no epoll event. Once
// use_buffer() returns false, the connection may be destroyed or with a worker, so nothing may
// touch it.
void HttpServer::Loop::read_request(Connection *c) {
    char buffer[16384];
    while (true) {
        if (!use_buffer(c)) return;
        size_t got = 0;
        const IoResult r = read_some(c, buffer, sizeof buffer, got);
        if (r == IoResult::WouldBlock) return;
        if (r == IoResult::Closed) {
            close_connection(c);
            return;
        }
        c->in.append(buffer, got);
    }
}

// Moves the request as far as the buffered bytes allow: Idle to Head at the first byte, Head to
// Body once the blank line is in, then dispatch(). The phases are tested in that order without
// else, so a request that came in a single read goes through in one call. True asks for more
// bytes.
bool HttpServer::Loop::use_buffer(Connection *c) {
    if (c->phase == Phase::Idle && !c->in.empty()) {
        c->phase = Phase::Head;
        // Set once, at the first byte: a client that sends its head byte by byte gains no time.
        c->deadline = Clock::now() + milliseconds(options_.head_timeout_ms);
    }
    if (c->phase == Phase::Head) {
        size_t skip = 0;
        const std::optional<size_t> found = find_head_end(c->in, skip);
        const size_t end = found.value_or(std::string::npos);
        // A head that is complete but too long fails here as well, because the buffer holding it
        // is longer still.
        if (!found || end > size_t(options_.max_head_bytes)) {
            if (c->in.size() > size_t(options_.max_head_bytes)) {
                fail(c, 431, QStringLiteral("Request header too large"));
                return false;
            }
            return true;
        }
        const std::string head_text = c->in.substr(0, end);
        // What follows the head stays in the buffer: the body, or the next request of a client
        // that does not wait for answers.
        c->in.erase(0, end + skip);
        c->head = HttpHead{};
        c->body.clear();
        c->chunks.reset();
        if (const auto failure = parse_http_head(head_text, options_.max_body_bytes, c->head)) {
            fail(c, failure->status, failure->message);
            return false;
        }
        if (c->head.target.size() > MAX_PATH_LENGTH) {
            fail(c, 414, QStringLiteral("Request path too long"));
            return false;
        }
        // A chunked body is read even when it turns out empty, as its closing zero chunk must be
        // taken out of the buffer first.
        if (c->head.chunked) {
            c->chunks.emplace(options_.max_body_bytes);
        } else if (c->head.content_length.value_or(0) == 0) {
            dispatch(c);
            return false;
        }
        c->phase = Phase::Body;
        c->deadline = Clock::now() + milliseconds(options_.body_timeout_ms);
        if (c->head.expect_continue) write_small(c, "HTTP/1.1 100 Continue\r\n\r\n");
    }
    if (c->phase == Phase::Body) {
        if (c->chunks) {
            const size_t used = c->chunks->feed(c->in.data(), c->in.size(), c->body);
            c->in.erase(0, used);
            if (const auto &failure = c->chunks->failure()) {
                fail(c, failure->status, failure->message);
                return false;
            }
            // Counted before the completeness test, so a body that this read completes still has
            // to fit the caps.
            if (!count_body(c)) return false;
            if (c->chunks->done()) {
                dispatch(c);
                return false;
            }
        } else {
            // Only the announced bytes are taken: with a length of 10, 4 in the body and 9
            // buffered, 6 move over and 3 remain for the next request.
            const qint64 wanted = *c->head.content_length - c->body.size();
            const size_t take = size_t(std::min<qint64>(wanted, qint64(c->in.size())));
            c->body.append(c->in.data(), qsizetype(take));
            c->in.erase(0, take);
            if (!count_body(c)) return false;
            if (c->body.size() == *c->head.content_length) {
                dispatch(c);
                return false;
            }
        }
    }
    return true;
}

// Bodies up to small_body_bytes are not counted. Past that the whole size is, and then only what
// was added: with a threshold of 1000, sizes of 900, 1500 and 1800 would count 0, 1500 and 300.
// `counted_body` holds the sum, so uncount_body() gives back exactly that.
bool HttpServer::Loop::count_body(Connection *c) {
    const qint64 size = c->body.size();
    if (size <= options_.small_body_bytes) return true;
    const qint64 growth = size - c->counted_body;
    qint64 &own = body_memory_per_address_[c->limit_key];
    if (body_memory_ + growth > options_.max_body_memory_bytes ||
        own + growth > options_.max_body_memory_per_address_bytes) {
        if (own == 0) body_memory_per_address_.erase(c->limit_key);
        fail(c, 503, QStringLiteral("Server busy"), {{QStringLiteral("Retry-After"), QStringLiteral("5")}});
        return false;
    }
    body_memory_ += growth;
    own += growth;
    c->counted_body = size;
    return true;
}

// Zeroing `counted_body` makes a second call do nothing, which matters because dispatch(),
// linger() and close_connection() can each call this for one request.
void HttpServer::Loop::uncount_body(Connection *c) {
    if (c->counted_body == 0) return;
    body_memory_ -= c->counted_body;
    const auto own = body_memory_per_address_.find(c->limit_key);
    if (own != body_memory_per_address_.end() && (own->second -= c->counted_body) <= 0)
        body_memory_per_address_.erase(own);
    c->counted_body = 0;
}

// Hands a complete request to the workers. Everything the event thread does with the connection
// comes before push_back, because from then on a worker may already be running with it.
void HttpServer::Loop::dispatch(Connection *c) {
    set_waiting(c, false);
    uncount_body(c);
    c->phase = Phase::Busy;
    unregister(c);
    c->queued = Clock::now();
    {
        std::lock_guard lock(jobs_mutex_);
        jobs_.push_back(c);
    }
    jobs_ready_.notify_one();
}

void HttpServer::Loop::write_small(Connection *c, const std::string &data) {
    // Best effort from the event thread: a short answer fits the socket's buffer.
    if (c->ssl) {
        ERR_clear_error();
        (void)SSL_write(c->ssl, data.data(), int(data.size()));
    } else {
        (void)::send(c->fd, data.data(), data.size(), MSG_NOSIGNAL);
    }
}

// Answers a request that will not reach a worker, then lingers. Part of that request may be unread
// or its end unknown, so the bytes that follow cannot be taken for a next request, and the head
// says Connection: close.
void HttpServer::Loop::fail(Connection *c, int status, const QString &message, const QHash<QString, QString> &extra) {
    log().info(QStringLiteral("%1 from %2").arg(status).arg(QString::fromStdString(c->peer)));
    write_small(c, error_response(status, message, false, extra));
    linger(c);
}

void HttpServer::Loop::linger(Connection *c) {
    // Reading on for a moment after the answer lets the client see it: closing with unread
    // bytes would reset the connection and could discard the answer.
    if (c->ssl) {
        // The TLS end notice has to be sent before shutdown() closes the writing side of the
        // socket.
        ERR_clear_error();
        (void)SSL_shutdown(c->ssl);
    }
    ::shutdown(c->fd, SHUT_WR);
    set_waiting(c, false);
    uncount_body(c);
    c->phase = Phase::Lingering;
    c->deadline = Clock::now() + LINGER;
    c->in.clear();
    c->body.clear();
    set_interest(c, EPOLLIN);
}

// Reads the socket directly even under TLS: the bytes are thrown away, so they need no decrypting.
void HttpServer::Loop::linger_read(Connection *c) {
    char buffer[16384];
    while (true) {
        const ssize_t n = ::recv(c->fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            c->lingered += size_t(n);
            if (c->lingered > MAX_LINGER_BYTES) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        break;
    }
    close_connection(c);
}

// Takes the connection out of the lists and counts that know it, then destroys it, which closes
// the socket; the pointer is dead on return. It must not be called while a pool thread has the
// connection.
void HttpServer::Loop::close_connection(Connection *c) {
    unregister(c);
    set_waiting(c, false);
    uncount_body(c);
    release_download(c);
    std::erase(paused_, c);
    const auto count = per_address_.find(c->limit_key);
    if (count != per_address_.end() && --count->second <= 0) per_address_.erase(count);
    connections_.erase(c->fd);
}

void HttpServer::Loop::take_returned() {
    std::vector<std::pair<Connection *, Next>> done;
    {
        std::lock_guard lock(returned_mutex_);
        done.swap(returned_);
    }
    for (const auto &[c, next] : done) {
        if (next == Next::Close || stopping()) close_connection(c);
        else if (next == Next::Linger) linger(c);
        else if (next == Next::Send) start_sending(c);
        else if (next == Next::Handshaken) handshake_done(c);
        else if (next == Next::HandshakeRead || next == Next::HandshakeWrite) {
            // The deadline set in accept_all() still holds. Joining the waiting list again puts
            // the connection behind the others of its address.
            c->phase = Phase::Handshake;
            set_waiting(c, true);
            set_interest(c, next == Next::HandshakeRead ? EPOLLIN : EPOLLOUT);
        } else keep_alive(c);
    }
}

void HttpServer::Loop::keep_alive(Connection *c) {
    c->phase = Phase::Idle;
    c->deadline = Clock::now() + milliseconds(options_.idle_timeout_ms);
    set_waiting(c, true);
    c->body.clear();
    // An idle connection can stay for long, so the memory of its last body and answer is released
    // and not just emptied.
    c->body.squeeze();
    c->out.clear();
    c->out.shrink_to_fit();
    c->out_sent = 0;
    set_interest(c, EPOLLIN);
    // Bytes of a next request may be buffered already, here or inside TLS.
    read_request(c);
}

// The flag makes a second call do nothing, so the paths that end a download can each call this
// without giving back a slot twice.
void HttpServer::Loop::release_download(Connection *c) {
    if (!c->download) return;
    c->download = false;
    downloads_.release(c->limit_key, c->download_key);
    c->download_key.clear();
}

void HttpServer::Loop::start_sending(Connection *c) {
    c->phase = Phase::Sending;
    c->window_start = Clock::now();
    // The speed check starts here: bytes the worker already wrote do not count for the first
    // window.
    c->window_bytes = 0;
    c->deadline = c->window_start + milliseconds(options_.min_send_window_ms);
    send_more(c);
}

// Runs on a socket event, after a pause and right after the worker hands over. The worker's
// flush() may already have set a pause, so that is looked at before anything is written, and again
// afterwards because the flush() here can set one too.
void HttpServer::Loop::send_more(Connection *c) {
    bool want_read = false;
    if (!c->paused_until) {
        const IoResult r = flush(c, want_read);
        if (r == IoResult::Closed) {
            close_connection(c);
            return;
        }
        if (c->all_sent()) {
            finish_sending(c);
            return;
        }
    }
    if (c->paused_until) {
        // An unregistered connection gets no events, so `paused_` must hold it exactly once until
        // resume_paused() takes it.
        if (std::find(paused_.begin(), paused_.end(), c) == paused_.end()) {
            unregister(c);
            paused_.push_back(c);
        }
        return;
    }
    set_interest(c, want_read ? EPOLLIN : EPOLLOUT);
}

// The slot is given back before the next request can be read, so a client starting another
// download on this connection is not refused for the one just finished.
void HttpServer::Loop::finish_sending(Connection *c) {
    release_download(c);
    c->close_file();
    if (c->after_send == Next::Close || stopping()) close_connection(c);
    else if (c->after_send == Next::Linger) linger(c);
    else keep_alive(c);
}

// Due connections are first moved out of `paused_`, because send_more() may append to that list
// or, through close_connection(), erase from it.
void HttpServer::Loop::resume_paused(Clock::time_point now) {
    std::vector<Connection *> due;
    std::erase_if(paused_, [&](Connection *c) {
        if (*c->paused_until > now) return false;
        due.push_back(c);
        return true;
    });
    for (Connection *c : due) {
        c->paused_until.reset();
        send_more(c);
    }
}

void HttpServer::Loop::sweep() {
    const auto now = Clock::now();
    if (!paused_.empty()) resume_paused(now);
    if (!listening_ && now >= resume_accept_) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = listen_fd_;
        epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, listen_fd_, &ev);
        listening_ = true;
    }
    // The steps above run in every round; the rest walks all connections and is done at most ten
    // times a second.
    if (now - last_sweep_ < milliseconds(100)) return;
    last_sweep_ = now;
    // Every worker busy and a request waiting long: the workers are held (downloads to slow
    // readers), not merely loaded, so one more starts.
    bool stalled = false;
    {
        std::lock_guard lock(jobs_mutex_);
        stalled = !jobs_.empty() && idle_workers_ == 0 && now - jobs_.front()->queued >= STALLED_QUEUE;
    }
    if (stalled && int(workers_.size()) < options_.max_worker_threads) workers_.emplace_back([this] { worker(); });
    // Gathered first, because closing a connection erases it from the map being walked.
    std::vector<Connection *> late;
    for (const auto &[fd, c] : connections_)
        if (c->phase != Phase::Busy && c->phase != Phase::HandshakeBusy && c->deadline <= now) late.push_back(c.get());
    for (Connection *c : late) {
        if (c->phase == Phase::Sending) {
            // A client that reads too slowly (or not at all) gives up its answer.
            if (c->window_bytes >= options_.min_send_bytes) {
                c->window_start = now;
                c->window_bytes = 0;
                c->deadline = now + milliseconds(options_.min_send_window_ms);
                continue;
            }
            log().info(QStringLiteral("Answer to %1 dropped: read too slowly").arg(QString::fromStdString(c->peer)));
            close_connection(c);
        } else if (c->phase == Phase::Head || c->phase == Phase::Body) {
            fail(c, 408, QStringLiteral("Request timeout"));
        } else {
            // Idle, handshaking and lingering connections have no request to answer, so they are
            // closed without a response.
            close_connection(c);
        }
    }
}

void HttpServer::Loop::worker() {
    while (true) {
        Connection *c = nullptr;
        {
            std::unique_lock lock(jobs_mutex_);
            ++idle_workers_;
            jobs_ready_.wait(lock, [this] { return workers_stop_ || !jobs_.empty(); });
            --idle_workers_;
            if (workers_stop_) return;
            c = jobs_.front();
            jobs_.pop_front();
        }
        const Next next = answer(c);
        {
            std::lock_guard lock(returned_mutex_);
            returned_.emplace_back(c, next);
        }
        wake();
    }
}

// Expects at least one byte to write: a send() of nothing returns 0, which is taken as Closed.
IoResult HttpServer::Loop::write_some(Connection *c, const char *data, size_t size, size_t &wrote, bool &want_read) {
    wrote = 0;
    want_read = false;
    if (c->ssl) {
        ERR_clear_error();
        const int n = SSL_write(c->ssl, data, int(std::min<size_t>(size, 1 << 30)));
        if (n > 0) {
            wrote = size_t(n);
            return IoResult::Done;
        }
        const int e = SSL_get_error(c->ssl, n);
        // TLS may have to read before it can write. The caller then waits for EPOLLIN, as a wait
        // for EPOLLOUT could return at once without progress.
        if (e == SSL_ERROR_WANT_READ) want_read = true;
        else if (e != SSL_ERROR_WANT_WRITE) return IoResult::Closed;
        return IoResult::WouldBlock;
    }
    while (true) {
        const ssize_t n = ::send(c->fd, data, size, MSG_NOSIGNAL);
        if (n > 0) {
            wrote = size_t(n);
            return IoResult::Done;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return IoResult::WouldBlock;
        return IoResult::Closed;
    }
}

// Called by a worker for the first part of an answer and by the event thread for the rest, never
// by both at once. Done means the answer is complete, WouldBlock that the socket is full or a
// pause between chunks has begun (`paused_until` tells which), and Closed that the connection has
// to go, also when the server is stopping.
IoResult HttpServer::Loop::flush(Connection *c, bool &want_read) {
    while (!stopping()) {
        if (c->out_sent >= c->out.size()) {
            c->out.clear();
            c->out_sent = 0;
            if (c->file_left == 0) return IoResult::Done;
            // The next chunk from disk; the buffer is refilled only once the last one is all sent,
            // so a TLS write that has to be repeated always sees the same bytes.
            c->out.resize(size_t(std::min(CHUNK, c->file_left)));
            const qint64 n = c->stream->read(c->out.data(), qint64(c->out.size()));
            // A file that shrank (or a blob that changed) under the download cannot keep the
            // promised length.
            if (n <= 0) return IoResult::Closed;
            c->out.resize(size_t(n));
            c->file_left -= n;
            // The chunk is already in `out` when the pause begins, so nothing is lost: sending
            // goes on from `out_sent` afterwards.
            if (options_.download_chunk_delay_ms > 0) {
                c->paused_until = Clock::now() + milliseconds(options_.download_chunk_delay_ms);
                return IoResult::WouldBlock;
            }
        }
        size_t wrote = 0;
        const IoResult r = write_some(c, c->out.data() + c->out_sent, c->out.size() - c->out_sent, wrote, want_read);
        if (r != IoResult::Done) return r;
        c->out_sent += wrote;
        c->window_bytes += qint64(wrote);
    }
    return IoResult::Closed;
}

// Turns the parsed request into an ApiRequest, lets the service answer and puts the response into
// `out`, with a stream behind it for downloads. The return value tells take_returned() what comes
// next. It runs on a worker, so it must not touch epoll or the event thread's lists; `downloads_`
// is shared and has its own lock.
Next HttpServer::Loop::answer(Connection *c) {
    ApiRequest request;
    request.method = QString::fromStdString(c->head.method);
    request.path = c->head.path;
    request.query = c->head.query;
    request.authorization = QString::fromStdString(c->head.header("authorization").value_or(std::string()));
    request.body = c->body;
    request.remote_address = QString::fromStdString(c->peer);
    request.limit_address = QString::fromStdString(c->limit_key);
    const bool head_only = c->head.method == "HEAD";
    const bool keep_alive = c->head.keep_alive && !stopping();
    // A client told that the connection will close gets a graceful end, so the last bytes of the
    // answer are not lost to a reset.
    c->after_send = keep_alive ? Next::KeepAlive : Next::Linger;
    c->out.clear();
    c->out_sent = 0;
    c->close_file();

    ApiResponse answer = owner_.service_.handle(request);
    int status = answer.status;
    if (answer.is_download) {
        const ApiDownload &d = answer.download;
        if (!d.filename.isEmpty())
            answer.headers.insert(QStringLiteral("Content-Disposition"),
                                  QStringLiteral("attachment; filename=\"") + d.filename + QLatin1Char('"'));
        status = 200;
        c->stream = d.stream;
        if (!c->stream && !d.file_path.isEmpty()) {
            c->stream = open_file_stream(d.file_path);
            if (!c->stream) log().error(QStringLiteral("Cannot open %1 for download").arg(d.file_path));
        }
        if (!c->stream) {
            status = 500;
            c->out = error_response(500, QStringLiteral("Internal server error"));
            c->after_send = Next::Close;
        }
        const qint64 size = c->stream ? c->stream->size() : 0;
        const std::string key = d.one_at_a_time_key.toStdString();
        // HEAD sends no content, so it takes no slot and skips these limits.
        const std::optional<QString> refused = status != 200 || head_only
                                                   ? std::nullopt
                                                   : downloads_.take(c->limit_key, key,
                                                                     options_.max_downloads_per_address);
        if (refused) {
            // Refused like a busy server: a client that retries (its first connection broke,
            // say) gets through once the server has seen the other download end.
            c->close_file();
            status = 503;
            c->out = error_response(503, *refused, keep_alive,
                                    {{QStringLiteral("Retry-After"), QLatin1String(RETRY_DOWNLOAD_SECONDS)}});
        } else if (status == 200) {
            c->out = response_head(200, d.content_type.toStdString(), size, keep_alive, answer.headers);
            // HEAD still announces the full size but sends only the head, so the stream is let go.
            if (head_only) c->close_file();
            else c->file_left = size;
            if (!head_only) {
                // This ties the slot taken above to the connection, so that release_download()
                // gives it back when the sending ends or breaks off.
                c->download = true;
                c->download_key = key;
            }
        }
    } else {
        const std::string body = json_text(answer.json);
        c->out = response_head(answer.status, JSON_TYPE, qint64(body.size()), keep_alive, answer.headers);
        if (!head_only) c->out += body;
    }
    log().log(
        status >= 400 ? core::LogLevel::Info : core::LogLevel::Debug,
        QStringLiteral("%1 %2 %3").arg(escape_for_log(request.method, 16), loggable_path(request.path)).arg(status));
    // Written here as far as the socket takes it at once; the event thread sends the rest.
    bool want_read = false;
    const IoResult r = flush(c, want_read);
    if (r == IoResult::Closed) {
        release_download(c);
        return Next::Close;
    }
    // `download` stays set here, so the slot remains held while the event thread sends the rest.
    if (!c->all_sent()) return Next::Send;
    release_download(c);
    c->close_file();
    return c->after_send;
}

HttpServer::HttpServer(ApiService &service, HttpServerOptions options)
    : service_(service), options_(std::move(options)) {
    // TLS writes go through write(2); a client that went away must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Either path alone switches TLS on, so a half-filled configuration is refused below instead
    // of quietly serving plain HTTP.
    tls_ = !options_.cert_path.isEmpty() || !options_.key_path.isEmpty();
    SSL_CTX *ctx = nullptr;
    if (tls_) {
        if (options_.cert_path.isEmpty() || options_.key_path.isEmpty())
            throw core::ValueError(QStringLiteral("HTTPS needs both a certificate and a key"));
        std::unique_ptr<SSL_CTX, SslCtxDeleter> owned(SSL_CTX_new(TLS_server_method()));
        if (!owned) throw core::RuntimeError(QStringLiteral("Cannot set up TLS"));
        SSL_CTX_set_min_proto_version(owned.get(), TLS1_2_VERSION);
        SSL_CTX_set_options(owned.get(), SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION);
        // Partial writes let SSL_write report progress before the whole buffer is out. The second
        // mode lets a repeated write come from another address, as long as the bytes are the same.
        SSL_CTX_set_mode(owned.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        const QByteArray cert = QFile::encodeName(options_.cert_path);
        const QByteArray key = QFile::encodeName(options_.key_path);
        // The last test makes sure the key belongs to the certificate, so a mismatch shows at
        // start and not at each handshake.
        if (SSL_CTX_use_certificate_chain_file(owned.get(), cert.constData()) != 1 ||
            SSL_CTX_use_PrivateKey_file(owned.get(), key.constData(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(owned.get()) != 1) {
            ERR_clear_error();
            throw core::RuntimeError(QStringLiteral("Cannot load the TLS certificate or key"));
        }
        ctx = owned.release();
    }
    loop_ = std::make_unique<Loop>(*this, ctx);
    ctx_ = ctx;
}

// stop() joins the background thread before what it uses goes away. The listening socket is still
// open here if serve() never ran or ended in an exception. The loop goes before the TLS context it
// points to.
HttpServer::~HttpServer() {
    stop();
    if (listen_fd_ >= 0) ::close(listen_fd_);
    loop_.reset();
    if (ctx_) SSL_CTX_free(static_cast<SSL_CTX *>(ctx_));
}

// Listens on the first resolved address that accepts both bind and listen; the others are not
// used. ConnectionError when none does.
int HttpServer::bind() {
    // Each connection is a descriptor: use all the process may have.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo *found = nullptr;
    const std::string host = options_.host.toStdString();
    const std::string port = std::to_string(options_.port);
    const QString where = options_.port == 0 ? options_.host
                                             : QStringLiteral("%1:%2").arg(options_.host).arg(options_.port);
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
        throw core::ConnectionError(QStringLiteral("Cannot listen on ") + where);
    int fd = -1;
    for (addrinfo *a = found; a; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        const int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 1024) == 0) break;
        ::close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    if (fd < 0) throw core::ConnectionError(QStringLiteral("Cannot listen on ") + where);
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    getsockname(fd, reinterpret_cast<sockaddr *>(&ss), &len);
    // Read back from the socket, because port 0 asks the system to pick one.
    port_ = ntohs(ss.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 &>(ss).sin6_port
                                           : reinterpret_cast<sockaddr_in &>(ss).sin_port);
    listen_fd_ = fd;
    // Needs `port_` from above, as base_url() builds the address from it. An address set in the
    // configuration is kept.
    if (service_.config().public_url.isEmpty()) service_.set_public_url(base_url());
    return port_;
}

// The IPv4 wildcard is no address for a client to connect to, so loopback stands in for it. A host
// with colons is an IPv6 address and needs brackets, or its colons could not be told from the one
// before the port.
QString HttpServer::base_url() const {
    QString host = options_.host;
    if (host == QLatin1String("0.0.0.0")) host = QStringLiteral("127.0.0.1");
    else if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');
    return QStringLiteral("%1://%2:%3").arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"), host).arg(port_);
}

// Runs the loop on the calling thread until stop() is called. `running_` goes back to false on an
// exception too, while the listening socket is then left to the destructor.
void HttpServer::serve() {
    if (listen_fd_ < 0) throw core::RuntimeError(QStringLiteral("The server is not bound"));
    log().info(QStringLiteral("Serving %1").arg(base_url()));
    running_ = true;
    try {
        loop_->run(listen_fd_);
    } catch (...) {
        running_ = false;
        throw;
    }
    // Closed at once, so clients of a stopped server are refused instead of left waiting.
    ::close(listen_fd_);
    listen_fd_ = -1;
    running_ = false;
}

// Binding happens on the calling thread, so a failure to listen reaches the caller as an exception
// and the port is known before the thread starts. The wait then lasts until serve() reports
// running, for about 5 seconds at most (5000 sleeps of 1 ms).
int HttpServer::start_in_background() {
    const int port = bind();
    thread_ = std::thread([this] { serve(); });
    for (int i = 0; i < 5000 && !running_; ++i) std::this_thread::sleep_for(milliseconds(1));
    return port;
}

// The flag is set before the wake so that the loop sees it when epoll_wait returns. A repeated
// call finds no joinable thread and returns. When serve() runs on a caller's own thread, this does
// not wait for it to end.
void HttpServer::stop() {
    stopping_->store(true);
    if (loop_) loop_->wake();
    if (thread_.joinable()) thread_.join();
}

} // namespace eklo::server
