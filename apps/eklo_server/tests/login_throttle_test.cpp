#include "apps/eklo_server/core/login_throttle.h"

#include <gtest/gtest.h>

using namespace eklo::server;

TEST(LoginThrottle, BackOffDoublesWithEachFurtherFailureUpToItsCeiling) {
    LoginThrottle throttle(LoginLimits{3, 100, 900, 60, 300});
    qint64 now = 1000;
    for (int i = 0; i < 2; ++i) throttle.record_failure("anna", "10.0.0.1", now);
    EXPECT_EQ(throttle.retry_after("anna", "10.0.0.2", now), 0);
    // The third failure blocks; each failure after a block waits twice as long, at most 300 s.
    const qint64 waits[] = {60, 120, 240, 300, 300};
    for (const qint64 wait : waits) {
        throttle.record_failure("anna", "10.0.0.1", now);
        EXPECT_EQ(throttle.retry_after("anna", "10.0.0.9", now), wait);
        EXPECT_EQ(throttle.retry_after("boris", "10.0.0.9", now), 0); // other names and addresses go on
        now += wait;
        EXPECT_EQ(throttle.retry_after("anna", "10.0.0.9", now), 0);
    }
    // A quiet window starts afresh.
    now += 901;
    throttle.record_failure("anna", "10.0.0.1", now);
    EXPECT_EQ(throttle.retry_after("anna", "", now), 0);
    throttle.record_failure("anna", "10.0.0.1", now);
    throttle.record_success("anna");
    throttle.record_failure("anna", "10.0.0.1", now);
    EXPECT_EQ(throttle.retry_after("anna", "", now), 0);
}
