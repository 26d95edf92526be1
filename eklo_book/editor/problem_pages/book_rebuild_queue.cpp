/*
 * Keeps waiting callbacks apart from those the current run will answer. A request while idle moves
 * all waiting ones into the new run; one during a run only sets the pending flag. After each true
 * result the caller must run the rebuild and report to complete(), or every later request keeps
 * waiting.
 */
#include "eklo_book/editor/problem_pages/book_rebuild_queue.h"

#include <memory>

namespace eklo::book::problem_pages {

bool BookRebuildQueue::request(RebuildCallback callback) {
    if (callback) queued_.push_back(std::move(callback));
    if (running_) {
        pending_.store(true);
        return false;
    }
    run_callbacks_ = std::move(queued_);
    queued_.clear();
    running_ = true;
    pending_.store(false);
    return true;
}

std::function<bool()> BookRebuildQueue::store_test() const {
    std::shared_ptr<std::atomic<bool>> flag = pending_flag_;
    // The test holds its own share of the flag, so it stays valid even if the queue is destroyed
    // first.
    return [flag] { return !flag->load(); };
}

bool BookRebuildQueue::complete(Outcome outcome, const std::optional<RebuiltPdf> &result, std::exception_ptr error,
                                const std::function<void(const std::exception &)> &on_callback_error) {
    running_ = false;
    if (outcome == Outcome::Superseded) {
        std::vector<RebuildCallback> again = std::move(run_callbacks_);
        run_callbacks_.clear();
        // With A in the superseded run and B waiting, the next run answers A, then B.
        again.insert(again.end(), std::make_move_iterator(queued_.begin()), std::make_move_iterator(queued_.end()));
        queued_ = std::move(again);
        pending_.store(false);
        return request();
    }
    std::vector<RebuildCallback> callbacks = std::move(run_callbacks_);
    run_callbacks_.clear();
    for (const RebuildCallback &callback : callbacks) {
        try {
            callback(outcome == Outcome::Stored ? result : std::nullopt, outcome == Outcome::Stored ? nullptr : error);
        } catch (const std::exception &e) {
            if (on_callback_error) on_callback_error(e);
        }
    }
    if (!pending_.load()) return false;
    pending_.store(false);
    return request();
}

} // namespace eklo::book::problem_pages
