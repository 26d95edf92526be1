/*
 * Connects, sends and receives over non-blocking sockets, leaving the waiting to poll() so that it
 * can end at a deadline. Sends and receives try the system call first, go to wait_for() when it
 * would block, then try again. A connect can also watch the eventfd of a ConnectCancel, whose
 * count stays up until reset(). A TcpConnection owns its descriptor, with -1 for closed or moved
 * from; no lock guards it, so close() must not overlap use on another thread.
 */
#include "eklo_core/net/tcp_connection.h"

#include "eklo_core/errors.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace eklo::core::net {

namespace {

QString system_reason(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// The result is capped at one day to fit the int that poll() takes; wait_for() loops, so a longer
// wait simply polls again.
int millis_until(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Round a part millisecond up, so a wait does not spin just before its deadline.
    return static_cast<int>(std::clamp<long long>(left + 1, 0, 24LL * 3600 * 1000));
}

// Waits for `events` on `fd` until `deadline`: 1 ready, 0 timed out, -1 error, 2 `cancel_fd`
// (when not -1) became readable first.
int wait_for(int fd, short events, Clock::time_point deadline, int cancel_fd = -1) {
    for (;;) {
        // Checked ahead of poll(), so a deadline already past gives 0 even when the descriptor is
        // ready or the cancel event is set.
        if (Clock::now() >= deadline) return 0;
        pollfd p[2] = {{fd, events, 0}, {cancel_fd, POLLIN, 0}};
        const int r = ::poll(p, cancel_fd >= 0 ? 2 : 1, millis_until(deadline));
        // Looked at before the socket, so a cancel wins when both are ready at once.
        if (r > 0 && cancel_fd >= 0 && (p[1].revents & POLLIN)) return 2;
        // An error or hang-up on the socket counts as ready too; the caller learns the reason from
        // its next system call or from SO_ERROR.
        if (r > 0) return 1;
        if (r < 0 && errno != EINTR) return -1;
    }
}

bool is_cancelled(const ConnectCancel *cancel) {
    if (!cancel) return false;
    // A zero time-out only tests the event. Nothing is read from it, so the cancel stays in force
    // for later connects.
    pollfd p{cancel->fd(), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

int port_of(int fd, bool peer) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int r = peer ? ::getpeername(fd, reinterpret_cast<sockaddr *>(&address), &length)
                       : ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    if (r != 0) return 0;
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in *>(&address)->sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port);
    return 0;
}

} // namespace

TcpConnection::~TcpConnection() { close(); }

// The source must give up its descriptor, or both destructors would close the same number.
TcpConnection::TcpConnection(TcpConnection &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

TcpConnection &TcpConnection::operator=(TcpConnection &&other) noexcept {
    if (this != &other) {
        // The socket held so far is closed first, or its descriptor would leak; the test above
        // keeps a self-move from closing the socket it should keep.
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

ConnectCancel::ConnectCancel() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) throw OSError("Cannot make a cancel event: " + system_reason(errno));
}

ConnectCancel::~ConnectCancel() { ::close(fd_); }

void ConnectCancel::cancel() noexcept {
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

// One read takes the whole count, so a single reset clears several cancels. The event is
// non-blocking, so this returns at once when nothing was cancelled.
void ConnectCancel::reset() noexcept {
    quint64 count = 0;
    [[maybe_unused]] const ssize_t read = ::read(fd_, &count, sizeof count);
}

TcpConnection TcpConnection::connect_to(const QString &host, int port, std::chrono::milliseconds timeout) {
    return connect(host, port, timeout, nullptr);
}

TcpConnection TcpConnection::connect_to(const QString &host, int port, std::chrono::milliseconds timeout,
                                        const ConnectCancel &cancel) {
    return connect(host, port, timeout, &cancel);
}

TcpConnection TcpConnection::connect(const QString &host, int port, std::chrono::milliseconds timeout,
                                     const ConnectCancel *cancel) {
    // One deadline covers the look-up and all addresses together: with a 5 s limit, a first
    // address that fails after 4 s leaves 1 s for the next.
    const Clock::time_point deadline = Clock::now() + timeout;
    const auto cancelled = [&] {
        return CancelledError("Connection to " + host + ':' + QString::number(port) + " cancelled");
    };
    if (is_cancelled(cancel)) throw cancelled();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const QByteArray service = QByteArray::number(port);
    if (const int r = ::getaddrinfo(host.toUtf8().constData(), service.constData(), &hints, &found); r != 0)
        throw ConnectionError("Cannot resolve " + host + ": " + QString::fromLocal8Bit(::gai_strerror(r)));
    QString reason = QStringLiteral("no address");
    bool timed_out = false;
    for (addrinfo *a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            reason = system_reason(errno);
            continue;
        }
        // A non-blocking connect normally reports EINPROGRESS and finishes later; other codes are
        // a result already.
        int code = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        if (code == EINPROGRESS) {
            const int w = wait_for(fd, POLLOUT, deadline, cancel ? cancel->fd() : -1);
            if (w == 2) {
                ::close(fd);
                ::freeaddrinfo(found);
                throw cancelled();
            }
            if (w == 1) {
                // Writable only means that the attempt has ended. SO_ERROR tells how: 0 for
                // connected, otherwise the error code.
                socklen_t length = sizeof code;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &code, &length);
            } else {
                code = w == 0 ? ETIMEDOUT : errno;
                // Set by our own deadline alone. An ETIMEDOUT reported by the system leaves it
                // false, so the next address still gets its try.
                timed_out = w == 0;
            }
        }
        if (code == 0) {
            ::freeaddrinfo(found);
            // Small writes then go out at once instead of being held back to be merged with later
            // ones.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return TcpConnection(fd);
        }
        reason = system_reason(code);
        ::close(fd);
        // The deadline is shared, so the remaining addresses would have no time left.
        if (timed_out) break;
    }
    ::freeaddrinfo(found);
    if (timed_out) throw TimeoutError("Connection to " + host + ':' + QString::number(port) + " timed out");
    // Holds the reason of the last address tried; those of earlier ones are overwritten.
    throw ConnectionError(reason);
}

void TcpConnection::send_all(const QByteArray &bytes) {
    // The end is worked out anew at each wait, so the 30 s limit one stall and not the whole
    // transfer.
    send_bytes(
        bytes, [] { return Clock::now() + std::chrono::seconds(30); }, false);
}

void TcpConnection::send_all(const QByteArray &bytes, std::chrono::milliseconds stall_limit) {
    send_bytes(
        bytes, [stall_limit] { return Clock::now() + stall_limit; }, true);
}

void TcpConnection::send_all(const QByteArray &bytes, Clock::time_point deadline) {
    // The same fixed end for each wait, so the stalls together cannot outlast the deadline.
    send_bytes(
        bytes, [deadline] { return deadline; }, true);
}

void TcpConnection::send_bytes(const QByteArray &bytes, const std::function<Clock::time_point()> &wait_end,
                               bool limited) {
    if (fd_ < 0) throw OSError("Socket is closed");
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error; without it SIGPIPE would
        // by default end the process.
        const ssize_t n = ::send(fd_, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A full send buffer: wait for room, as a blocking socket would.
            const int w = wait_for(fd_, POLLOUT, wait_end());
            if (w == 1) continue;
            if (w < 0) throw OSError(system_reason(errno));
            if (limited) throw TimeoutError("Send timed out");
            throw OSError("timed out");
        }
        throw OSError(system_reason(errno));
    }
}

