/*
 * Checks the paths by which background work reaches the main thread: run_in_worker for one result
 * or error, call_on_main_thread for single calls, and ResultQueue with drain_on_timer for a stream
 * of values. Delivery needs a turning event loop, which QTest::qWaitFor and qWait provide while a
 * test waits. Several tests destroy the owner at a chosen moment to show that later deliveries are
 * dropped.
 */
#include "eklo_core/concurrency/main_thread_call.h"
#include "eklo_core/concurrency/result_queue.h"
#include "eklo_core/concurrency/worker.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <stdexcept>
#include <thread>

namespace eklo::core {
namespace {

// The thread the application object belongs to, which is what the tests mean by the main thread.
QThread *main_thread() { return QCoreApplication::instance()->thread(); }

TEST(Worker, HandsTheResultToTheMainThread) {
    QObject owner;
    QThread *job_thread = nullptr;
    QThread *result_thread = nullptr;
    std::optional<std::unique_ptr<int>> result; // a result that can only be moved
    run_in_worker(
        &owner,
        [&job_thread] {
            job_thread = QThread::currentThread();
            return std::make_unique<int>(42);
        },
        [&](std::unique_ptr<int> value) {
            result_thread = QThread::currentThread();
            result = std::move(value);
        },
        [](const Error &error) { FAIL() << error.message().toStdString(); });
    // The callbacks write to locals of this test by reference, so the test has to wait for them
    // before those go out of scope.
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));
    EXPECT_EQ(**result, 42);
    EXPECT_NE(job_thread, main_thread());
    EXPECT_EQ(result_thread, main_thread());

    bool done = false;
    // A job without a result takes the other branch of run_in_worker, where the callback has no
    // parameter.
    run_in_worker(
        &owner, [] {}, [&] { done = QThread::currentThread() == main_thread(); }, [](const Error &) {});
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
}

TEST(Worker, CarriesErrorsToTheMainThread) {
    struct Case {
        std::function<int()> job;
        std::string kind;
        QString message;
    };
    // Errors of the program's own keep their kind, a standard exception becomes a RuntimeError
    // with its text, and a thrown int, which has no text, gets a fixed message.
    const std::vector<Case> cases{
        {[]() -> int { throw ValueError("Bad page number: x"); }, "ValueError", "Bad page number: x"},
        {[]() -> int { throw TimeoutError("too slow"); }, "TimeoutError", "too slow"},
        {[]() -> int { throw std::out_of_range("index 7"); }, "RuntimeError", "index 7"},
        {[]() -> int { throw 3; }, "RuntimeError", "Unknown error"},
    };
    QObject owner;
    for (const Case &c : cases) {
        std::optional<std::pair<std::string, QString>> got;
        bool on_main = false;
        run_in_worker(
            &owner, c.job, [](int) { FAIL() << "no result expected"; },
            [&](const Error &error) {
                on_main = QThread::currentThread() == main_thread();
                got.emplace(error.kind(), error.message());
            });
        ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 5000)) << c.kind;
        EXPECT_EQ(got->first, c.kind);
        EXPECT_EQ(got->second, c.message);
        EXPECT_TRUE(on_main);
    }
}

TEST(Worker, DestroyedOwnerGetsNoCallback) {
    auto owner = std::make_unique<QObject>();
    std::promise<void> release;
    // Shared because the job is stored in a copyable callable, and a plain future can only be
    // moved.
    std::shared_future<void> released = release.get_future().share();
    bool called = false;
    QFuture<void> job = run_in_worker(
        owner.get(),
        [released] {
            released.wait();
            return 1;
        },
        [&](int) { called = true; }, [&](const Error &) { called = true; });
    // The job is held at the promise until after this, so the owner is certain to be gone before a
    // result exists.
    owner.reset(); // the window closes while its job still runs
    release.set_value();
    // Waiting for the job alone proves nothing, as its callback would only be queued by then; the
    // event loop turns afterwards to give a wrong delivery its chance.
    job.waitForFinished();
    QTest::qWait(50);
    EXPECT_FALSE(called);
}

TEST(MainThreadCall, RunsOnTheMainThreadInOrderAndHonoursTheGuard) {
    std::vector<int> order;
    bool all_on_main = true;
    auto owner = std::make_unique<QObject>();
    QPointer<QObject> guard(owner.get());
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i)
            call_on_main_thread([&, i] {
                all_on_main = all_on_main && QThread::currentThread() == main_thread();
                order.push_back(i);
            });
    });
    // The main thread blocks here, so the worker must be able to queue its calls without waiting
    // for them to run.
    worker.join();
    // Queued while the owner lives but due after its end, so the guard has to be checked when the
    // call runs. The call with 200 is queued when the owner is already gone.
    call_on_main_thread(guard, [&] { order.push_back(100); });
    owner.reset();
    call_on_main_thread(guard, [&] { order.push_back(200); });
    // Queued last without a guard: once 5 has arrived, a wrongly delivered 100 or 200 would
    // already stand before it.
    call_on_main_thread([&] { order.push_back(5); });
    EXPECT_TRUE(order.empty()); // zero delay still means the next turn of the event loop
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 6; }, 5000));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(all_on_main);
}

TEST(ResultQueue, TimerDrainsWorkerResultsInOrderUntilTheOwnerDies) {
    auto queue = std::make_shared<ResultQueue<int>>();
    auto owner = std::make_unique<QObject>();
    std::vector<int> seen;
    bool all_on_main = true;
    drain_on_timer(owner.get(), queue, 10, [&](int value) {
        all_on_main = all_on_main && QThread::currentThread() == main_thread();
        seen.push_back(value);
    });
    std::thread producer([queue] {
        for (int i = 0; i < 200; ++i) queue->push(i);
    });
    // All 200 values are queued before the event loop turns, so the timer meets a backlog and must
    // keep its order.
    producer.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 200; }, 5000));
    for (int i = 0; i < 200; ++i) ASSERT_EQ(seen[static_cast<size_t>(i)], i);
    EXPECT_TRUE(all_on_main);
    EXPECT_TRUE(queue->empty());

    owner.reset();
    // With the owner its timer is gone too, so the value stays in the queue, which lives on
    // through the shared pointer.
    queue->push(999);
    QTest::qWait(40);
    EXPECT_EQ(seen.size(), 200u);
    EXPECT_EQ(queue->size(), 1u);
}

} // namespace
} // namespace eklo::core
