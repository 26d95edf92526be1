// The account's library, the catalogue, loans and book package links.
#include "apps/eklo_server/core/api_service.h"

#include "apps/eklo_server/core/crypto_util.h"
#include "apps/eklo_server/core/json_request.h"
#include "eklo_core/logging.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <algorithm>

namespace eklo::server {

namespace {

// Seconds in a day, the unit of now() and of the loan times. As a qint64 it keeps loan_days * DAY
// in 64 bits: 30 days give 2592000.
constexpr qint64 DAY = 24 * 3600;

// No subscription counts as inactive, and so does one whose expires_at equals now, since the end
// moment itself is already outside.
bool subscription_active(const std::optional<Subscription> &s, qint64 now) { return s && s->expires_at > now; }

// Linear search that returns a copy of the first loan for the book, so the result stays valid
// after the vector is gone. return_loan and renew_loan rely on this, as they pass a temporary
// list.
std::optional<Loan> loan_of(const std::vector<Loan> &loans, qint64 book_id) {
    const auto it = std::find_if(loans.begin(), loans.end(), [&](const Loan &l) { return l.book_id == book_id; });
    if (it == loans.end()) return std::nullopt;
    return *it;
}

} // namespace

// The subscription is passed in rather than looked up, so a list of loans needs one lookup for all
// its entries. Without one, max_renewals is 0 and can_renew is false.
QJsonObject ApiService::loan_json(const Loan &loan, const std::optional<Subscription> &subscription) {
    const int max_renewals = subscription ? subscription->max_renewals : 0;
    // With no bookshelf record the title is null. A record that lacks the field gives an undefined
    // value, which QJsonObject leaves out, so the key is then absent.
    const auto book = bookshelf_book(loan.book_id);
    return QJsonObject{
        {QStringLiteral("loan_id"), loan.loan_id},
        {QStringLiteral("book_id"), loan.book_id},
        {QStringLiteral("title"), book ? book->value(QStringLiteral("title")) : QJsonValue()},
        {QStringLiteral("borrowed_at"), iso_time(loan.borrowed_at)},
        {QStringLiteral("due_at"), iso_time(loan.due_at)},
        {QStringLiteral("renewals"), loan.renewals},
        {QStringLiteral("max_renewals"), max_renewals},
        {QStringLiteral("can_renew"), subscription_active(subscription, now()) && loan.renewals < max_renewals},
    };
}

QJsonObject ApiService::book_summary(qint64 book_id) {
    const auto book = bookshelf_book(book_id);
    // Picks null when there is no bookshelf record, so a book known only by its package still gets
    // an entry with its id and has_package.
    const auto member = [&](const char *name) { return book ? book->value(QLatin1String(name)) : QJsonValue(); };
    return QJsonObject{{QStringLiteral("book_id"), book_id},
                       {QStringLiteral("title"), member("title")},
                       {QStringLiteral("author"), member("author")},
                       {QStringLiteral("language"), member("language")},
                       {QStringLiteral("has_package"), packages_.has_package(book_id)}};
}

// Lists what the account may read now. readable_books gives no value for an account with every
// book, and known_books supplies the ids in that case.
ApiResponse ApiService::library(const ApiRequest &request, const Params &) {
    const UserRecord user = authenticate(request);
    const auto readable = readable_books(user);
    // Needed only to tell grants from loans, so the store is not asked when the account reads
    // everything.
    const std::set<qint64> granted = readable ? store_.granted_books(user.user_id) : std::set<qint64>{};
    const std::vector<Loan> loans = store_.active_loans(user.user_id, now());
    const std::set<qint64> ids = readable ? *readable : known_books();
    QJsonArray books;
    for (const qint64 id : ids) {
        const auto loan = loan_of(loans, id);
        // A grant outranks a loan: a book that is both granted and borrowed shows as "granted"
        // with a null due_at, because access does not end with the loan. With grants {1, 2} and
        // loans of 2 and 3, only 3 shows as "loan".
        const bool on_loan = readable && !granted.count(id) && loan;
        QJsonObject entry = book_summary(id);
        entry.insert(QStringLiteral("access"), on_loan ? QStringLiteral("loan") : QStringLiteral("granted"));
        entry.insert(QStringLiteral("due_at"), on_loan ? QJsonValue(iso_time(loan->due_at)) : QJsonValue());
        books.append(entry);
    }
    return ApiResponse::ok({{QStringLiteral("books"), books}});
}

// Lists every known book, readable or not, so a client can offer the others for borrowing.
ApiResponse ApiService::catalog(const ApiRequest &request, const Params &) {
    const UserRecord user = authenticate(request);
    const auto readable = readable_books(user);
    const std::vector<Loan> loans = store_.active_loans(user.user_id, now());
    QJsonArray books;
    for (const qint64 id : known_books()) {
        QJsonObject entry = book_summary(id);
        // The two flags are independent. A missing set means all books are readable, while an
        // account with the reader switched off gets an empty set and sees false here even for a
        // book it has on loan.
        entry.insert(QStringLiteral("readable"), !readable || readable->count(id) > 0);
        entry.insert(QStringLiteral("on_loan"), loan_of(loans, id).has_value());
        books.append(entry);
    }
    return ApiResponse::ok({{QStringLiteral("books"), books}});
}

ApiResponse ApiService::loans(const ApiRequest &request, const Params &) {
    const UserRecord user = authenticate(request);
    const auto subscription = store_.subscription(user.user_id);
    const std::vector<Loan> active = store_.active_loans(user.user_id, now());
    QJsonArray list;
    for (const Loan &loan : active) list.append(loan_json(loan, subscription));
    // Stays null when the account has no subscription. An expired one is still sent, with active
    // false, so the client can show its plan and end date.
    QJsonValue sub;
    if (subscription)
        sub = QJsonObject{{QStringLiteral("plan"), subscription->plan},
                          {QStringLiteral("active"), subscription_active(subscription, now())},
                          {QStringLiteral("expires_at"), iso_time(subscription->expires_at)},
                          {QStringLiteral("max_loans"), subscription->max_loans},
                          {QStringLiteral("loan_days"), subscription->loan_days},
                          {QStringLiteral("max_renewals"), subscription->max_renewals}};
    return ApiResponse::ok({{QStringLiteral("subscription"), sub},
                            {QStringLiteral("loans"), list},
                            {QStringLiteral("active_loans"), static_cast<qint64>(active.size())}});
}

// Creates a loan after checking the book, the subscription, existing access and the loan limit, in
// that order. The first failed check decides the status, and each throw comes before create_loan.
ApiResponse ApiService::borrow(const ApiRequest &request, const Params &) {
    const UserRecord user = authenticate(request);
    const QJsonObject body = parse_json_object(request.body);
    const qint64 book_id = required_positive_int(body, QStringLiteral("book_id"));
    if (!known_books().count(book_id)) throw ApiError(404, QStringLiteral("Book not found"));
    std::optional<Subscription> subscription;
    Loan loan;
    // The limit check and the insert share one transaction, so that the count still holds when the
    // loan is written. Outside it, two parallel requests could both pass with one place left.
    store_.transaction([&] {
        // One reading of the clock serves the whole decision, so the subscription check, the
        // active loans and the new due date agree.
        const qint64 t = now();
        subscription = store_.subscription(user.user_id);
        if (!subscription_active(subscription, t))
            throw ApiError(403, QStringLiteral("No active library subscription"));
        const std::vector<Loan> active = store_.active_loans(user.user_id, t);
        // Tested before the limit, so an account at its limit that asks again for a borrowed book
        // hears that it has it already, not that the limit is reached.
        if (user.all_books || store_.granted_books(user.user_id).count(book_id) || loan_of(active, book_id))
            throw ApiError(409, QStringLiteral("Book already borrowed"));
        // The count excludes the new loan, hence >=: with max_loans 3, two active loans allow a
        // third and three refuse a fourth.
        if (static_cast<qint64>(active.size()) >= subscription->max_loans)
            throw ApiError(409, QStringLiteral("Loan limit reached"));
        loan = store_.create_loan(user.user_id, book_id, t, t + subscription->loan_days * DAY);
    });
    return ApiResponse::ok(
        {{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("loan"), loan_json(loan, subscription)}},
        201);
}

// Ends the account's active loan of the book named in the path. The path carries the book id, not
// the loan id, and the lookup covers just this user's loans.
ApiResponse ApiService::return_loan(const ApiRequest &request, const Params &params) {
    const UserRecord user = authenticate(request);
    const qint64 book_id = book_param(params[0]);
    bool found = false;
    store_.transaction([&] {
        const auto loan = loan_of(store_.active_loans(user.user_id, now()), book_id);
        // Leaves the transaction normally with nothing changed; the 404 is raised after it.
        if (!loan) return;
        store_.end_loan(loan->loan_id, now());
        found = true;
    });
    if (!found) throw ApiError(404, QStringLiteral("Loan not found"));
    return ApiResponse::ok({{QStringLiteral("status"), QStringLiteral("ok")}});
}

// Extends an active loan. An expired one cannot be revived here, because the search covers active
// loans only.
ApiResponse ApiService::renew_loan(const ApiRequest &request, const Params &params) {
    const UserRecord user = authenticate(request);
    const qint64 book_id = book_param(params[0]);
    std::optional<Subscription> subscription;
    Loan renewed;
    store_.transaction([&] {
        const qint64 t = now();
        const auto loan = loan_of(store_.active_loans(user.user_id, t), book_id);
        if (!loan) throw ApiError(404, QStringLiteral("Loan not found"));
        subscription = store_.subscription(user.user_id);
        if (!subscription_active(subscription, t))
            throw ApiError(403, QStringLiteral("No active library subscription"));
        // Renewals are counted on the loan, but the limit comes from the current subscription, so
        // a change of plan applies to loans already running.
        if (loan->renewals >= subscription->max_renewals) throw ApiError(409, QStringLiteral("Renewal limit reached"));
        renewed = *loan;
        // The new period runs from now, not from the old due date. With loan_days 14 and 3 days
        // left, the loan ends 14 days from now, not 17. The max keeps a later due date, so
        // renewing never shortens a loan.
        renewed.due_at = std::max(loan->due_at, t + subscription->loan_days * DAY);
        renewed.renewals = loan->renewals + 1;
        store_.update_loan(renewed.loan_id, renewed.due_at, renewed.renewals);
    });
    return ApiResponse::ok(
        {{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("loan"), loan_json(renewed, subscription)}});
}

// Hands out a temporary download link. Access is checked here with the session, and the ticket in
// the URL then stands in for the Authorization header in package_download.
ApiResponse ApiService::package_link(const ApiRequest &request, const Params &params) {
    const UserRecord user = authenticate(request);
    const qint64 book_id = book_param(params[0]);
    if (!known_books().count(book_id)) throw ApiError(404, QStringLiteral("Book not found"));
    if (!can_read(user, book_id)) throw ApiError(403, QStringLiteral("No access to this book"));
    const auto info = packages_.info(book_id);
    if (!info) throw ApiError(404, QStringLiteral("No package for this book"));
    // The hook is optional, so it is tested before the call. It runs after the access checks and
    // before a ticket is issued.
    if (package_fails && package_fails(book_id)) throw ApiError(503, QStringLiteral("Package temporarily unavailable"));
    const qint64 expires = now() + config_.ticket_lifetime;
    const QString ticket = links_.issue(DownloadTicket{user.user_id, book_id, expires});
    // The path must match the package_download route in the ApiService constructor, where the
    // ticket is the single wildcard segment.
    return ApiResponse::ok(
        {{QStringLiteral("book_id"), book_id},
         {QStringLiteral("url"), config_.public_url + QStringLiteral("/api/reader/packages/") + ticket},
         {QStringLiteral("filename"), PackageStore::file_name(book_id)},
         {QStringLiteral("size"), info->size},
         {QStringLiteral("sha256"), info->sha256},
         {QStringLiteral("expires_at"), iso_time(expires)}});
}

// Serves the package to whoever holds a valid ticket, without authenticate. Every refusal is the
// same 404, so the answer does not tell a malformed ticket from an expired one or from lost
// access.
ApiResponse ApiService::package_download(const ApiRequest &, const Params &params) {
    static const QRegularExpression ticket_form(QStringLiteral("^[A-Za-z0-9_-]{16,128}$"));
    const ApiResponse not_found = ApiResponse::error(404, QStringLiteral("Not found"));
    // Rejects text of the wrong shape before the ticket lookup is made.
    if (!ticket_form.match(params[0]).hasMatch()) return not_found;
    const auto ticket = links_.find(params[0], now());
    if (!ticket) return not_found;
    const auto user = store_.find_user(ticket->user_id);
    // Access is checked again at download time, so a link stops working once the account is
    // disabled or its loan of the book has ended, even if the ticket has not expired.
    if (!user || user->disabled || !can_read(*user, ticket->book_id)) return not_found;
    const auto info = packages_.info(ticket->book_id);
    if (!info) return not_found;
    ApiDownload download;
    download.file_path = info->path;
    download.size = info->size;
    download.content_type = QStringLiteral("application/octet-stream");
    download.filename = PackageStore::file_name(ticket->book_id);
    // Derived from the ticket, so requests with the same ticket share a key; the digest avoids
    // passing on the ticket itself.
    download.one_at_a_time_key = token_digest(params[0]);
    return ApiResponse::file(download);
}

} // namespace eklo::server
