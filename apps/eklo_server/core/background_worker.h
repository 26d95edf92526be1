#pragma once
// One thread that runs jobs after their request was answered, in the order given, so work that
// only some requests need (a reset message for a real account) does not show in the answer's time.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace eklo::server {

class BackgroundWorker {
public:
    explicit BackgroundWorker(size_t max_pending = 1000) : max_pending_(max_pending) {}
    ~BackgroundWorker();
    BackgroundWorker(const BackgroundWorker &) = delete;
    BackgroundWorker &operator=(const BackgroundWorker &) = delete;

    // False when `max_pending` jobs are waiting already (the job is dropped).
    bool post(std::function<void()> job);
    // Waits until every job posted so far has run.
    void flush();

private:
    void run();

    size_t max_pending_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace eklo::server
