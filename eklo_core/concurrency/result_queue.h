#pragma once
// A thread-safe queue between workers and a window: workers push from any thread, the window
// drains it on a repeating timer (drain_on_timer; callers choose the interval, such as 100, 150
// or 250 ms).
#include <QObject>
#include <QTimer>

#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace eklo::core {

template <typename T>
class ResultQueue {
public:
    void push(T item) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
    }
    // Everything queued so far, oldest first; the queue is then empty.
    std::vector<T> drain() {
        std::lock_guard lock(mutex_);
        std::vector<T> taken(std::make_move_iterator(items_.begin()), std::make_move_iterator(items_.end()));
        items_.clear();
        return taken;
    }
    bool empty() const {
        std::lock_guard lock(mutex_);
        return items_.empty();
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

private:
    mutable std::mutex mutex_;
    std::deque<T> items_;
};

// Starts a repeating timer, a child of `owner`, that every `interval_ms` hands each queued item
// in order to `handle` on the owner's thread. The timer dies with its owner, so a destroyed window
// is never called; the queue lives on for workers that still push. Stop or delete the returned
// timer to stop draining.
template <typename T, typename Handler>
QTimer *drain_on_timer(QObject *owner, std::shared_ptr<ResultQueue<T>> queue, int interval_ms, Handler handle) {
    auto *timer = new QTimer(owner);
    timer->setInterval(interval_ms);
    QObject::connect(timer, &QTimer::timeout, owner, [queue = std::move(queue), handle = std::move(handle)]() mutable {
        for (T &item : queue->drain()) handle(std::move(item));
    });
    timer->start();
    return timer;
}

} // namespace eklo::core
