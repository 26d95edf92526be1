/*
 * Counts failed sign-ins in three tables (name with address, address, name) and turns the counts
 * into waiting times. A caller asks retry_after before checking a password and reports the outcome
 * with record_failure or record_success. One mutex covers the three tables, so each call sees and
 * changes them together.
 */
#include "apps/eklo_server/core/login_throttle.h"

#include <algorithm>

namespace eklo::server {

LoginThrottle::LoginThrottle(LoginLimits limits, AccountStore *store, qint64 now)
    : limits_(limits), pairs_(QStringLiteral("login_name_address"), limits_.window, store, now),
      addresses_(QStringLiteral("login_address"), limits_.window, store, now),
      names_(QStringLiteral("login_name"), limits_.window, store, now) {}

qint64 LoginThrottle::wait_of(const CounterTable &table, const QString &key, qint64 now) const {
    const CounterTable::Entry *e = table.find(CounterTable::digest(key));
    if (!e || e->blocked_until <= now) return 0;
    return e->blocked_until - now;
}

QString LoginThrottle::pair_key(const QString &name_key, const QString &address) {
    // A name key never holds a control character (names with one are refused), so this parts them.
    return name_key + QChar(0) + address;
}

// A block can outlast the window if the limits say so; a pair still blocked then counts as recent.
bool LoginThrottle::failed_lately(const CounterTable &table, const QString &key, qint64 now) const {
    const CounterTable::Entry *e = table.find(CounterTable::digest(key));
    return e && e->count > 0 && (now - e->window_start < limits_.window || e->blocked_until > now);
}

qint64 LoginThrottle::retry_after(const QString &name_key, const QString &address, qint64 now) {
    std::lock_guard lock(mutex_);
    const QString pair = pair_key(name_key, address);
    qint64 wait = std::max(wait_of(pairs_, pair, now), wait_of(addresses_, address, now));
    if (failed_lately(pairs_, pair, now)) wait = std::max(wait, wait_of(names_, name_key, now));
    return wait;
}

void LoginThrottle::fail(CounterTable &table, const QString &key, int max_failures, qint64 now) {
    // A limit of 0 or less turns that count off, and an empty key is not counted.
    if (key.isEmpty() || max_failures <= 0) return;
    const QString digest = CounterTable::digest(key);
    CounterTable::Entry &e = table.current(digest, now);
    ++e.count;
    if (e.count >= max_failures) {
        qint64 wait = limits_.backoff;
        // With the default limits the 5th failure of a pair waits 60 seconds, the 6th 120 and the
        // 8th 480; the 9th doubles to 960 and is cut to 900. Stopping at max_backoff also keeps a
        // large count from overflowing wait.
        for (int extra = e.count - max_failures; extra > 0 && wait < limits_.max_backoff; --extra) wait *= 2;
        e.blocked_until = now + std::min(wait, limits_.max_backoff);
        // The count lasts as long as the block, so the next failure after it waits longer.
        e.window_start = now;
    }
    table.save(digest, e);
}

void LoginThrottle::record_failure(const QString &name_key, const QString &address, qint64 now) {
    std::lock_guard lock(mutex_);
    fail(pairs_, pair_key(name_key, address), limits_.max_failures_per_name, now);
    fail(addresses_, address, limits_.max_failures_per_address, now);
    fail(names_, name_key, limits_.max_failures_per_name_all_addresses, now);
}

void LoginThrottle::record_success(const QString &name_key, const QString &address) {
    std::lock_guard lock(mutex_);
    // With the pair forgotten, failed_lately is false for it, so a wait on the name no longer
    // applies to this address either.
    pairs_.forget(CounterTable::digest(pair_key(name_key, address)));
}

} // namespace eklo::server
