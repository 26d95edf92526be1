/*
 * Checks how failed sign-ins turn into waiting times, counted per name and address, per address,
 * and per name over all addresses. Time is passed in as a plain number of seconds, so blocks and
 * windows are crossed without sleeping. A throttle takes failures and successes and answers
 * retry_after with the seconds left, 0 meaning that a sign-in may be tried now. Given a store, it
 * saves its counters there, and a later throttle built on the same store carries on from them.
 */
#include "apps/eklo_server/core/login_throttle.h"
#include "apps/eklo_server/core/sqlite_account_store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <vector>

using namespace eklo::server;

TEST(LoginThrottle, BackOffDoublesWithEachFurtherFailureUpToItsCeiling) {
    // Three failures block a name at an address, first for 60 s and at most for 300 s, within a
    // window of 900 s. The limit of 100 per address is set far above the failures made here, so
    // that it cannot hold "boris" back at the same address.
    LoginThrottle throttle(LoginLimits{3, 100, 900, 60, 300});
    qint64 now = 1000;
    for (int i = 0; i < 2; ++i) throttle.record_failure("anna", "10.0.0.1", now);
    EXPECT_EQ(throttle.retry_after("anna", "10.0.0.1", now), 0);
    // The third failure blocks; each failure after a block waits twice as long, at most 300 s.
    const qint64 waits[] = {60, 120, 240, 300, 300};
    for (const qint64 wait : waits) {
        throttle.record_failure("anna", "10.0.0.1", now);
        // Doubling gives 60, 120 and 240; the next step would be 480 and is cut to 300, where it
        // stays.
        EXPECT_EQ(throttle.retry_after("anna", "10.0.0.1", now), wait);
        EXPECT_EQ(throttle.retry_after("boris", "10.0.0.1", now), 0); // other names and addresses go on
        EXPECT_EQ(throttle.retry_after("anna", "10.0.0.9", now), 0);
        now += wait;
        // The block ends at exactly now + wait, so a client that waits the time it was told is let
        // in and not sent away for one more second.
        EXPECT_EQ(throttle.retry_after("anna", "10.0.0.1", now), 0);
    }
    // A quiet window starts afresh.
    now += 901;
    throttle.record_failure("anna", "10.0.0.1", now);
    EXPECT_EQ(throttle.retry_after("anna", "10.0.0.1", now), 0);
    throttle.record_failure("anna", "10.0.0.1", now);
    // Two failures stand at this point. Had the success not cleared them, the next one would be
    // the third and would block.
    throttle.record_success("anna", "10.0.0.1");
    throttle.record_failure("anna", "10.0.0.1", now);
    EXPECT_EQ(throttle.retry_after("anna", "10.0.0.1", now), 0);
}

TEST(LoginThrottle, StrangersCannotLockTheOwnerOut) {
    // 3 per name and address, 10 per address, 6 per name over every address.
    const LoginLimits limits{3, 10, 900, 60, 300, 6};
    const qint64 now = 1000;
    const struct {
        const char *what;
        std::vector<const char *> failing; // one failed sign-in for "anna" from each, in order
        const char *asking;
        bool held;
        const char *failed_for_boris = nullptr; // one failed sign-in for another name from there
    } cases[] = {
        {"a stranger's guesses hold back the stranger", {"10.0.0.66", "10.0.0.66", "10.0.0.66"}, "10.0.0.66", true},
        {"but not the owner elsewhere", {"10.0.0.66", "10.0.0.66", "10.0.0.66"}, "10.0.0.1", false},
        {"guesses spread over addresses hold back those addresses",
         {"10.0.1.1", "10.0.1.2", "10.0.1.3", "10.0.1.4", "10.0.1.5", "10.0.1.6"},
         "10.0.1.3",
         true},
        {"but not an address without recent failures",
         {"10.0.1.1", "10.0.1.2", "10.0.1.3", "10.0.1.4", "10.0.1.5", "10.0.1.6"},
         "10.0.0.1",
         false},
        {"nor an address whose recent failure was for another name (a typo, a neighbour behind it)",
         {"10.0.1.1", "10.0.1.2", "10.0.1.3", "10.0.1.4", "10.0.1.5", "10.0.1.6"},
         "10.0.0.1",
         false,
         "10.0.0.1"},
        {"below the count over every address nobody waits",
         {"10.0.1.1", "10.0.1.2", "10.0.1.3", "10.0.1.4", "10.0.1.5"},
         "10.0.1.3",
         false},
    };
    // In the rows with spread addresses each address has failed once, far below three, so a block
    // can come only from the six failures over all of them. Even then it falls just on addresses
    // that failed for this name. Five such failures, in the last row, hold nobody.
    for (const auto &c : cases) {
        LoginThrottle throttle(limits);
        // Recorded under another name: it must not count as a recent failure for "anna" from that
        // address.
        if (c.failed_for_boris) throttle.record_failure("boris", c.failed_for_boris, now);
        for (const char *address : c.failing) throttle.record_failure("anna", address, now);
        EXPECT_EQ(throttle.retry_after("anna", c.asking, now) > 0, c.held) << c.what;
    }
}

