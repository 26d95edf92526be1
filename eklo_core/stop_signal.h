#pragma once
// A stop request that a worker waits on between its steps: the pause before the next fetch ends
// as soon as a stop is asked, instead of being slept out. Any thread may ask; the signal stays set.
#include <condition_variable>
#include <mutex>

namespace eklo::core {

class StopSignal {
public:
    void request_stop();
    bool stop_requested() const;
    // Waits up to `seconds` (nothing for 0 or less) or until a stop is asked; true when one was.
    bool wait_for(double seconds) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopped_ = false;
};

} // namespace eklo::core
