/*
 * Hands out connections from a non-blocking listening socket, with a pipe as the means to end a
 * wait. accept() tries the socket first and polls it together with the pipe when nothing is
 * queued; close() sets a flag and writes one byte to the pipe. The destructor releases the
 * descriptors, so it must not run while another thread is still in accept().
 */
#include "eklo_core/net/loopback_listener.h"

#include "eklo_core/errors.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace eklo::core::net {

LoopbackListener::LoopbackListener(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) throw OSError(QString::fromLocal8Bit(std::strerror(errno)));
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd_, 16) != 0 ||
        ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Copied before the close calls below, which may overwrite errno.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd_);
        // A constructor that throws gets no destructor call, so its descriptors are closed here;
        // pipe ends not made yet are still -1.
        for (int end : wake_)
            if (end >= 0) ::close(end);
        throw OSError("Cannot listen on 127.0.0.1:" + QString::number(port) + ": " + reason);
    }
    // With port 0 the system chose the number, so it is read back from the socket.
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() {
    close();
    if (fd_ >= 0) ::close(fd_);
    for (int &end : wake_) {
        if (end >= 0) ::close(end);
        end = -1;
    }
}

std::optional<TcpConnection> LoopbackListener::accept(Clock::time_point deadline) {
    for (;;) {
        if (closed_) return std::nullopt;
        // Tried before the clock is read, so a queued connection is returned even when the
        // deadline has passed.
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return TcpConnection(fd);
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) return std::nullopt;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return std::nullopt;
        pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // The added millisecond rounds up. One poll lasts an hour at most, which keeps the value
        // within int; a longer wait goes round the loop again.
        const int r = ::poll(p, 2, static_cast<int>(std::min<long long>(left + 1, 3600 * 1000)));
        if (r < 0 && errno != EINTR) return std::nullopt;
        if (p[1].revents) return std::nullopt;
    }
}

void LoopbackListener::close() noexcept {
    // The listening socket stays open until destruction, so a racing accept never sees a reused
    // descriptor; closing wakes it through the pipe.
    if (closed_.exchange(true)) return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], &byte, 1);
}

} // namespace eklo::core::net
