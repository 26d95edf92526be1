#pragma once
// Settings of the API service that are not the stores themselves.
#include "apps/eklo_server/core/login_throttle.h"

#include <QString>
#include <functional>

namespace eklo::server {

// A password reset token on its way to the account holder; how it travels is the delivery's choice.
struct PasswordResetMessage {
    QString username;
    QString email;
    QString token;
    qint64 expires_at = 0;
};

struct ServerConfig {
    // Scheme, host and port that package links start with (no trailing slash), e.g.
    // "https://127.0.0.1:8443"; the HTTP server fills it in from its own address when empty.
    QString public_url;
    qint64 token_lifetime = 30LL * 24 * 3600;
    qint64 setup_token_lifetime = 7LL * 24 * 3600;
    qint64 reset_token_lifetime = 3600;
    qint64 ticket_lifetime = 15 * 60;
    // Signs download links, so they need no stored row; empty: a random key for this process.
    QByteArray link_key;
    int pbkdf2_iterations = 600000;
    bool registration_enabled = true;
    // Failed sign-ins allowed per name and per client address before a back-off (429).
    LoginLimits login_limits;
    // Reset messages sent for one account to the requests of one client address, and reset
    // requests taken per client address, each hour; requests over either are answered alike and
    // make no message. Each address has its own allowance for an account, so strangers' requests
    // never use up the owner's, and a message counts only once it is delivered.
    int reset_messages_per_account = 3;
    int reset_requests_per_address = 20;
    // Registrations taken from one client address an hour, and set-up or reset tries with a token
    // that does not work taken from one address in 15 minutes; more get 429.
    int registrations_per_address = 10;
    int token_failures_per_address = 10;
    // Password hashes run at once, all addresses together and for one address (0: the processors,
    // at least 2, and a quarter of them, at least 1); a request over its address's share gets 429.
    int hash_threads = 0;
    int hashes_per_address = 0;
    // Seconds since the epoch; the current time when not set (tests move it).
    std::function<qint64()> clock;
    // Where reset tokens go; none: nowhere.
    std::function<void(const PasswordResetMessage &)> reset_delivery;
};

} // namespace eklo::server
