/*
 * Turns API requests into answers: handle wraps dispatch, which picks a handler from a route table
 * built once in the constructor. Handlers call authenticate first where they need an account, then
 * the helpers here to parse parameters and decide access. They refuse by throwing ApiError, which
 * handle converts to a response. Access rests on readable_books, whose missing value means every
 * book, and the routes for the library and the reader share that rule. Times are whole seconds
 * from now(), which a configured clock can replace.
 */
#include "apps/eklo_server/core/api_service.h"

#include "apps/eklo_server/core/crypto_util.h"
#include "apps/eklo_server/core/log_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>

namespace eklo::server {

namespace {

// Created on first use; C++ makes the initialisation of a local static thread-safe.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.server.api"));
    return logger;
}

// Used for both route patterns and request paths, so they compare piece by piece. Empty parts are
// dropped: "/api//health/" matches the same route as "/api/health".
QStringList segments_of(const QString &path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

} // namespace

// Formats in UTC whatever the server's time zone, so 0 becomes "1970-01-01T00:00:00Z".
QString iso_time(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate); }

// The bookshelf may be null, and the code here tests for that before using it. The config
// parameter is moved from, so later initialisers read config_; it must stay declared before the
// members that use it, directly or through now().
ApiService::ApiService(AccountStore &store, Bookshelf *bookshelf, PackageStore &packages, ServerConfig config)
    : store_(store), bookshelf_(bookshelf), packages_(packages), config_(std::move(config)),
      throttle_(config_.login_limits, &store, now()),
      resets_per_account_address_(config_.reset_messages_per_account, 3600, &store,
                                  QStringLiteral("reset_account_address"), now()),
      resets_per_address_(config_.reset_requests_per_address, 3600, &store, QStringLiteral("reset_address"), now()),
      registrations_per_address_(config_.registrations_per_address, 3600, &store, QStringLiteral("register_address"),
                                 now()),
      token_failures_per_address_(config_.token_failures_per_address, 15 * 60, &store, QStringLiteral("token_address"),
                                  now()),
      hashing_(config_.hash_threads, config_.hashes_per_address), links_(store, config_.link_key) {
    // A "*" segment matches any single segment and is passed to the handler in order. No two
    // entries here share both method and a matching path; if a new one overlapped, the entry added
    // first would win.
    const auto route = [this](const char *method, const char *pattern, Handler handler) {
        routes_.push_back(Route{QLatin1String(method), segments_of(QLatin1String(pattern)), handler});
    };
    route("GET", "/api/health", &ApiService::health);
    route("POST", "/api/auth/login", &ApiService::login);
    route("POST", "/api/auth/register", &ApiService::register_user);
    route("GET", "/api/auth/verify", &ApiService::verify);
    route("POST", "/api/auth/verify", &ApiService::verify);
    route("POST", "/api/auth/logout", &ApiService::logout);
    route("POST", "/api/auth/password/setup", &ApiService::password_setup);
    route("POST", "/api/auth/password/reset-request", &ApiService::password_reset_request);
    route("POST", "/api/auth/password/reset", &ApiService::password_reset);
    route("GET", "/api/library", &ApiService::library);
    route("GET", "/api/library/catalog", &ApiService::catalog);
    route("GET", "/api/library/loans", &ApiService::loans);
    route("POST", "/api/library/loans", &ApiService::borrow);
    route("POST", "/api/library/loans/*/return", &ApiService::return_loan);
    route("POST", "/api/library/loans/*/renew", &ApiService::renew_loan);
    route("GET", "/api/reader/books", &ApiService::reader_books);
    route("GET", "/api/reader/books/*", &ApiService::reader_book);
    route("GET", "/api/reader/books/*/package", &ApiService::package_link);
    route("GET", "/api/reader/packages/*", &ApiService::package_download);
    route("GET", "/api/reader/books/*/contents", &ApiService::reader_contents);
    route("GET", "/api/reader/books/*/pages/*", &ApiService::reader_page);
    route("GET", "/api/reader/books/*/pages/*/diagrams", &ApiService::reader_page_links);
    route("GET", "/api/reader/books/*/diagrams/*", &ApiService::reader_diagram);
    route("GET", "/api/reader/books/*/pdf", &ApiService::reader_pdf);
    route("POST", "/api/reader/problem-progress", &ApiService::progress_sync);
    route("GET", "/api/reader/problem-progress", &ApiService::progress_list);
}

