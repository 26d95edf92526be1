/*
 * Runs posted jobs in order on one thread, which the first accepted post starts. One mutex guards
 * the queue, the flags and that start; wake_ signals a new job or shutdown, and idle_ signals that
 * nothing is queued or running.
 */
#include "apps/eklo_server/core/background_worker.h"

#include "apps/eklo_server/core/log_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <exception>

namespace eklo::server {

namespace {
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.server"));
    return logger;
}
} // namespace

BackgroundWorker::~BackgroundWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool BackgroundWorker::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || jobs_.size() >= max_pending_) return false;
        jobs_.push_back(std::move(job));
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
    return true;
}

// Not to be called from inside a job: busy_ stays true until that job returns, so the wait would
// never end.
void BackgroundWorker::flush() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void BackgroundWorker::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        // Jobs still waiting at shutdown run first: a reset message once promised is sent.
        if (jobs_.empty()) break;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        // The lock is released while the job runs so that post() need not wait for it; busy_ keeps
        // flush() waiting although the job has left the queue.
        lock.unlock();
        // An exception leaving a thread's function ends the process, so a failed job is logged and
        // the next one runs.
        try {
            job();
        } catch (const core::Error &e) {
            log().error(QStringLiteral("A job after an answer failed: %1: %2")
                            .arg(QLatin1String(e.kind()), escape_for_log(e.message())));
        } catch (const std::exception &e) {
            log().error(QStringLiteral("A job after an answer failed: ") + escape_for_log(QString::fromUtf8(e.what())));
        } catch (...) {
            log().error(QStringLiteral("A job after an answer failed with an unknown error"));
        }
        lock.lock();
        busy_ = false;
        if (jobs_.empty()) idle_.notify_all();
    }
    idle_.notify_all();
}

} // namespace eklo::server
