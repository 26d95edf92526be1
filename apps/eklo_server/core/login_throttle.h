#pragma once
// Failed sign-ins counted per account name and per client address: after `max_failures` within
// `window` seconds, that name or address waits `backoff` seconds (doubling with each further
// failure, up to `max_backoff`) before the server checks a password for it again.
#include <QHash>
#include <QString>
#include <mutex>

namespace eklo::server {

struct LoginLimits {
    int max_failures_per_name = 5;
    int max_failures_per_address = 20;
    qint64 window = 15 * 60;
    qint64 backoff = 60;
    qint64 max_backoff = 15 * 60;
};

class LoginThrottle {
public:
    explicit LoginThrottle(LoginLimits limits = {}) : limits_(limits) {}

    // Seconds the caller must wait before this name or address may try again; 0: it may try now.
    qint64 retry_after(const QString &name_key, const QString &address, qint64 now);
    void record_failure(const QString &name_key, const QString &address, qint64 now);
    // A successful sign-in forgets the name's failures (the address keeps its own).
    void record_success(const QString &name_key);

    const LoginLimits &limits() const { return limits_; }

private:
    struct Entry {
        qint64 window_start = 0;
        int failures = 0;
        qint64 blocked_until = 0;
    };
    using Table = QHash<QString, Entry>;
    qint64 wait_of(const Table &table, const QString &key, qint64 now) const;
    void fail(Table &table, const QString &key, int max_failures, qint64 now);
    void prune(Table &table, qint64 now);

    LoginLimits limits_;
    std::mutex mutex_;
    Table names_;
    Table addresses_;
};

} // namespace eklo::server
