#include "apps/eklo_server/core/login_throttle.h"

#include "apps/eklo_server/core/account_store.h"
#include "apps/eklo_server/core/crypto_util.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <algorithm>

namespace eklo::server {

namespace {
// Bounds the tables under a flood of made-up names; stale entries go first.
constexpr qsizetype MAX_ENTRIES = 100000;

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.server.auth"));
    return logger;
}
} // namespace

LoginThrottle::LoginThrottle(LoginLimits limits, AccountStore *store, qint64 now) : limits_(limits), store_(store) {
    for (Table *table : {&pairs_, &addresses_, &names_}) load(*table, now);
}

void LoginThrottle::load(Table &table, qint64 now) {
    if (!store_) return;
    try {
        for (const auto &[digest, c] : store_->limit_counters(table.scope, now))
            table.entries.insert(digest, Entry{c.window_start, c.count, c.blocked_until});
    } catch (const core::Error &e) {
        log().error(QStringLiteral("Cannot read the sign-in failure counts: ") + e.message());
    }
}

void LoginThrottle::save(const Table &table, const QString &digest, const Entry &e) {
    if (!store_) return;
    // A count the store cannot keep still holds until a restart.
    try {
        store_->put_limit_counter(table.scope, digest,
                                  LimitCounter{e.window_start, e.failures, e.blocked_until,
                                               std::max(e.window_start + limits_.window, e.blocked_until)});
    } catch (const core::Error &err) {
        log().error(QStringLiteral("Cannot keep a sign-in failure count: ") + err.message());
    }
}

void LoginThrottle::forget(Table &table, const QString &key) {
    const QString digest = token_digest(key);
    if (!table.entries.remove(digest) || !store_) return;
    try {
        store_->delete_limit_counter(table.scope, digest);
    } catch (const core::Error &err) {
        log().error(QStringLiteral("Cannot drop a sign-in failure count: ") + err.message());
    }
}

qint64 LoginThrottle::wait_of(const Table &table, const QString &key, qint64 now) const {
    const auto it = table.entries.constFind(token_digest(key));
    if (it == table.entries.cend() || it->blocked_until <= now) return 0;
    return it->blocked_until - now;
}

QString LoginThrottle::pair_key(const QString &name_key, const QString &address) {
    // A name key never holds a control character (names with one are refused), so this parts them.
    return name_key + QChar(0) + address;
}

bool LoginThrottle::failed_lately(const Table &table, const QString &key, qint64 now) const {
    const auto it = table.entries.constFind(token_digest(key));
    return it != table.entries.cend() && it->failures > 0 &&
           (now - it->window_start < limits_.window || it->blocked_until > now);
}

qint64 LoginThrottle::retry_after(const QString &name_key, const QString &address, qint64 now) {
    std::lock_guard lock(mutex_);
    const QString pair = pair_key(name_key, address);
    qint64 wait = std::max(wait_of(pairs_, pair, now), wait_of(addresses_, address, now));
    if (failed_lately(pairs_, pair, now)) wait = std::max(wait, wait_of(names_, name_key, now));
    return wait;
}

void LoginThrottle::fail(Table &table, const QString &key, int max_failures, qint64 now) {
    if (key.isEmpty() || max_failures <= 0) return;
    if (table.entries.size() >= MAX_ENTRIES) prune(table, now);
    const QString digest = token_digest(key);
    Entry &e = table.entries[digest];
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
    save(table, digest, e);
}

void LoginThrottle::prune(Table &table, qint64 now) {
    for (auto it = table.entries.begin(); it != table.entries.end();) {
        if (it->blocked_until <= now && now - it->window_start >= limits_.window) it = table.entries.erase(it);
        else ++it;
    }
    if (table.entries.size() >= MAX_ENTRIES) table.entries.clear();
}

void LoginThrottle::record_failure(const QString &name_key, const QString &address, qint64 now) {
    std::lock_guard lock(mutex_);
    fail(pairs_, pair_key(name_key, address), limits_.max_failures_per_name, now);
    fail(addresses_, address, limits_.max_failures_per_address, now);
    fail(names_, name_key, limits_.max_failures_per_name_all_addresses, now);
}

void LoginThrottle::record_success(const QString &name_key, const QString &address) {
    std::lock_guard lock(mutex_);
    forget(pairs_, pair_key(name_key, address));
}

} // namespace eklo::server
