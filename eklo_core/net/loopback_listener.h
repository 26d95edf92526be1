#pragma once
// A TCP listener bound to 127.0.0.1 only.
#include "eklo_core/net/tcp_connection.h"

#include <atomic>
#include <optional>

namespace eklo::core::net {

class LoopbackListener {
public:
    // Binds 127.0.0.1:`port` (0: a free port the system picks); OSError when it cannot.
    explicit LoopbackListener(int port = 0);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener &) = delete;
    LoopbackListener &operator=(const LoopbackListener &) = delete;

    int port() const { return port_; }
    // The next connection, or none when `deadline` passed or the listener was closed.
    std::optional<TcpConnection> accept(Clock::time_point deadline);
    // Ends a waiting accept from another thread as well; further accepts give none.
    void close() noexcept;

private:
    int fd_ = -1;
    int wake_[2] = {-1, -1}; // a pipe whose write end wakes a waiting accept on close
    int port_ = 0;
    std::atomic<bool> closed_{false};
};

} // namespace eklo::core::net
