#pragma once
// Handing work to the window thread, and the bell.
#include <QObject>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace eklo::toolkit {

// From any thread: runs fn on context's thread (the window thread for a widget) when its event loop
// gets to it; dropped when context is destroyed first.
void post_to_ui(QObject *context, std::function<void()> fn);

// Results handed from workers to a window that drains them on a timer: push() from any thread,
// take_all() on the window thread.
template <typename T>
class UiQueue {
public:
    void push(T item) {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(std::move(item));
    }
    std::vector<T> take_all() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<T> out(std::make_move_iterator(items_.begin()), std::make_move_iterator(items_.end()));
        items_.clear();
        return out;
    }
    bool empty() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.empty();
    }

private:
    mutable std::mutex mutex_;
    std::deque<T> items_;
};

// Rings the bell (a refused key, a locked text). Tests replace the handler to count rings.
void bell();
// Returns the previous handler; an empty handler restores the system bell.
std::function<void()> set_bell_handler(std::function<void()> handler);

} // namespace eklo::toolkit
