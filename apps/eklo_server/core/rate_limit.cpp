/*
 * Looks up a key's entry in the counter table under one mutex, compares or raises its count, and
 * saves it when it changed.
 */
#include "apps/eklo_server/core/rate_limit.h"

#include <algorithm>

namespace eklo::server {

RateLimit::RateLimit(int limit, qint64 window, AccountStore *store, QString scope, qint64 now)
    : limit_(limit), window_(window), table_(std::move(scope), window, store, now) {}

bool RateLimit::allow(const QString &key, qint64 now) {
    std::lock_guard lock(mutex_);
    const QString digest = CounterTable::digest(key);
    CounterTable::Entry &e = table_.current(digest, now);
    // With a limit of 3, the fourth call in a window finds count 3 and is refused.
    if (e.count >= limit_) return false;
    ++e.count;
    table_.save(digest, e);
    return true;
}

bool RateLimit::available(const QString &key, qint64 now) {
    std::lock_guard lock(mutex_);
    return table_.current(CounterTable::digest(key), now).count < limit_;
}

qint64 RateLimit::wait(const QString &key, qint64 now) {
    std::lock_guard lock(mutex_);
    const CounterTable::Entry &e = table_.current(CounterTable::digest(key), now);
    // A window of 3600 begun at 1000 leaves 600 at 4000; the floor of 1 keeps 0 for keys within
    // their limit.
    return e.count < limit_ ? 0 : std::max<qint64>(1, e.window_start + window_ - now);
}

void RateLimit::count(const QString &key, qint64 now) {
    std::lock_guard lock(mutex_);
    const QString digest = CounterTable::digest(key);
    CounterTable::Entry &e = table_.current(digest, now);
    ++e.count;
    table_.save(digest, e);
}

} // namespace eklo::server
