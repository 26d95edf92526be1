#pragma once
// Events counted per key in fixed windows: at most `limit` per `window` seconds for each key.
// The table stays bounded under a flood of keys (stale entries go first).
#include <QHash>
#include <QString>
#include <mutex>

namespace eklo::server {

class RateLimit {
public:
    RateLimit(int limit, qint64 window) : limit_(limit), window_(window) {}

    // Counts one event for the key; false when the key is over its limit in this window (the
    // event is refused and not counted).
    bool allow(const QString &key, qint64 now);

private:
    struct Entry {
        qint64 window_start = 0;
        int count = 0;
    };
    int limit_;
    qint64 window_;
    std::mutex mutex_;
    QHash<QString, Entry> entries_;
};

} // namespace eklo::server
