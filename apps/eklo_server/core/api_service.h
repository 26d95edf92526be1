#pragma once
// The server's routes: accounts, library and loans, book packages, problem progress and the server
// book source. handle() never throws: every failure becomes a JSON error answer.
#include "apps/eklo_server/core/account_store.h"
#include "apps/eklo_server/core/api_types.h"
#include "apps/eklo_server/core/background_worker.h"
#include "apps/eklo_server/core/bookshelf.h"
#include "apps/eklo_server/core/download_links.h"
#include "apps/eklo_server/core/login_throttle.h"
#include "apps/eklo_server/core/package_store.h"
#include "apps/eklo_server/core/password_work.h"
#include "apps/eklo_server/core/rate_limit.h"
#include "apps/eklo_server/core/server_config.h"

#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace eklo::server {

inline constexpr const char *SERVER_VERSION = "1.0.0";

class ApiService {
public:
    // The bookshelf may be null (then only packages are served).
    ApiService(AccountStore &store, Bookshelf *bookshelf, PackageStore &packages, ServerConfig config);

    ApiResponse handle(const ApiRequest &request);

    const ServerConfig &config() const { return config_; }
    void set_public_url(const QString &url) { config_.public_url = url; }
    qint64 now() const;

    // Account set-up used by the administrator's commands and tests.
    qint64 add_user(const QString &username, const QString &email, const QString &password);
    // A set-up token (valid setup_token_lifetime) for an account without a password.
    QString issue_setup_token(qint64 user_id);
    // `withdraw_earlier`: earlier unused reset tokens of the account stop working.
    QString issue_reset_token(qint64 user_id, bool withdraw_earlier = true);

    // The books the account may read now; nothing means every book.
    std::optional<std::set<qint64>> readable_books(const UserRecord &user);
    bool can_read(const UserRecord &user, qint64 book_id);
    QJsonObject user_json(const UserRecord &user);

    // Tests only: a book for which this answers true gets 503 "Package temporarily unavailable" for
    // its package link. May be called from the server's threads.
    std::function<bool(qint64)> package_fails;

    // Waits until the work that runs after an answer (reset messages) is done.
    void flush_background() { background_.flush(); }

private:
    using Params = QStringList;
    using Handler = ApiResponse (ApiService::*)(const ApiRequest &, const Params &);
    struct Route {
        QString method;
        QStringList pattern; // literal segments, "*" for a parameter
        Handler handler;
    };

    ApiResponse dispatch(const ApiRequest &request);
    // The token of an "Authorization: Bearer <token>" header; empty for any other header.
    static QString bearer_token(const ApiRequest &request);
    UserRecord authenticate(const ApiRequest &request);
    std::set<qint64> known_books();
    qint64 book_param(const QString &segment);
    void check_bookshelf_book(const UserRecord &user, qint64 book_id);
    QString language_param(const ApiRequest &request);
    void validate_password(const QString &password);
    void validate_username(const QString &username);
    void send_reset_message(const std::optional<QString> &username, const std::optional<QString> &email,
                            const QString &address);
    QJsonObject loan_json(const Loan &loan, const std::optional<Subscription> &subscription);
    std::optional<QJsonObject> bookshelf_book(qint64 book_id);
    // book_id, title, author, language and has_package of a book of the bookshelf or a package.
    QJsonObject book_summary(qint64 book_id);
    void purge_now_and_then();

    // Accounts
    ApiResponse health(const ApiRequest &, const Params &);
    ApiResponse login(const ApiRequest &, const Params &);
    ApiResponse register_user(const ApiRequest &, const Params &);
    ApiResponse verify(const ApiRequest &, const Params &);
    ApiResponse logout(const ApiRequest &, const Params &);
    ApiResponse password_setup(const ApiRequest &, const Params &);
    ApiResponse password_reset_request(const ApiRequest &, const Params &);
    ApiResponse password_reset(const ApiRequest &, const Params &);
    ApiResponse use_one_time_token(const ApiRequest &, OneTimePurpose purpose, const QString &done);
    // Library and loans
    ApiResponse library(const ApiRequest &, const Params &);
    ApiResponse catalog(const ApiRequest &, const Params &);
    ApiResponse loans(const ApiRequest &, const Params &);
    ApiResponse borrow(const ApiRequest &, const Params &);
    ApiResponse return_loan(const ApiRequest &, const Params &);
    ApiResponse renew_loan(const ApiRequest &, const Params &);
    // Packages
    ApiResponse package_link(const ApiRequest &, const Params &);
    ApiResponse package_download(const ApiRequest &, const Params &);
    // Problem progress
    ApiResponse progress_sync(const ApiRequest &, const Params &);
    ApiResponse progress_list(const ApiRequest &, const Params &);
    // Server book source
    ApiResponse reader_books(const ApiRequest &, const Params &);
    ApiResponse reader_book(const ApiRequest &, const Params &);
    ApiResponse reader_contents(const ApiRequest &, const Params &);
    ApiResponse reader_page(const ApiRequest &, const Params &);
    ApiResponse reader_page_links(const ApiRequest &, const Params &);
    ApiResponse reader_diagram(const ApiRequest &, const Params &);
    ApiResponse reader_pdf(const ApiRequest &, const Params &);

    AccountStore &store_;
    Bookshelf *bookshelf_;
    PackageStore &packages_;
    ServerConfig config_;
    std::vector<Route> routes_;
    std::atomic<qint64> last_purge_{0};
    LoginThrottle throttle_;
    RateLimit resets_per_account_address_;
    RateLimit resets_per_address_;
    RateLimit registrations_per_address_;
    RateLimit token_failures_per_address_;
    PasswordWork hashing_;
    DownloadLinks links_;
    // Last, so it stops before the members its jobs use.
    BackgroundWorker background_;
};

// UTC time as "2026-12-31T01:02:03Z".
QString iso_time(qint64 seconds);

} // namespace eklo::server
