/*
 * Guards a flag with a mutex and pairs it with a condition variable; setting it wakes every
 * waiter, and since nothing clears it, later waits return true immediately.
 */
#include "eklo_core/stop_signal.h"

#include <chrono>

namespace eklo::core {

void StopSignal::request_stop() {
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

bool StopSignal::stop_requested() const {
    const std::lock_guard lock(mutex_);
    return stopped_;
}

bool StopSignal::wait_for(double seconds) const {
    std::unique_lock lock(mutex_);
    if (seconds <= 0) return stopped_;
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopped_; });
}

} // namespace eklo::core
