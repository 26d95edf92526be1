#include "apps/eklo_server/core/password_work.h"

#include <algorithm>
#include <thread>

namespace eklo::server {

PasswordWork::PasswordWork(int total, int per_address) {
    const int processors = std::max(2, int(std::thread::hardware_concurrency()));
    total_ = total > 0 ? total : processors;
    per_address_ = std::min(total_, per_address > 0 ? per_address : std::max(1, total_ / 4));
}

bool PasswordWork::run(const QString &address, const std::function<void()> &work) {
    {
        std::unique_lock lock(mutex_);
        int &own = by_address_[address];
        if (own >= per_address_) return false;
        ++own; // held while waiting too, so one address never has more than its share queued
        freed_.wait(lock, [this] { return running_ < total_; });
        ++running_;
    }
    const auto release = [&] {
        std::lock_guard lock(mutex_);
        --running_;
        const auto it = by_address_.find(address);
        if (it != by_address_.end() && --*it <= 0) by_address_.erase(it);
        freed_.notify_one();
    };
    try {
        work();
    } catch (...) {
        release();
        throw;
    }
    release();
    return true;
}

} // namespace eklo::server
