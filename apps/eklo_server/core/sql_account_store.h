#pragma once
// The account store over SQL: SQLite (one file, the default) or PostgreSQL (one schema). Each
// thread reads through a connection of its own, so readers run side by side; writes and
// transactions take turns. Statements are prepared once per connection and kept. The subclasses open the first connection; this class makes the tables
// and does the rest with plain SQL both back ends take.
#include "apps/eklo_server/core/account_store.h"
#include "eklo_book/db/connection.h"

#include <QSqlDatabase>
#include <QVariantList>
#include <memory>
#include <mutex>
#include <thread>

namespace eklo::server {

class SqlAccountStore : public AccountStore {
public:
    ~SqlAccountStore() override;
    SqlAccountStore(const SqlAccountStore &) = delete;
    SqlAccountStore &operator=(const SqlAccountStore &) = delete;

    void transaction(const std::function<void()> &work) override;

    qint64 create_user(const QString &username, const QString &email, const QString &password_hash,
                       qint64 now) override;
    std::optional<UserRecord> find_user(qint64 user_id) override;
    std::optional<UserRecord> find_user_by_name(const QString &username) override;
    std::optional<UserRecord> find_user_by_email(const QString &email) override;
    void set_password_hash(qint64 user_id, const QString &password_hash) override;
    void update_rights(const UserRecord &user) override;

    void add_session(const QString &token_hash, qint64 user_id, const QString &device_name, qint64 now,
                     qint64 expires_at) override;
    std::optional<SessionRecord> find_session(const QString &token_hash, qint64 now) override;
    bool revoke_session(const QString &token_hash) override;
    void revoke_user_sessions(qint64 user_id) override;

    void add_one_time_token(const QString &token_hash, qint64 user_id, OneTimePurpose purpose, qint64 expires_at,
                            bool withdraw_earlier = true) override;
    void withdraw_one_time_tokens(qint64 user_id, OneTimePurpose purpose) override;
    std::optional<qint64> consume_one_time_token(const QString &token_hash, OneTimePurpose purpose,
                                                 qint64 now) override;
    std::optional<qint64> find_one_time_token(const QString &token_hash, OneTimePurpose purpose, qint64 now) override;

    void grant_books(qint64 user_id, const std::set<qint64> &book_ids) override;
    void revoke_books(qint64 user_id, const std::set<qint64> &book_ids) override;
    std::set<qint64> granted_books(qint64 user_id) override;

    void set_subscription(qint64 user_id, const Subscription &subscription) override;
    std::optional<Subscription> subscription(qint64 user_id) override;

    std::vector<Loan> active_loans(qint64 user_id, qint64 now) override;
    Loan create_loan(qint64 user_id, qint64 book_id, qint64 now, qint64 due_at) override;
    void update_loan(qint64 loan_id, qint64 due_at, int renewals) override;
    void end_loan(qint64 loan_id, qint64 now) override;

    void add_download_ticket(const QString &ticket_hash, const DownloadTicket &ticket) override;
    std::optional<DownloadTicket> find_download_ticket(const QString &ticket_hash, qint64 now) override;

    std::vector<ProgressItem> progress(qint64 user_id) override;
    void put_progress(qint64 user_id, const ProgressItem &item) override;
    std::optional<ProgressItem> find_progress(qint64 user_id, qint64 book_id, const QString &key) override;

    std::vector<std::pair<QString, LimitCounter>> limit_counters(const QString &scope, qint64 now) override;
    void put_limit_counter(const QString &scope, const QString &key, const LimitCounter &counter) override;
    void delete_limit_counter(const QString &scope, const QString &key) override;

    void purge_expired(qint64 now) override;

protected:
    enum class Dialect { Sqlite, Postgres };
    // `driver` is the Qt SQL driver ("QSQLITE", "QPSQL"); the subclass configures and opens db_,
    // then calls create_schema().
    SqlAccountStore(Dialect dialect, const QString &driver);
    // Runs one statement on this thread's connection, prepared once per connection and kept.
    book::StatementResult exec(const QString &sql, const QVariantList &binds = {});
    void create_schema();
    // Stores each name's comparison key in its current form (older versions stored keys of an
    // older form). Runs outside a transaction: a key that collides stays.
    void rekey_usernames();
    // Statements every further connection runs once opened (pragmas, the search path).
    void set_session_statements(const QStringList &statements);

    QSqlDatabase db_;

private:
    std::optional<UserRecord> find_user_where(const QString &where, const QVariant &value);
    qint64 insert_returning_id(const QString &sql, const QVariantList &binds);

    book::Connection &connection();
    // After a failed write: this thread's connection is opened anew for the next statement.
    void reopen_connection();
    core::SqlDialect sql_dialect() const;

    Dialect dialect_;
    // Held by writes and for a whole transaction; reads do not take it.
    std::recursive_mutex write_mutex_;
    std::thread::id creator_ = std::this_thread::get_id();
    book::ConnectionPtr own_; // the creator thread's, over db_
    std::unique_ptr<class ThreadConnections> threads_;
    int transaction_depth_ = 0;
    QString connection_name_;
    QStringList session_statements_;
};

} // namespace eklo::server
