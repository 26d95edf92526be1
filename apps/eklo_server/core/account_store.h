#pragma once
// What the server keeps about accounts: users and their rights, sign-in tokens, one-time password
// tokens, subscriptions and loans, download tickets and problem progress. Times are seconds since
// the epoch (UTC); secrets arrive here only as digests.
//
// SqliteAccountStore is the default; a PostgreSQL store for a database profile implements the same
// interface (not written yet).
#include "apps/eklo_server/core/json_request.h"

#include <QString>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace eklo::server {

struct UserRecord {
    qint64 user_id = 0;
    QString username;
    QString email;         // empty: none
    QString password_hash; // empty: never set (a set-up token is pending)
    bool all_books = false;
    bool reader = true;
    bool study = false;
    bool games_db = false;
    bool problems = false;
    bool study_web = false;
    bool disabled = false;
    qint64 created_at = 0;
};

struct SessionRecord {
    qint64 user_id = 0;
    qint64 expires_at = 0;
};

struct Subscription {
    QString plan = QStringLiteral("basic");
    qint64 expires_at = 0;
    int max_loans = 3;
    int loan_days = 14;
    int max_renewals = 2;
};

struct Loan {
    qint64 loan_id = 0;
    qint64 user_id = 0;
    qint64 book_id = 0;
    qint64 borrowed_at = 0;
    qint64 due_at = 0;
    int renewals = 0;
};

struct DownloadTicket {
    qint64 user_id = 0;
    qint64 book_id = 0;
    qint64 expires_at = 0;
};

enum class OneTimePurpose { Setup, Reset };

// The count of one limit's events for one key in a fixed window (failed sign-ins, reset messages),
// and the time until which the key is held back; kept so a restart does not forget them.
struct LimitCounter {
    qint64 window_start = 0;
    int count = 0;
    qint64 blocked_until = 0;
    qint64 expires_at = 0; // after it the counter means nothing and may be dropped
};

class AccountStore {
public:
    virtual ~AccountStore() = default;

    // Runs work as one transaction: every change in it is kept, or none when it throws.
    virtual void transaction(const std::function<void()> &work) = 0;

    // IntegrityError when the name (compared case-insensitively) is taken.
    virtual qint64 create_user(const QString &username, const QString &email, const QString &password_hash,
                               qint64 now) = 0;
    virtual std::optional<UserRecord> find_user(qint64 user_id) = 0;
    virtual std::optional<UserRecord> find_user_by_name(const QString &username) = 0;
    virtual std::optional<UserRecord> find_user_by_email(const QString &email) = 0;
    virtual void set_password_hash(qint64 user_id, const QString &password_hash) = 0;
    // Writes the rights and flags of the record (all_books, products, disabled).
    virtual void update_rights(const UserRecord &user) = 0;

    virtual void add_session(const QString &token_hash, qint64 user_id, const QString &device_name, qint64 now,
                             qint64 expires_at) = 0;
    // The session of an unrevoked token that has not expired at `now`.
    virtual std::optional<SessionRecord> find_session(const QString &token_hash, qint64 now) = 0;
    virtual bool revoke_session(const QString &token_hash) = 0;
    virtual void revoke_user_sessions(qint64 user_id) = 0;

    // Withdraws earlier unused tokens of the same purpose for the user, unless told not to.
    virtual void add_one_time_token(const QString &token_hash, qint64 user_id, OneTimePurpose purpose,
                                    qint64 expires_at, bool withdraw_earlier = true) = 0;
    virtual void withdraw_one_time_tokens(qint64 user_id, OneTimePurpose purpose) = 0;
    // Marks the token used and gives its user, when it exists, is unused, has that purpose and has
    // not expired; nothing otherwise.
    virtual std::optional<qint64> consume_one_time_token(const QString &token_hash, OneTimePurpose purpose,
                                                         qint64 now) = 0;
    // The token's user when consume_one_time_token would take it now; marks nothing.
    virtual std::optional<qint64> find_one_time_token(const QString &token_hash, OneTimePurpose purpose,
                                                      qint64 now) = 0;

    virtual void grant_books(qint64 user_id, const std::set<qint64> &book_ids) = 0;
    virtual void revoke_books(qint64 user_id, const std::set<qint64> &book_ids) = 0;
    virtual std::set<qint64> granted_books(qint64 user_id) = 0;

    virtual void set_subscription(qint64 user_id, const Subscription &subscription) = 0;
    virtual std::optional<Subscription> subscription(qint64 user_id) = 0;

    // Loans not returned whose due time is after `now`, by due time.
    virtual std::vector<Loan> active_loans(qint64 user_id, qint64 now) = 0;
    virtual Loan create_loan(qint64 user_id, qint64 book_id, qint64 now, qint64 due_at) = 0;
    virtual void update_loan(qint64 loan_id, qint64 due_at, int renewals) = 0;
    virtual void end_loan(qint64 loan_id, qint64 now) = 0;

    virtual void add_download_ticket(const QString &ticket_hash, const DownloadTicket &ticket) = 0;
    virtual std::optional<DownloadTicket> find_download_ticket(const QString &ticket_hash, qint64 now) = 0;

    virtual std::vector<ProgressItem> progress(qint64 user_id) = 0;
    // Stores the item (replacing the stored one of its book and key).
    virtual void put_progress(qint64 user_id, const ProgressItem &item) = 0;
    virtual std::optional<ProgressItem> find_progress(qint64 user_id, qint64 book_id, const QString &key) = 0;

    // The counters of the limit `scope` that have not expired at `now`, by key.
    virtual std::vector<std::pair<QString, LimitCounter>> limit_counters(const QString &scope, qint64 now) = 0;
    // Stores the counter (replacing the stored one of its scope and key).
    virtual void put_limit_counter(const QString &scope, const QString &key, const LimitCounter &counter) = 0;
    virtual void delete_limit_counter(const QString &scope, const QString &key) = 0;

    // Drops expired sessions, tickets, one-time tokens and limit counters.
    virtual void purge_expired(qint64 now) = 0;
};

} // namespace eklo::server
