#pragma once
// Password hashes run at most `total` at once, and at most `per_address` at once for one client
// address, so requests that each cost a full hash (sign-ins, registrations, password set-ups)
// cannot take every processor from one address: its further requests are refused at once instead
// of waiting, and requests from other addresses wait only for a free slot.
#include <QHash>
#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace eklo::server {

class PasswordWork {
public:
    // 0: the processors (at least 2) and a quarter of them (at least 1).
    explicit PasswordWork(int total = 0, int per_address = 0);

    // Runs `work` on this thread once a slot is free; false (and `work` not run) when the address
    // has its share running already.
    bool run(const QString &address, const std::function<void()> &work);

    int total() const { return total_; }
    int per_address() const { return per_address_; }

private:
    int total_;
    int per_address_;
    std::mutex mutex_;
    std::condition_variable freed_;
    int running_ = 0;
    QHash<QString, int> by_address_;
};

} // namespace eklo::server