TcpConnection::ReceiveStatus TcpConnection::receive(QByteArray &into, Clock::time_point deadline, int max_bytes) {
    if (fd_ < 0) return ReceiveStatus::Error;
    for (;;) {
        char chunk[65536];
        // A max_bytes of 0 or less asks for 1 byte, because an empty receive returns 0 and would
        // be taken for Closed below. Values above 65536 are cut to the size of the chunk.
        const ssize_t n = ::recv(fd_, chunk, static_cast<size_t>(std::clamp(max_bytes, 1, int(sizeof chunk))), 0);
        if (n > 0) {
            into.append(chunk, n);
            return ReceiveStatus::Data;
        }
        if (n == 0) return ReceiveStatus::Closed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return ReceiveStatus::Error;
        const int w = wait_for(fd_, POLLIN, deadline);
        if (w == 0) return ReceiveStatus::Timeout;
        if (w < 0) return ReceiveStatus::Error;
    }
}

void TcpConnection::close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// The descriptor stays owned and open, so close() or the destructor still has to release it.
void TcpConnection::shutdown() noexcept {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

int TcpConnection::local_port() const { return fd_ < 0 ? 0 : port_of(fd_, false); }
int TcpConnection::peer_port() const { return fd_ < 0 ? 0 : port_of(fd_, true); }

} // namespace eklo::core::net
