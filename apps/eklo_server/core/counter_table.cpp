/*
 * Keeps event counts in a hash in memory and copies them to an account store when there is one. A
 * caller takes an entry from current(), changes it through the reference and passes it to save();
 * nothing is written to the store without that last call. Store errors are logged, not thrown, so
 * counting goes on in memory.
 */
#include "apps/eklo_server/core/counter_table.h"

#include "apps/eklo_server/core/account_store.h"
#include "apps/eklo_server/core/crypto_util.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <algorithm>

namespace eklo::server {

namespace {
constexpr qsizetype MAX_ENTRIES = 100000;

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.server.auth"));
    return logger;
}
} // namespace

CounterTable::CounterTable(QString scope, qint64 window, AccountStore *store, qint64 now)
    : scope_(std::move(scope)), window_(window), store_(store) {
    if (!store_) return;
    try {
        for (const auto &[digest, c] : store_->limit_counters(scope_, now))
            entries_.insert(digest, Entry{c.window_start, c.count, c.blocked_until});
    } catch (const core::Error &e) {
        log().error(QStringLiteral("Cannot read the counts of %1: %2").arg(scope_, e.message()));
    }
}

QString CounterTable::digest(const QString &key) { return token_digest(key); }

const CounterTable::Entry *CounterTable::find(const QString &digest) const {
    const auto it = entries_.constFind(digest);
    return it == entries_.cend() ? nullptr : &*it;
}

// Pruning must precede the lookup, as it may erase entries and so invalidate the reference. The
// reference holds only until the table next changes.
CounterTable::Entry &CounterTable::current(const QString &digest, qint64 now) {
    if (entries_.size() >= MAX_ENTRIES && !entries_.contains(digest)) prune(now);
    Entry &e = entries_[digest];
    // With a window of 60 started at 100, time 159 still counts and 160 starts afresh; a block
    // until 200 delays that to 200.
    if (now - e.window_start >= window_ && e.blocked_until <= now) {
        e.window_start = now;
        e.count = 0;
    }
    return e;
}

void CounterTable::prune(qint64 now) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->blocked_until <= now && now - it->window_start >= window_) it = entries_.erase(it);
        else ++it;
    }
    // If live entries alone fill the table, all are dropped from memory; their stored rows stay.
    if (entries_.size() >= MAX_ENTRIES) entries_.clear();
}

void CounterTable::save(const QString &digest, const Entry &e) {
    if (!store_) return;
    try {
        // The last field is the row's expiry: start 100, window 60 and block until 200 give 200.
        store_->put_limit_counter(scope_, digest,
                                  LimitCounter{e.window_start, e.count, e.blocked_until,
                                               std::max(e.window_start + window_, e.blocked_until)});
    } catch (const core::Error &err) {
        log().error(QStringLiteral("Cannot keep a count of %1: %2").arg(scope_, err.message()));
    }
}

void CounterTable::forget(const QString &digest) {
    if (!entries_.remove(digest) || !store_) return;
    try {
        store_->delete_limit_counter(scope_, digest);
    } catch (const core::Error &err) {
        log().error(QStringLiteral("Cannot drop a count of %1: %2").arg(scope_, err.message()));
    }
}

} // namespace eklo::server
