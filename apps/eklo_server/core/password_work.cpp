/*
 * Limits how many pieces of work run at once and shares the slots between client addresses and
 * their networks. run takes a free slot, waits in a bounded queue, or returns false without
 * running the work. A finished run passes its slot to the waiter that before() ranks first, which
 * favours those who had not asked lately. The counters, the queue and the two key tables are
 * shared, so unhold and grant_waiting must be called with mutex_ held.
 */
#include "apps/eklo_server/core/password_work.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <sched.h>

namespace eklo::server {

namespace {

// When each address and network last asked is kept for this many asks after it has nothing held,
// so a flood address that is refused and comes back is not taken for a newcomer.
constexpr quint64 REMEMBERED_ASKS = 1 << 16;

QString hex_prefix(const unsigned char *bytes, int count) {
    QString out;
    for (int i = 0; i < count; ++i) out += QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0'));
    return out;
}

QString v4_network(const unsigned char *bytes) {
    return QStringLiteral("v4:%1.%2.%3/24").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]);
}

} // namespace

int PasswordWork::usable_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return 1;
}

// Returns the widest network first, the order before() compares in. Text that is no IP address
// gives an empty list, and run then limits it by its address key alone.
QStringList PasswordWork::networks_of(const QString &address) {
    QString text = address;
    if (const qsizetype slash = text.indexOf(u'/'); slash >= 0) text.truncate(slash);
    const QByteArray latin = text.trimmed().toLatin1();
    unsigned char bytes[16] = {};
    if (inet_pton(AF_INET, latin.constData(), bytes) == 1) return {v4_network(bytes)};
    if (inet_pton(AF_INET6, latin.constData(), bytes) != 1) return {};
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    // An IPv4-mapped IPv6 address counts in the same /24 as its plain IPv4 form, so changing the
    // notation gains no extra share.
    if (std::memcmp(bytes, mapped, sizeof mapped) == 0) return {v4_network(bytes + 12)};
    return {QStringLiteral("v6:") + hex_prefix(bytes, 6) + QStringLiteral("/48"),
            QStringLiteral("v6:") + hex_prefix(bytes, 7) + QStringLiteral("/56")};
}

// Values of 0 or less pick defaults: with 8 usable processors, 8 in total, 2 per address and 4 per
// network. Neither share can exceed the total.
PasswordWork::PasswordWork(int total, int per_address, int per_network) {
    total_ = total > 0 ? total : std::max(2, usable_processors());
    per_address_ = std::min(total_, per_address > 0 ? per_address : std::max(1, total_ / 4));
    per_network_ = std::min(total_, per_network > 0 ? per_network : std::max(per_address_, total_ / 2));
}

int PasswordWork::waiting() {
    std::lock_guard lock(mutex_);
    return int(waiting_.size());
}

bool PasswordWork::before(const Waiter &a, const Waiter &b) const {
    // Widest network first, then narrower ones, then the address: the one that had asked longer
    // ago (or never) goes first; among equals, the one that came first. An IPv4 and an IPv6
    // request compare by their addresses' asks alone.
    const bool same_kind = a.keys.size() == b.keys.size();
    // Asks of {40, 40, 0} against {10, 10, 10} put the second first: its /48 asked longer ago,
    // although the address of the first is new.
    for (size_t i = same_kind ? 0 : a.asked.size() - 1, j = same_kind ? 0 : b.asked.size() - 1;
         i < a.asked.size() && j < b.asked.size(); ++i, ++j)
        if (a.asked[i] != b.asked[j]) return a.asked[i] < b.asked[j];
    return a.arrival < b.arrival;
}

void PasswordWork::unhold(const QStringList &keys) {
    for (const QString &key : keys) {
        const auto it = held_.find(key);
        // Keys that reach zero are erased, so presence in held_ means in use; the sweep in run
        // relies on this.
        if (it != held_.end() && --*it <= 0) held_.erase(it);
    }
}

void PasswordWork::grant_waiting() {
    while (running_ < total_ && !waiting_.empty()) {
        auto next = waiting_.begin();
        for (auto it = std::next(waiting_.begin()); it != waiting_.end(); ++it)
            if (before(**it, **next)) next = it;
        Waiter *chosen = *next;
        waiting_.erase(next);
        // The slot is counted for the waiter before it wakes, so no newcomer can take it in
        // between.
        ++running_;
        chosen->granted = true;
        // Notifying under the lock keeps the Waiter, which lives on the stack of run, from being
        // destroyed during the call.
        chosen->turn.notify_one();
    }
}

bool PasswordWork::run(const QString &address, const std::function<void()> &work) {
    QStringList keys = networks_of(address);
    const qsizetype networks = keys.size();
    keys << QStringLiteral("address:") + address;
    {
        std::unique_lock lock(mutex_);
        const quint64 arrival = ++arrivals_;
        std::vector<quint64> asked;
        asked.reserve(size_t(keys.size()));
        for (const QString &key : keys) {
            // asked keeps the earlier value, 0 for never, before the new one overwrites it.
            // Refused requests leave their mark too, so asking again does not look like a first
            // ask.
            quint64 &last = last_asked_[key];
            asked.push_back(last);
            last = arrival;
        }
        // An ask touches at most three keys, so the last 65536 asks account for about 196608 of
        // them, under the limit of 262144; older keys with nothing held go.
        if (last_asked_.size() > qsizetype(4 * REMEMBERED_ASKS)) {
            for (auto it = last_asked_.begin(); it != last_asked_.end();) {
                if (!held_.contains(it.key()) && it.value() + REMEMBERED_ASKS < arrival) it = last_asked_.erase(it);
                else ++it;
            }
        }
        for (qsizetype i = 0; i < keys.size(); ++i)
            if (held_.value(keys[i]) >= (i < networks ? per_network_ : per_address_)) return false;
        // Held while waiting too, so one address or network never has more than its share queued.
        for (const QString &key : keys) ++held_[key];
        if (running_ < total_ && waiting_.empty()) {
            ++running_;
        } else {
            Waiter waiter;
            waiter.keys = keys;
            waiter.asked = std::move(asked);
            waiter.arrival = arrival;
            // The queue holds at most total_ waiters. When it is full, the one that would be
            // served last makes way if the newcomer ranks before it; otherwise the newcomer is
            // refused.
            if (int(waiting_.size()) >= total_) {
                const auto last = std::max_element(waiting_.begin(), waiting_.end(),
                                                   [this](const Waiter *a, const Waiter *b) { return before(*a, *b); });
                if (!before(waiter, **last)) {
                    unhold(keys);
                    return false;
                }
                (*last)->refused = true;
                (*last)->turn.notify_one();
                waiting_.erase(last);
            }
            waiting_.push_back(&waiter);
            grant_waiting();
            waiter.turn.wait(lock, [&waiter] { return waiter.granted || waiter.refused; });
            if (waiter.refused) {
                // Whoever refused this waiter has already taken it off waiting_, so only its held
                // keys remain to give back.
                unhold(keys);
                return false;
            }
        }
    }
    const auto release = [&] {
        std::lock_guard lock(mutex_);
        --running_;
        unhold(keys);
        grant_waiting();
    };
    // The work runs without the lock, and an exception gives the slot back before it goes on to
    // the caller.
    try {
        work();
    } catch (...) {
        release();
        throw;
    }
    release();
    return true;
}

} // namespace eklo::server
