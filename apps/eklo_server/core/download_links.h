#pragma once
// Download tickets issued without a commit each: a new ticket is usable at once from memory and
// is written to the store later, together with every other ticket issued meanwhile, in one
// transaction. So links never queue behind the store's one writer, and a restart still knows
// every ticket written before it.
#include "apps/eklo_server/core/account_store.h"

#include <QHash>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>

namespace eklo::server {

class DownloadTickets {
public:
    // `schedule` runs a job after the answer (false when it cannot take one: the job then runs at
    // once).
    DownloadTickets(AccountStore &store, std::function<bool(std::function<void()>)> schedule);

    void add(const QString &ticket_hash, const DownloadTicket &ticket);
    // The ticket when it exists and has not expired at `now`.
    std::optional<DownloadTicket> find(const QString &ticket_hash, qint64 now);
    // Writes the tickets not yet in the store; those that fail stay for the next write.
    void write_pending();

private:
    AccountStore &store_;
    std::function<bool(std::function<void()>)> schedule_;
    std::mutex mutex_;
    QHash<QString, DownloadTicket> pending_;
    bool scheduled_ = false;
};

} // namespace eklo::server
