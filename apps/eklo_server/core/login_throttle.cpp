#include "apps/eklo_server/core/login_throttle.h"

#include <algorithm>

namespace eklo::server {

namespace {
// Bounds the tables under a flood of made-up names; stale entries go first.
constexpr qsizetype MAX_ENTRIES = 100000;
} // namespace

qint64 LoginThrottle::wait_of(const Table &table, const QString &key, qint64 now) const {
    const auto it = table.constFind(key);
    if (it == table.cend() || it->blocked_until <= now) return 0;
    return it->blocked_until - now;
}

QString LoginThrottle::pair_key(const QString &name_key, const QString &address) {
    // A name key never holds a control character (names with one are refused), so this parts them.
    return name_key + QChar(0) + address;
}

bool LoginThrottle::failed_lately(const Table &table, const QString &key, qint64 now) const {
    const auto it = table.constFind(key);
    return it != table.cend() && it->failures > 0 &&
           (now - it->window_start < limits_.window || it->blocked_until > now);
}

qint64 LoginThrottle::retry_after(const QString &name_key, const QString &address, qint64 now) {
    std::lock_guard lock(mutex_);
    qint64 wait = std::max(wait_of(pairs_, pair_key(name_key, address), now), wait_of(addresses_, address, now));
    if (failed_lately(addresses_, address, now)) wait = std::max(wait, wait_of(names_, name_key, now));
    return wait;
}

void LoginThrottle::fail(Table &table, const QString &key, int max_failures, qint64 now) {
    if (key.isEmpty() || max_failures <= 0) return;
    if (table.size() >= MAX_ENTRIES) prune(table, now);
    Entry &e = table[key];
    if (now - e.window_start >= limits_.window && e.blocked_until <= now) {
        e.window_start = now;
        e.failures = 0;
    }
    ++e.failures;
    if (e.failures >= max_failures) {
        qint64 wait = limits_.backoff;
        for (int extra = e.failures - max_failures; extra > 0 && wait < limits_.max_backoff; --extra) wait *= 2;
        e.blocked_until = now + std::min(wait, limits_.max_backoff);
        // The count lasts as long as the block, so the next failure after it waits longer.
        e.window_start = now;
    }
}

void LoginThrottle::prune(Table &table, qint64 now) {
    for (auto it = table.begin(); it != table.end();) {
        if (it->blocked_until <= now && now - it->window_start >= limits_.window) it = table.erase(it);
        else ++it;
    }
    if (table.size() >= MAX_ENTRIES) table.clear();
}

void LoginThrottle::record_failure(const QString &name_key, const QString &address, qint64 now) {
    std::lock_guard lock(mutex_);
    fail(pairs_, pair_key(name_key, address), limits_.max_failures_per_name, now);
    fail(addresses_, address, limits_.max_failures_per_address, now);
    fail(names_, name_key, limits_.max_failures_per_name_all_addresses, now);
}

void LoginThrottle::record_success(const QString &name_key, const QString &address) {
    std::lock_guard lock(mutex_);
    pairs_.remove(pair_key(name_key, address));
}

} // namespace eklo::server