TEST(LoginThrottle, ARestartForgetsNoBackOff) {
    QTemporaryDir dir;
    // Declared before both throttles, which hold a pointer to it, so it outlives them.
    SqliteAccountStore store(dir.filePath("accounts.sqlite"));
    const LoginLimits limits{3, 10, 900, 60, 300, 6};
    const qint64 now = 1000;
    {
        // The inner scope ends this throttle before the next one is made, so what the second knows
        // can come only from the store.
        LoginThrottle throttle(limits, &store, now);
        for (int i = 0; i < 3; ++i) throttle.record_failure("anna", "10.0.0.66", now);
        for (const char *address : {"10.0.1.1", "10.0.1.2", "10.0.1.3"}) throttle.record_failure("boris", address, now);
        for (int i = 0; i < 2; ++i) throttle.record_failure("carol", "10.0.0.7", now);
        throttle.record_failure("dora", "10.0.0.8", now);
        throttle.record_success("dora", "10.0.0.8");
    }
    LoginThrottle again(limits, &store, now + 10);
    // Blocked at 1000 for 60 s and asked at 1010, it has 50 s left: the end of the block is kept,
    // and the wait does not start anew.
    EXPECT_EQ(again.retry_after("anna", "10.0.0.66", now + 10), 50);
    EXPECT_EQ(again.retry_after("anna", "10.0.0.1", now + 10), 0);
    again.record_failure("boris", "10.0.1.4", now + 10);
    again.record_failure("boris", "10.0.1.5", now + 10);
    again.record_failure("boris", "10.0.1.6", now + 10); // the sixth over every address
    // Three failures from before the restart and three after it make six. The address asked about
    // failed only before it, so both the count for the name and the list of its addresses must
    // have survived.
    EXPECT_GT(again.retry_after("boris", "10.0.1.1", now + 10), 0);
    // Two failures from one address are still counted: the third blocks.
    again.record_failure("carol", "10.0.0.7", now + 10);
    // The full 60 s, because this block begins with the failure just recorded.
    EXPECT_EQ(again.retry_after("carol", "10.0.0.7", now + 10), 60);
    // What a success forgot stays forgotten.
    again.record_failure("dora", "10.0.0.8", now + 10);
    again.record_failure("dora", "10.0.0.8", now + 10);
    // Two failures since the restart; if the one cleared by the success had come back from the
    // store, this would be the third and "dora" would have to wait.
    EXPECT_EQ(again.retry_after("dora", "10.0.0.8", now + 10), 0);
    // The store keeps no name or address in the clear.
    for (const char *scope : {"login_name_address", "login_address", "login_name"})
        for (const auto &[key, counter] : store.limit_counters(scope, now))
            EXPECT_EQ(key.size(), 64) << scope << ": " << key.toStdString();
}
