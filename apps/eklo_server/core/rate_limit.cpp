#include "apps/eklo_server/core/rate_limit.h"

#include "apps/eklo_server/core/account_store.h"
#include "apps/eklo_server/core/crypto_util.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

namespace eklo::server {

namespace {
constexpr qsizetype MAX_ENTRIES = 100000;

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.server.auth"));
    return logger;
}
} // namespace

RateLimit::RateLimit(int limit, qint64 window, AccountStore *store, QString scope, qint64 now)
    : limit_(limit), window_(window), store_(store), scope_(std::move(scope)) {
    if (!store_) return;
    try {
        for (const auto &[digest, c] : store_->limit_counters(scope_, now))
            entries_.insert(digest, Entry{c.window_start, c.count});
    } catch (const core::Error &e) {
        log().error(QStringLiteral("Cannot read the counts of %1: %2").arg(scope_, e.message()));
    }
}

RateLimit::Entry &RateLimit::current(const QString &digest, qint64 now) {
    if (entries_.size() >= MAX_ENTRIES) {
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (now - it->window_start >= window_) it = entries_.erase(it);
            else ++it;
        }
        if (entries_.size() >= MAX_ENTRIES) entries_.clear();
    }
    Entry &e = entries_[digest];
    if (now - e.window_start >= window_) {
        e.window_start = now;
        e.count = 0;
    }
    return e;
}

void RateLimit::save(const QString &digest, const Entry &e) {
    if (!store_) return;
    // A count the store cannot keep still holds until a restart.
    try {
        store_->put_limit_counter(scope_, digest, LimitCounter{e.window_start, e.count, 0, e.window_start + window_});
    } catch (const core::Error &err) {
        log().error(QStringLiteral("Cannot keep a count of %1: %2").arg(scope_, err.message()));
    }
}

bool RateLimit::allow(const QString &key, qint64 now) {
    std::lock_guard lock(mutex_);
    const QString digest = token_digest(key);
    Entry &e = current(digest, now);
    if (e.count >= limit_) return false;
    ++e.count;
    save(digest, e);
    return true;
}

bool RateLimit::available(const QString &key, qint64 now) {
    std::lock_guard lock(mutex_);
    return current(token_digest(key), now).count < limit_;
}

void RateLimit::count(const QString &key, qint64 now) {
    std::lock_guard lock(mutex_);
    const QString digest = token_digest(key);
    Entry &e = current(digest, now);
    ++e.count;
    save(digest, e);
}

} // namespace eklo::server