// Every time decision in the service goes through here, so a configured clock moves sessions,
// loans and tickets together.
qint64 ApiService::now() const { return config_.clock ? config_.clock() : QDateTime::currentSecsSinceEpoch(); }

// The outer boundary of the service. An ApiError is an intended refusal and keeps its status,
// message and extra fields; anything else is logged and becomes a plain 500, so internal details
// stay out of the answer.
ApiResponse ApiService::handle(const ApiRequest &request) {
    try {
        return dispatch(request);
    } catch (const ApiError &e) {
        return ApiResponse::error(e.status(), e.message(), e.extra());
    } catch (const core::Error &e) {
        // Method and path come from the client, so they are escaped and limited in length before
        // they reach the log.
        log().error(QStringLiteral("%1 %2 failed: %3: %4")
                        .arg(escape_for_log(request.method, 16), escape_for_log(request.path, 200),
                             QLatin1String(e.kind()), escape_for_log(e.message())));
    } catch (const std::exception &e) {
        log().error(QStringLiteral("%1 %2 failed: %3")
                        .arg(escape_for_log(request.method, 16), escape_for_log(request.path, 200),
                             escape_for_log(QString::fromUtf8(e.what()))));
    } catch (...) {
        log().error(
            QStringLiteral("%1 %2 failed").arg(escape_for_log(request.method, 16), escape_for_log(request.path, 200)));
    }
    return ApiResponse::error(500, QStringLiteral("Internal server error"));
}

// Finds the handler for a path and method. GET /api/reader/books/7/pages/12 matches the pattern
// with two wildcards and calls reader_page with params "7" and "12". The number of segments must
// be equal, so handlers can index params by the wildcards of their pattern.
ApiResponse ApiService::dispatch(const ApiRequest &request) {
    const QStringList path = segments_of(request.path);
    bool path_known = false;
    QStringList allowed;
    for (const Route &route : routes_) {
        if (route.pattern.size() != path.size()) continue;
        Params params;
        bool match = true;
        for (qsizetype i = 0; i < path.size() && match; ++i) {
            if (route.pattern[i] == QLatin1String("*")) params.append(path[i]);
            else match = route.pattern[i] == path[i];
        }
        if (!match) continue;
        path_known = true;
        // HEAD runs the GET handler and gets the same response object from here.
        if (route.method == request.method ||
            (route.method == QLatin1String("GET") && request.method == QLatin1String("HEAD")))
            return (this->*route.handler)(request, params);
        // The path fits but the method does not, so the search goes on: another entry may hold the
        // same path. DELETE /api/auth/verify passes both its entries and ends in a 405 with Allow
        // "GET, HEAD, POST".
        allowed << route.method;
        if (route.method == QLatin1String("GET")) allowed << QStringLiteral("HEAD");
    }
    if (path_known) {
        ApiResponse answer = ApiResponse::error(405, QStringLiteral("Method not allowed"));
        allowed.removeDuplicates();
        answer.headers.insert(QStringLiteral("Allow"), allowed.join(QStringLiteral(", ")));
        return answer;
    }
    return ApiResponse::error(404, QStringLiteral("Not found"));
}

// Accepts the scheme name in any letter case, then white space and one token without spaces. Any
// other header gives an empty string, which authenticate treats as invalid.
QString ApiService::bearer_token(const ApiRequest &request) {
    static const QRegularExpression bearer(QStringLiteral("^[Bb][Ee][Aa][Rr][Ee][Rr]\\s+(\\S+)$"));
    const auto m = bearer.match(request.authorization.trimmed());
    return m.hasMatch() ? m.captured(1) : QString();
}

// Returns the current user record or throws 401. A malformed token, an unknown session and a
// disabled account share one message; only a missing header gets its own.
UserRecord ApiService::authenticate(const ApiRequest &request) {
    if (request.authorization.trimmed().isEmpty()) throw ApiError(401, QStringLiteral("Authentication required"));
    const QString token = bearer_token(request);
    // The length limit applies before the token is hashed.
    if (token.isEmpty() || token.size() > 512) throw ApiError(401, QStringLiteral("Invalid or expired token"));
    // Sessions are looked up by digest, so the lookup does not receive the raw token.
    const auto session = store_.find_session(token_digest(token), now());
    if (!session) throw ApiError(401, QStringLiteral("Invalid or expired token"));
    const auto user = store_.find_user(session->user_id);
    // The user is read afresh for each request, so disabling an account takes effect at once, even
    // while its session is still valid.
    if (!user || user->disabled) throw ApiError(401, QStringLiteral("Invalid or expired token"));
    return *user;
}

