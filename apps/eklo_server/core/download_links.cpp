#include "apps/eklo_server/core/download_tickets.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

namespace eklo::server {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.server.store"));
    return logger;
}

} // namespace

DownloadTickets::DownloadTickets(AccountStore &store, std::function<bool(std::function<void()>)> schedule)
    : store_(store), schedule_(std::move(schedule)) {}

void DownloadTickets::add(const QString &ticket_hash, const DownloadTicket &ticket) {
    {
        std::lock_guard lock(mutex_);
        pending_.insert(ticket_hash, ticket);
        if (scheduled_) return;
        scheduled_ = true;
    }
    if (!schedule_ || !schedule_([this] { write_pending(); })) write_pending();
}

std::optional<DownloadTicket> DownloadTickets::find(const QString &ticket_hash, qint64 now) {
    {
        std::lock_guard lock(mutex_);
        const auto it = pending_.constFind(ticket_hash);
        if (it != pending_.cend()) {
            if (it->expires_at <= now) return std::nullopt;
            return *it;
        }
    }
    // Written already (or never issued): a ticket leaves the pending ones only once committed.
    return store_.find_download_ticket(ticket_hash, now);
}

void DownloadTickets::write_pending() {
    QHash<QString, DownloadTicket> batch;
    {
        std::lock_guard lock(mutex_);
        scheduled_ = false;
        batch = pending_;
    }
    if (batch.isEmpty()) return;
    try {
        store_.transaction([&] {
            for (auto it = batch.cbegin(); it != batch.cend(); ++it) store_.add_download_ticket(it.key(), it.value());
        });
    } catch (const core::Error &e) {
        // Still usable from memory; the next ticket's write tries them again.
        log().error(QStringLiteral("Cannot write %1 download ticket(s): %2").arg(batch.size()).arg(e.message()));
        return;
    }
    std::lock_guard lock(mutex_);
    for (auto it = batch.cbegin(); it != batch.cend(); ++it) pending_.remove(it.key());
}

} // namespace eklo::server
