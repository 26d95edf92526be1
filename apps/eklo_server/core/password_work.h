#pragma once
// Password hashes run at most `total` at once, so requests that each cost a full hash (sign-ins,
// registrations, password set-ups) cannot take every processor. What one client may hold, running
// or waiting, is capped per address (`per_address`) and per wider network (`per_network`: the /24
// of an IPv4 address, the /56 and the /48 of an IPv6 one): a request over a cap is refused at once
// instead of waiting. Waiting requests are served in turn: the one whose network, then address,
// asked for a hash least recently before it (refused asks included) goes first, so an address
// that has not asked lately (an honest user among many flooding addresses) waits for one free
// slot, not behind the whole flood. At most `total` requests wait (each holds a server thread):
// when one more comes, the one whose turn is last is refused, the newcomer itself when its turn
// would be last.
#include <QHash>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <vector>

namespace eklo::server {

class PasswordWork {
public:
    // 0: the processors this process may run on (at least 2), a quarter of them (at least 1) per
    // address and half of them (at least the address's share) per network.
    explicit PasswordWork(int total = 0, int per_address = 0, int per_network = 0);

    // Runs `work` on this thread once it is its turn and a slot is free; false (and `work` not
    // run) when the address or one of its networks has its share running or waiting already, or
    // when it loses its place in a full waiting line.
    bool run(const QString &address, const std::function<void()> &work);

    int total() const { return total_; }
    int per_address() const { return per_address_; }
    int per_network() const { return per_network_; }
    // Requests waiting for their turn now.
    int waiting();

    // The wider networks an address (a limit key: an IPv4 address, or an IPv6 one's /64) is
    // counted in, widest first: "v4:a.b.c/24"; "v6:…/48", "v6:…/56". None for text that is not
    // an address.
    static QStringList networks_of(const QString &address);
    // The processors this process may run on (its affinity), at least 1.
    static int usable_processors();

private:
    struct Waiter {
        QStringList keys;           // networks widest first, then the address
        std::vector<quint64> asked; // when each key last asked before this request (0: never)
        quint64 arrival = 0;
        bool granted = false;
        bool refused = false;
        std::condition_variable turn;
    };
    bool before(const Waiter &a, const Waiter &b) const;
    void grant_waiting();
    void unhold(const QStringList &keys);

    int total_;
    int per_address_;
    int per_network_;
    std::mutex mutex_;
    int running_ = 0;
    quint64 arrivals_ = 0;
    QHash<QString, int> held_;           // running or waiting, by address and by network
    QHash<QString, quint64> last_asked_; // when each address and network last asked for a hash
    std::list<Waiter *> waiting_;
};

} // namespace eklo::server
