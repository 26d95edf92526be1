#pragma once
// Events counted per key in fixed windows: at most `limit` per `window` seconds for each key.
// The table stays bounded under a flood of keys (stale entries go first). With a store the counts
// are written to it under `scope` as they change and read back when the limit is made, so a
// restart forgets none; keys are kept there only as digests.
#include "apps/eklo_server/core/counter_table.h"

#include <QString>
#include <mutex>

namespace eklo::server {

class AccountStore;

class RateLimit {
public:
    RateLimit(int limit, qint64 window, AccountStore *store = nullptr, QString scope = {}, qint64 now = 0);

    // Counts one event for the key; false when the key is over its limit in this window (the
    // event is refused and not counted).
    bool allow(const QString &key, qint64 now);
    // Whether one more event for the key is within its limit now, without counting it; count()
    // counts it once it has happened (a message only once it is sent).
    bool available(const QString &key, qint64 now);
    void count(const QString &key, qint64 now);
    // Seconds until one more event for the key is within its limit; 0: now.
    qint64 wait(const QString &key, qint64 now);

private:
    int limit_;
    qint64 window_;
    std::mutex mutex_;
    CounterTable table_;
};

} // namespace eklo::server
