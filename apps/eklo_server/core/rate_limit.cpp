#include "apps/eklo_server/core/rate_limit.h"

namespace eklo::server {

namespace {
constexpr qsizetype MAX_ENTRIES = 100000;
} // namespace

bool RateLimit::allow(const QString &key, qint64 now) {
    std::lock_guard lock(mutex_);
    if (entries_.size() >= MAX_ENTRIES) {
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (now - it->window_start >= window_) it = entries_.erase(it);
            else ++it;
        }
        if (entries_.size() >= MAX_ENTRIES) entries_.clear();
    }
    Entry &e = entries_[key];
    if (now - e.window_start >= window_) {
        e.window_start = now;
        e.count = 0;
    }
    if (e.count >= limit_) return false;
    ++e.count;
    return true;
}

} // namespace eklo::server
