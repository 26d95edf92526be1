/*
 * Checks delayed and idle calls, run either by a VirtualScheduler, whose time moves only in
 * advance(), or by the Qt event loop. While a VirtualScheduler exists, scheduler() hands it out,
 * so code that asks for the global scheduler, such as the re-arming poll below, runs on test time.
 * Calls belong to an owner object and are dropped with it. Debouncer builds on this: a new trigger
 * replaces the waiting call.
 */
#include "eklo_core/toolkit/scheduler.h"

#include "eklo_core/toolkit/tests/qt_printers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

using namespace eklo::toolkit;

TEST(VirtualScheduler, RunsCallsInTimeOrderIdleFirst) {
    VirtualScheduler clock;
    QObject owner;
    QStringList log;
    clock.after(&owner, 300, [&] { log << "300"; });
    clock.after(&owner, 100, [&] { log << "100a"; });
    clock.after(&owner, 100, [&] { log << "100b"; });
    // Given before the idle call and due at once, yet it runs second: idle calls go first.
    clock.after(&owner, 0, [&] { log << "0"; });
    clock.after_idle(&owner, [&] { log << "idle"; });
    clock.advance(0);
    EXPECT_EQ(log, (QStringList{"idle", "0"}));
    clock.advance(99);
    EXPECT_EQ(log.size(), 2);
    // The clock now stands at exactly 100, which is enough for a call due at 100; equal times run
    // in the order given.
    clock.advance(1);
    EXPECT_EQ(log, (QStringList{"idle", "0", "100a", "100b"}));
    clock.advance(500);
    EXPECT_EQ(log.back(), "300");
    EXPECT_EQ(clock.pending(), 0);
}

TEST(VirtualScheduler, RearmedRepeatsRunInsideOneAdvance) {
    VirtualScheduler clock;
    QObject owner;
    int ticks = 0;
    std::function<void()> poll = [&] {
        ++ticks;
        scheduler().after(&owner, 100, poll);
    };
    scheduler().after(&owner, 100, poll);
    // A call re-armed while the clock advances is timed from the moment it runs, not from the end
    // of the advance. The ticks fall at 100, 200 and so on to 1000, which makes ten, and the next
    // waits for 1100.
    clock.advance(1000);
    EXPECT_EQ(ticks, 10);
    EXPECT_EQ(clock.now(), 1000);
}

TEST(VirtualScheduler, DestroyedOwnersCallsNeverRun) {
    VirtualScheduler clock;
    int runs = 0;
    auto window = std::make_unique<QObject>();
    auto *child = new QObject(window.get());
    clock.after(window.get(), 50, [&] { ++runs; });
    clock.after(child, 50, [&] { ++runs; });
    clock.after_idle(child, [&] { ++runs; });
    EXPECT_EQ(clock.pending_count(window.get()), 3);
    window.reset();
    // The calls go as soon as the owner is destroyed, not when they fall due; the child dies with
    // its window.
    EXPECT_EQ(clock.pending(), 0);
    clock.advance(100);
    EXPECT_EQ(runs, 0);
}

TEST(VirtualScheduler, CancelAllTakesTheOwnersDescendants) {
    VirtualScheduler clock;
    QObject window, other;
    auto *widget = new QObject(&window);
    auto *inner = new QObject(widget);
    int runs = 0;
    const TimerId kept = clock.after(&other, 10, [&] { ++runs; });
    clock.after(&window, 10, [&] { runs += 100; });
    clock.after(inner, 10, [&] { runs += 100; });
    // Two calls go, the window's own and that of its grandchild; the call of the unrelated owner
    // stays.
    EXPECT_EQ(clock.cancel_all(&window), 2);
    EXPECT_TRUE(clock.is_pending(kept));
    clock.advance(10);
    EXPECT_EQ(runs, 1);
    clock.cancel(kept); // already run: ignored
}

TEST(VirtualScheduler, CallsWithoutOwnerRunUnlessCancelled) {
    VirtualScheduler clock;
    int runs = 0;
    clock.after(nullptr, 5, [&] { ++runs; });
    const TimerId gone = clock.after(nullptr, 5, [&] { ++runs; });
    clock.cancel(gone);
    clock.advance(5);
    EXPECT_EQ(runs, 1);
}

TEST(Debouncer, RunsOnceAfterTheLastTrigger) {
    VirtualScheduler clock;
    QObject owner;
    int saves = 0;
    Debouncer save(&owner, 500, [&] { ++saves; });
    for (int i = 0; i < 20; ++i) { // a window dragged for 2 s
        save.trigger();
        clock.advance(100);
    }
    EXPECT_EQ(saves, 0);
    // The last trigger came at 1900 and the loop left the clock at 2000, so the call is due at
    // 2400, which this reaches exactly.
    clock.advance(400);
    EXPECT_EQ(saves, 1);
    save.trigger();
    // Runs the waiting call now and uses it up, so the long advance below adds no third save.
    save.flush();
    EXPECT_EQ(saves, 2);
    clock.advance(1000);
    EXPECT_EQ(saves, 2);
}

TEST(QtScheduler, RunsOnTheEventLoopAndDropsDestroyedOwners) {
    ASSERT_EQ(&scheduler(), &scheduler()); // the Qt one: no virtual clock installed
    QStringList log;
    auto owner = std::make_unique<QObject>();
    QObject keep;
    scheduler().after(&keep, 30, [&] { log << "late"; });
    scheduler().after(&keep, 0, [&] { log << "soon"; });
    scheduler().after(owner.get(), 10, [&] { log << "dead"; });
    const TimerId cancelled = scheduler().after(&keep, 10, [&] { log << "cancelled"; });
    scheduler().cancel(cancelled);
    owner.reset();
    // Destroyed and cancelled calls are gone before the event loop has run at all.
    EXPECT_EQ(scheduler().pending_count(&keep), 2);
    QElapsedTimer t;
    t.start();
    while (log.size() < 2 && t.elapsed() < 2000) QTest::qWait(5);
    EXPECT_EQ(log, (QStringList{"soon", "late"}));
    EXPECT_EQ(scheduler().pending_count(&keep), 0);
}

// A window may outlive the test clock its geometry save was given to: cancelling (or destroying)
// its debouncer afterwards leaves the gone clock alone.
TEST(Debouncer, OutlivesTheSchedulerItsCallWasGivenTo) {
    QObject owner;
    int runs = 0;
    auto debounce = std::make_unique<Debouncer>(&owner, 500, [&] { ++runs; });
    {
        VirtualScheduler clock;
        debounce->trigger();
        EXPECT_TRUE(debounce->is_pending());
    }
    EXPECT_FALSE(debounce->is_pending());
    debounce->cancel();
    debounce.reset();
    EXPECT_EQ(runs, 0);
}
