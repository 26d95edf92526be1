#pragma once
// A loopback listener whose queue of connections not yet taken is full: a further connect waits
// (until its time-out) as one to an unreachable host does. For the tests of a connect that an
// interrupt ends.
#include "eklo_core/errors.h"
#include "eklo_core/net/tcp_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace eklo::problems::katago::testing {

class FullListener {
public:
    FullListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // A backlog of 0 holds one connection, which the filler takes.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(fd_, 0) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw core::OSError("cannot listen on the loopback");
        port_ = ntohs(address.sin_port);
        filler_ = core::net::TcpConnection::connect_to("127.0.0.1", port_, std::chrono::seconds(5));
    }
    ~FullListener() {
        if (fd_ >= 0) ::close(fd_);
    }
    FullListener(const FullListener &) = delete;
    FullListener &operator=(const FullListener &) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    core::net::TcpConnection filler_;
};

} // namespace eklo::problems::katago::testing
