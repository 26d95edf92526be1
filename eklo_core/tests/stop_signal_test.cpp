#include "eklo_core/stop_signal.h"

#include <gtest/gtest.h>

#include <thread>

namespace eklo::core {
namespace {

TEST(StopSignal, APauseEndsWhenAStopIsAsked) {
    StopSignal signal;
    EXPECT_FALSE(signal.wait_for(0));
    EXPECT_FALSE(signal.wait_for(0.01));
    // Asked from another thread during an hour's pause: the wait returns with the request.
    std::thread asker([&] { signal.request_stop(); });
    EXPECT_TRUE(signal.wait_for(3600));
    asker.join();
    EXPECT_TRUE(signal.stop_requested());
    EXPECT_TRUE(signal.wait_for(3600));
    EXPECT_TRUE(signal.wait_for(0));
}

} // namespace
} // namespace eklo::core
