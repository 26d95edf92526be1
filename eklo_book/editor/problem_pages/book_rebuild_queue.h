#pragma once
// The requests for rebuilding a generated problem book's PDF, served by as few runs as possible:
// one run at a time; requests during a run share the next one; a superseded run starts again at
// once with its callbacks first. The pending flag is read by the running thread's store test.
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace eklo::book::problem_pages {

struct RebuiltPdf {
    QString path;
    int page_count = 0;
};

// (result, nothing) after success, (nothing, error) after a failure.
using RebuildCallback = std::function<void(const std::optional<RebuiltPdf> &, std::exception_ptr)>;

class BookRebuildQueue {
public:
    enum class Outcome { Stored, Superseded, Failed };

    // Queues the callback (when callable). True when a run is to start now: the caller starts it
    // and later calls complete(); false when the request waits behind the running one.
    bool request(RebuildCallback callback = {});
    bool running() const { return running_; }
    bool pending() const { return pending_.load(); }
    // The store test of the running thread: store only while no further request waits.
    std::function<bool()> store_test() const;
    // The end of the run: superseded runs give their callbacks back at the front of the queue
    // and return true (start again); otherwise the run's callbacks are called once each (a
    // failing one is reported to `on_callback_error` and the others still run), and the result
    // says whether a pending request starts the next run.
    bool complete(Outcome outcome, const std::optional<RebuiltPdf> &result, std::exception_ptr error,
                  const std::function<void(const std::exception &)> &on_callback_error = {});

private:
    bool running_ = false;
    std::shared_ptr<std::atomic<bool>> pending_flag_ = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> &pending_ = *pending_flag_;
    std::vector<RebuildCallback> queued_;
    std::vector<RebuildCallback> run_callbacks_;
};

} // namespace eklo::book::problem_pages
