#include "apps/eklo_server/core/rate_limit.h"

namespace eklo::server {

RateLimit::RateLimit(int limit, qint64 window, AccountStore *store, QString scope, qint64 now)
    : limit_(limit), table_(std::move(scope), window, store, now) {}

bool RateLimit::allow(const QString &key, qint64 now) {
    std::lock_guard lock(mutex_);
    const QString digest = CounterTable::digest(key);
    CounterTable::Entry &e = table_.current(digest, now);
    if (e.count >= limit_) return false;
    ++e.count;
    table_.save(digest, e);
    return true;
}

bool RateLimit::available(const QString &key, qint64 now) {
    std::lock_guard lock(mutex_);
    return table_.current(CounterTable::digest(key), now).count < limit_;
}

void RateLimit::count(const QString &key, qint64 now) {
    std::lock_guard lock(mutex_);
    const QString digest = CounterTable::digest(key);
    CounterTable::Entry &e = table_.current(digest, now);
    ++e.count;
    table_.save(digest, e);
}

} // namespace eklo::server
