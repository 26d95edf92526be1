// Password hashes share the processors by client address.
#include "apps/eklo_server/core/password_work.h"

#include <future>
#include <gtest/gtest.h>
#include <thread>

using eklo::server::PasswordWork;

TEST(PasswordWork, AnAddressWithItsShareRunningIsRefusedWhileOthersRun) {
    PasswordWork work(2, 1);
    std::promise<void> started;
    std::promise<void> finish;
    std::thread first([&] {
        EXPECT_TRUE(work.run("10.0.0.1", [&] {
            started.set_value();
            finish.get_future().wait();
        }));
    });
    started.get_future().wait();
    bool ran = false;
    EXPECT_FALSE(work.run("10.0.0.1", [&] { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(work.run("10.0.0.2", [&] { ran = true; }));
    EXPECT_TRUE(ran);
    finish.set_value();
    first.join();
    EXPECT_TRUE(work.run("10.0.0.1", [] {}));
    // A job that throws gives its slot back.
    EXPECT_THROW(work.run("10.0.0.1", [] { throw std::runtime_error("failed"); }), std::runtime_error);
    EXPECT_TRUE(work.run("10.0.0.1", [] {}));
}

TEST(PasswordWork, DefaultsFollowTheProcessors) {
    const PasswordWork work;
    EXPECT_GE(work.total(), 2);
    EXPECT_EQ(work.per_address(), std::max(1, work.total() / 4));
}
