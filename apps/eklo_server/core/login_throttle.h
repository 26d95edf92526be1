#pragma once
// Failed sign-ins counted per account name from one client address, per client address and per
// name from every address. After `max_failures_per_name` failures of one name from one address
// within `window` seconds, that name waits `backoff` seconds (doubling with each further failure,
// up to `max_backoff`) before the server checks a password for it from that address again; an
// address with `max_failures_per_address` failures waits for every name. A stranger's guesses
// therefore never lock the owner out from elsewhere. Guessing spread over many addresses is
// caught by the count per name, with its much higher `max_failures_per_name_all_addresses`: it
// holds the name back only for addresses that failed for that name lately themselves, so the
// owner, signing in from an address that made no recent failure for the name (whatever others
// behind it tried for other names), still gets through.
//
// With a store the counts are written to it as they change and read back when the throttle is
// made, so a restart forgets no back-off.
#include "apps/eklo_server/core/counter_table.h"

#include <QString>
#include <mutex>

namespace eklo::server {

class AccountStore;

struct LoginLimits {
    int max_failures_per_name = 5;
    int max_failures_per_address = 20;
    qint64 window = 15 * 60;
    qint64 backoff = 60;
    qint64 max_backoff = 15 * 60;
    int max_failures_per_name_all_addresses = 50;
};

class LoginThrottle {
public:
    explicit LoginThrottle(LoginLimits limits = {}, AccountStore *store = nullptr, qint64 now = 0);

    // Seconds the caller must wait before this name may be tried from this address again; 0: now.
    qint64 retry_after(const QString &name_key, const QString &address, qint64 now);
    void record_failure(const QString &name_key, const QString &address, qint64 now);
    // A successful sign-in forgets the failures of the name from that address (the address and
    // the name's count over every address keep theirs).
    void record_success(const QString &name_key, const QString &address);

    const LoginLimits &limits() const { return limits_; }

private:
    static QString pair_key(const QString &name_key, const QString &address);
    qint64 wait_of(const CounterTable &table, const QString &key, qint64 now) const;
    bool failed_lately(const CounterTable &table, const QString &key, qint64 now) const;
    void fail(CounterTable &table, const QString &key, int max_failures, qint64 now);

    LoginLimits limits_;
    std::mutex mutex_;
    CounterTable pairs_;
    CounterTable addresses_;
    CounterTable names_;
};

} // namespace eklo::server