// No value means every book, an empty set means none; callers must not confuse the two. The reader
// switch is tested first, so all_books gives nothing without it. Otherwise the result joins grants
// and active loans: grants {1, 2} and a loan of 3 give {1, 2, 3}.
std::optional<std::set<qint64>> ApiService::readable_books(const UserRecord &user) {
    if (!user.reader) return std::set<qint64>{};
    if (user.all_books) return std::nullopt;
    std::set<qint64> books = store_.granted_books(user.user_id);
    for (const Loan &loan : store_.active_loans(user.user_id, now())) books.insert(loan.book_id);
    return books;
}

bool ApiService::can_read(const UserRecord &user, qint64 book_id) {
    const auto books = readable_books(user);
    return !books || books->count(book_id) > 0;
}

// The union of packages and bookshelf, as a book may exist in just one of them. Packages {1, 2}
// and bookshelf {2, 3} give {1, 2, 3}.
std::set<qint64> ApiService::known_books() {
    std::set<qint64> ids = packages_.book_ids();
    if (bookshelf_) ids.merge(bookshelf_->book_ids());
    return ids;
}

QJsonObject ApiService::user_json(const UserRecord &user) {
    const auto books = readable_books(user);
    // Null stands for every book and an empty array for none, mirroring readable_books.
    QJsonValue allowed;
    if (books) {
        QJsonArray ids;
        for (const qint64 id : *books) ids.append(id);
        allowed = ids;
    }
    const auto product = [](bool enabled) { return QJsonObject{{QStringLiteral("enabled"), enabled}}; };
    const QJsonObject permissions{
        {QStringLiteral("reader"), QJsonObject{{QStringLiteral("enabled"), user.reader},
                                               {QStringLiteral("all_books"), user.reader && user.all_books},
                                               {QStringLiteral("allowed_books"), allowed}}},
        {QStringLiteral("study"), product(user.study)},
        {QStringLiteral("games_db"), product(user.games_db)},
        {QStringLiteral("problems"), product(user.problems)},
        {QStringLiteral("study_web"), product(user.study_web)},
    };
    return QJsonObject{
        {QStringLiteral("user_id"), user.user_id},
        {QStringLiteral("username"), user.username},
        {QStringLiteral("email"), user.email.isEmpty() ? QJsonValue() : QJsonValue(user.email)},
        {QStringLiteral("access_level"), books ? QStringLiteral("standard") : QStringLiteral("full")},
        {QStringLiteral("allowed_books"), allowed},
        {QStringLiteral("permissions"), permissions},
    };
}

qint64 ApiService::book_param(const QString &segment) {
    const auto id = parse_id(segment);
    if (!id) throw ApiError(400, QStringLiteral("Invalid book id"));
    return *id;
}

// Gives "en" when lang is absent or empty, and lower case otherwise, so "pt-BR" becomes "pt-br".
// The pattern allows 2 to 8 characters, starting with a letter.
QString ApiService::language_param(const ApiRequest &request) {
    const QString lang = request.query.value(QStringLiteral("lang"));
    if (lang.isEmpty()) return QStringLiteral("en");
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z-]{1,7}$"));
    if (!pattern.match(lang).hasMatch()) throw ApiError(400, QStringLiteral("Invalid language"));
    return lang.toLower();
}

// Besides checking access, this guarantees a non-null bookshelf_ to the caller. An unknown book
// gives 404 before access is considered, so 403 means the book exists.
void ApiService::check_bookshelf_book(const UserRecord &user, qint64 book_id) {
    if (!bookshelf_ || !bookshelf_->has_book(book_id)) throw ApiError(404, QStringLiteral("Book not found"));
    if (!can_read(user, book_id)) throw ApiError(403, QStringLiteral("No access to this book"));
}

std::optional<QJsonObject> ApiService::bookshelf_book(qint64 book_id) {
    if (!bookshelf_) return std::nullopt;
    return bookshelf_->book(book_id);
}

// Starts a purge when at least 600 seconds have passed since the last: after one at 1000, a call
// at 1599 returns and one at 1600 purges.
void ApiService::purge_now_and_then() {
    const qint64 t = now();
    qint64 last = last_purge_.load();
    // The exchange succeeds for just one of several threads that read the same last value, and the
    // rest return. The time is stored before the purge runs, so a purge that throws is not tried
    // again until the interval has passed.
    if (t - last < 600 || !last_purge_.compare_exchange_strong(last, t)) return;
    store_.purge_expired(t);
}

} // namespace eklo::server
