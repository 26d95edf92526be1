#pragma once
// Work off the UI thread: run_in_worker runs a job on the global thread pool and hands its result,
// or its error, to the main thread by a queued call. Nothing is delivered once `owner` (a window,
// usually) has been destroyed. Callbacks run on the main thread and may touch widgets.
//
// Before the application object goes away, wait for running jobs
// (QThreadPool::globalInstance()->waitForDone()), or they have no main thread to report to.
#include "eklo_core/concurrency/main_thread_call.h"
#include "eklo_core/errors.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

namespace eklo::core {

using ErrorHandler = std::function<void(const Error &)>;

// Calls `handle` with the error `error` holds: an eklo::core::Error as it is (its dynamic type
// kept), any other exception as a RuntimeError with its text. For workers that report through a
// queue: catch (...) { queue->push(std::current_exception()); } and handle_exception on the UI side.
void handle_exception(const std::exception_ptr &error, const ErrorHandler &handle);

// `job` returns a value (given to on_result) or nothing (on_result takes no arguments).
template <typename Job, typename OnResult>
QFuture<void> run_in_worker(QObject *owner, Job job, OnResult on_result, ErrorHandler on_error) {
    using Result = std::invoke_result_t<Job &>;
    QPointer<QObject> guard(owner);
    return QtConcurrent::run([guard, job = std::move(job), on_result = std::move(on_result),
                              on_error = std::move(on_error)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                job();
                call_on_main_thread(guard, [on_result]() mutable { on_result(); });
            } else {
                // Shared, so that results which can only be moved still fit in a std::function.
                auto result = std::make_shared<Result>(job());
                call_on_main_thread(guard, [on_result, result]() mutable { on_result(std::move(*result)); });
            }
        } catch (...) {
            call_on_main_thread(guard,
                                [on_error, error = std::current_exception()] { handle_exception(error, on_error); });
        }
    });
}

} // namespace eklo::core
