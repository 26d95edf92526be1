#pragma once
// Download links that carry what they grant: the account, the book and the expiry, signed with the
// server's link key (HMAC-SHA256). A link works from the moment it is handed out and after any
// restart (a crash included) with the same key, and issuing one writes nothing. Tickets stored by
// earlier versions are still found in the account store until they expire.
#include "apps/eklo_server/core/account_store.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace eklo::server {

class DownloadLinks {
public:
    // `key`: the server's link key; empty: a random one for this process (links then end with it).
    DownloadLinks(AccountStore &store, QByteArray key);

    // The ticket of a new link (86 characters of base64url: what it grants, a random part and the
    // signature).
    QString issue(const DownloadTicket &ticket) const;
    // What the ticket grants when it is genuine and has not expired at `now`.
    std::optional<DownloadTicket> find(const QString &ticket, qint64 now) const;

private:
    QByteArray signature(const QByteArray &payload) const;

    AccountStore &store_;
    QByteArray key_;
};

// The link key kept in `path`, made (random, owner-only) when the file does not exist, so every
// start of the server reads the same one. RuntimeError when the file holds too short a key or
// cannot be read or made.
QByteArray load_or_create_link_key(const QString &path);

} // namespace eklo::server
