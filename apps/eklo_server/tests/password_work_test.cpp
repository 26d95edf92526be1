// Password hashes share the processors by client address and network, served in turn.
#include "apps/eklo_server/core/password_work.h"

#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

using eklo::server::PasswordWork;

TEST(PasswordWork, AnAddressOrNetworkWithItsShareRunningIsRefusedWhileOthersRun) {
    PasswordWork work(2, 1, 1);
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
    EXPECT_FALSE(work.run("10.0.0.2", [&] { ran = true; })); // the same /24
    EXPECT_FALSE(ran);
    EXPECT_TRUE(work.run("10.0.1.2", [&] { ran = true; }));
    EXPECT_TRUE(ran);
    finish.set_value();
    first.join();
    EXPECT_TRUE(work.run("10.0.0.1", [] {}));
    // A job that throws gives its slot back.
    EXPECT_THROW(work.run("10.0.0.1", [] { throw std::runtime_error("failed"); }), std::runtime_error);
    EXPECT_TRUE(work.run("10.0.0.1", [] {}));
}

TEST(PasswordWork, AddressesCountInTheirWiderNetworks) {
    const struct {
        const char *address;
        QStringList networks;
    } cases[] = {
        {"192.0.2.77", {"v4:192.0.2/24"}},
        {"::ffff:192.0.2.5", {"v4:192.0.2/24"}},
        {"2001:db8:aa:bb01::/64", {"v6:20010db800aa/48", "v6:20010db800aabb/56"}},
        {"2001:db8:aa:bbff::/64", {"v6:20010db800aa/48", "v6:20010db800aabb/56"}},
        {"not an address", {}},
    };
    for (const auto &c : cases) EXPECT_EQ(PasswordWork::networks_of(c.address), c.networks) << c.address;
}

// With both slots busy, an address that has not asked for a hash lately goes before addresses
// that asked, whatever the order they came in, and those go in the order they last asked; the
// waiting line holds as many as there are slots, and the one whose turn would be last loses its
// place (the newcomer itself when it is that one).
TEST(PasswordWork, WaitingAddressesAreServedInTurn) {
    PasswordWork work(2, 4, 4);
    for (const char *flood : {"10.1.0.1", "10.2.0.1", "10.3.0.1"}) EXPECT_TRUE(work.run(flood, [] {}));
    std::promise<void> finish[2];
    std::vector<std::thread> holders;
    for (const int h : {0, 1}) {
        std::promise<void> started;
        holders.emplace_back([&, h] {
            work.run(h == 0 ? "10.8.0.1" : "10.9.0.1", [&] {
                started.set_value();
                finish[h].get_future().wait();
            });
        });
        started.get_future().wait();
    }
    std::mutex order_mutex;
    std::vector<std::string> order;
    const auto queue = [&](const char *address, bool *result) {
        return std::thread([&, address, result] {
            *result = work.run(address, [&] {
                std::lock_guard lock(order_mutex);
                order.emplace_back(address);
            });
        });
    };
    bool last_served = true, earlier = true, newcomer = false;
    std::thread a = queue("10.3.0.1", &last_served);
    while (work.waiting() < 1) std::this_thread::yield();
    std::thread b = queue("10.1.0.1", &earlier);
    while (work.waiting() < 2) std::this_thread::yield();
    std::thread c = queue("10.4.0.1", &newcomer); // takes the place of 10.3.0.1, which asked last
    a.join();
    EXPECT_FALSE(last_served);
    EXPECT_FALSE(work.run("10.2.0.1", [] {})); // its turn would be after both waiting
    // One slot frees: the two waiting run one after the other in it, in their turn.
    finish[0].set_value();
    b.join();
    c.join();
    finish[1].set_value();
    for (std::thread &t : holders) t.join();
    EXPECT_TRUE(earlier);
    EXPECT_TRUE(newcomer);
    EXPECT_EQ(order, (std::vector<std::string>{"10.4.0.1", "10.1.0.1"}));
}

TEST(PasswordWork, DefaultsFollowTheProcessorsThisProcessMayUse) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 3) GTEST_SKIP() << "fewer than 3 processors";
    cpu_set_t three;
    CPU_ZERO(&three);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 3; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &three);
            ++taken;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof three, &three), 0);
    const PasswordWork pinned;
    sched_setaffinity(0, sizeof all, &all);
    EXPECT_EQ(pinned.total(), 3);
    EXPECT_EQ(pinned.per_address(), 1);
    EXPECT_EQ(pinned.per_network(), 1);
    const PasswordWork work;
    EXPECT_EQ(work.total(), std::max(2, CPU_COUNT(&all)));
    EXPECT_EQ(work.per_address(), std::max(1, work.total() / 4));
    EXPECT_EQ(work.per_network(), std::max(work.per_address(), work.total() / 2));
}
