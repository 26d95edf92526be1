// Accounts: sign-in, tokens, registration and the password set-up and reset links.
#include "apps/eklo_server/core/api_service.h"

#include "apps/eklo_server/core/account_name.h"
#include "apps/eklo_server/core/crypto_util.h"
#include "apps/eklo_server/core/json_request.h"
#include "apps/eklo_server/core/log_text.h"
#include "apps/eklo_server/core/password_hash.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

namespace eklo::server {

namespace {

constexpr int MIN_USERNAME = 3;
constexpr int MAX_USERNAME = 64;
constexpr int MIN_PASSWORD = 6;
constexpr int MAX_PASSWORD = 1024;
constexpr int MAX_DEVICE_NAME = 128;

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.server.auth"));
    return logger;
}

// Counts code points, not UTF-16 units: three emoji outside the basic plane take six QChars but
// count as 3, so they just meet MIN_USERNAME.
qsizetype characters(const QString &s) { return s.toUcs4().size(); }

// Sign-in failures carry their own body with "status" and "message", handed to ApiResponse::error
// as its third argument; the other routes use the plain error form.
ApiResponse login_failure(int status, const QString &message) {
    return ApiResponse::error(
        status, message,
        QJsonObject{{QStringLiteral("status"), QStringLiteral("error")}, {QStringLiteral("message"), message}});
}

// 429 with the seconds to wait, in the body and in Retry-After.
ApiResponse too_many(const QString &message, qint64 wait, bool login_form = false) {
    ApiResponse answer = login_form ? login_failure(429, message) : ApiResponse::error(429, message);
    answer.json.insert(QStringLiteral("retry_after"), wait);
    answer.headers.insert(QStringLiteral("Retry-After"), QString::number(wait));
    return answer;
}

// Shared by the routes that hash a password. They send it with a wait of one second when
// hashing_.run returns false, which means the work was not done and its result must not be used.
const QString HASHES_BUSY = QStringLiteral("Too many requests at once from this address; try again later");

} // namespace

// Takes the name as it stands and throws ApiError 400 on the first rule broken. Callers trim
// first, since a space left at either end would be refused as an invalid character. Lengths from 3
// to 64 code points pass.
void ApiService::validate_username(const QString &username) {
    if (characters(username) < MIN_USERNAME)
        throw ApiError(400, QStringLiteral("Username must be at least 3 characters"));
    if (characters(username) > MAX_USERNAME) throw ApiError(400, QStringLiteral("Username is too long"));
    if (has_refused_name_characters(username))
        throw ApiError(400, QStringLiteral("Username contains invalid characters"));
}

void ApiService::validate_password(const QString &password) {
    if (characters(password) < MIN_PASSWORD)
        throw ApiError(400, QStringLiteral("Password must be at least 6 characters"));
    if (characters(password) > MAX_PASSWORD) throw ApiError(400, QStringLiteral("Password is too long"));
}

// Turns the ApiError of the name check and the store's IntegrityError into ValueError, so a caller
// outside the HTTP routes sees one kind of error for a bad or a taken name.
qint64 ApiService::add_user(const QString &username, const QString &email, const QString &password) {
    const QString name = username.trimmed();
    try {
        validate_username(name);
    } catch (const ApiError &e) {
        throw core::ValueError(e.message());
    }
    // An empty password is stored as an empty hash, not as the hash of an empty string. login
    // refuses such an account until a set-up token has given it a password.
    const QString hash = password.isEmpty() ? QString() : hash_password(password, config_.pbkdf2_iterations);
    try {
        return store_.create_user(name, email.trimmed(), hash, now());
    } catch (const core::IntegrityError &) {
        throw core::ValueError(QStringLiteral("Username already exists"));
    }
}

// The store gets only the digest, so the returned token is the sole copy and cannot be read back
// later. Issuing a new set-up token withdraws the user's earlier unused ones, by the default of
// add_one_time_token.
QString ApiService::issue_setup_token(qint64 user_id) {
    QString token = random_token();
    store_.add_one_time_token(token_digest(token), user_id, OneTimePurpose::Setup,
                              now() + config_.setup_token_lifetime);
    return token;
}

QString ApiService::issue_reset_token(qint64 user_id, bool withdraw_earlier) {
    QString token = random_token();
    store_.add_one_time_token(token_digest(token), user_id, OneTimePurpose::Reset, now() + config_.reset_token_lifetime,
                              withdraw_earlier);
    return token;
}

ApiResponse ApiService::health(const ApiRequest &, const Params &) {
    return ApiResponse::ok({{QStringLiteral("status"), QStringLiteral("ok")},
                            {QStringLiteral("service"), QStringLiteral("eklo_server")},
                            {QStringLiteral("version"), QLatin1String(SERVER_VERSION)},
                            {QStringLiteral("time"), iso_time(now())}});
}

// Runs in a fixed order: back-off check, user look-up, password hash, failure count, disabled
// check, session. Each refusal leaves before a token is made, and both kinds of wrong credentials
// give the same 401 text.
ApiResponse ApiService::login(const ApiRequest &request, const Params &) {
    const QJsonObject body = parse_json_object(request.body);
    const QString username = required_string(body, QStringLiteral("username")).trimmed();
    const QString password = required_string(body, QStringLiteral("password"));
    QString device = optional_string(body, QStringLiteral("device_name")).value_or(QStringLiteral("unknown"));
    device.truncate(MAX_DEVICE_NAME);
    purge_now_and_then();

    // Checked before any password work, so a blocked name or address costs the server nothing.
    const QString name_key = username_key(username.left(MAX_USERNAME * 2));
    // The key is built from at most 128 UTF-16 units. A name of 64 code points needs no more than
    // that even when each is a surrogate pair, so no acceptable name is cut, while a huge one
    // stays cheap to fold. The same key must go to retry_after, record_failure and record_success,
    // or failures would be counted under one name and looked up under another.
    if (const qint64 wait = throttle_.retry_after(name_key, request.limit_key(), now()); wait > 0) {
        log().warning(QStringLiteral("Sign-in from %1 held back for %2 s after repeated failures")
                          .arg(escape_for_log(request.remote_address, 64))
                          .arg(wait));
        return too_many(QStringLiteral("Too many failed sign-in attempts; try again later"), wait, true);
    }

    // An overlong name or password is not refused outright but treated as an unknown user, so it
    // takes the same path, costs a hash and counts as a failure.
    const auto user = characters(username) <= MAX_USERNAME && characters(password) <= MAX_PASSWORD
                          ? store_.find_user_by_name(username)
                          : std::nullopt;
    bool matches = false;
    const bool checked = hashing_.run(request.limit_key(), [&] {
        // Without a user or a stored hash, an equal amount of work is burnt, so that the answer's
        // time does not show whether the account exists. Dropping this branch would make unknown
        // names answer noticeably faster.
        if (!user || user->password_hash.isEmpty()) burn_password_check(password, config_.pbkdf2_iterations);
        else matches = verify_password(password, user->password_hash);
    });
    // Tested before matches is read: when the hash was not run, matches is still false, and going
    // on would record a failure against someone whose password was never checked.
    if (!checked) return too_many(HASHES_BUSY, 1, true);
    if (!user || user->password_hash.isEmpty()) {
        throttle_.record_failure(name_key, request.limit_key(), now());
        log().warning(QStringLiteral("Sign-in refused for an unknown account"));
        return login_failure(401, QStringLiteral("Invalid username or password"));
    }
    if (!matches) {
        throttle_.record_failure(name_key, request.limit_key(), now());
        log().warning(QStringLiteral("Sign-in refused for user %1").arg(user->user_id));
        return login_failure(401, QStringLiteral("Invalid username or password"));
    }
    // Comes after the password check, so only someone who knows the password learns that the
    // account is disabled. It also comes before record_success, so such a sign-in does not report
    // a success to the throttle.
    if (user->disabled) return login_failure(403, QStringLiteral("Account is disabled"));
    throttle_.record_success(name_key, request.limit_key());

    const QString token = random_token();
    const qint64 expires = now() + config_.token_lifetime;
    store_.add_session(token_digest(token), user->user_id, device, now(), expires);
    log().info(QStringLiteral("User %1 signed in (%2)").arg(user->user_id).arg(escape_for_log(device)));

    const QJsonObject record = user_json(*user);
    // The user's fields appear twice in the answer, at the top level and under "user". The copy is
    // taken before the token goes in, so "user" does not contain it.
    QJsonObject answer = record;
    answer.insert(QStringLiteral("status"), QStringLiteral("ok"));
    answer.insert(QStringLiteral("token"), token);
    answer.insert(QStringLiteral("token_type"), QStringLiteral("Bearer"));
    answer.insert(QStringLiteral("expires_at"), iso_time(expires));
    answer.insert(QStringLiteral("user"), record);
    return ApiResponse::ok(answer);
}

// Cheap checks come first and the hash last: a switched-off registration, bad fields, a taken name
// or a used-up allowance is answered without hashing. The allowance is only looked at before the
// work and counted once the account is stored.
ApiResponse ApiService::register_user(const ApiRequest &request, const Params &) {
    const QJsonObject body = parse_json_object(request.body);
    if (!config_.registration_enabled) throw ApiError(403, QStringLiteral("Registration is disabled"));
    const QString username = required_string(body, QStringLiteral("username")).trimmed();
    const QString password = required_string(body, QStringLiteral("password"));
    const QString email = optional_string(body, QStringLiteral("email")).value_or(QString()).trimmed();
    validate_username(username);
    validate_password(password);
    if (!email.isEmpty() && (!email.contains(QLatin1Char('@')) || email.size() > 254))
        throw ApiError(400, QStringLiteral("Invalid email"));
    // This look-up spares the hash for a name already taken, but does not reserve it. Another
    // registration may store the name while the hash runs; create_user then throws IntegrityError,
    // which gives the same 409.
    if (store_.find_user_by_name(username)) throw ApiError(409, QStringLiteral("Username already exists"));
    // Only a registration stored counts against the address: one refused for busy hashes, lost to
    // a race on its name or to a full disk does not.
    if (!registrations_per_address_.available(request.limit_key(), now())) {
        log().warning(QStringLiteral("Registrations from %1 over the hourly limit")
                          .arg(escape_for_log(request.remote_address, 64)));
        return too_many(QStringLiteral("Too many registrations from this address; try again later"),
                        registrations_per_address_.wait(request.limit_key(), now()));
    }
    QString hash;
    if (!hashing_.run(request.limit_key(), [&] { hash = hash_password(password, config_.pbkdf2_iterations); }))
        return too_many(HASHES_BUSY, 1);

    qint64 user_id = 0;
    try {
        user_id = store_.create_user(username, email, hash, now());
    } catch (const core::IntegrityError &) {
        throw ApiError(409, QStringLiteral("Username already exists"));
    }
    registrations_per_address_.count(request.limit_key(), now());
    log().info(QStringLiteral("Account %1 registered").arg(user_id));
    return ApiResponse::ok({{QStringLiteral("status"), QStringLiteral("ok")},
                            {QStringLiteral("message"), QStringLiteral("Account created successfully")},
                            {QStringLiteral("user_id"), user_id},
                            {QStringLiteral("username"), username}},
                           201);
}

// Every ApiError from authenticate becomes a 401 with "valid" false, whatever status it carried,
// so a client needs to handle only one refusal.
ApiResponse ApiService::verify(const ApiRequest &request, const Params &) {
    UserRecord user;
    try {
        user = authenticate(request);
    } catch (const ApiError &e) {
        return ApiResponse::error(
            401, e.message(),
            QJsonObject{{QStringLiteral("status"), QStringLiteral("error")}, {QStringLiteral("valid"), false}});
    }
    // The session is read a second time for its expiry. It may have expired or been revoked since
    // authenticate ran, in which case "expires_at" is null.
    const auto session = store_.find_session(token_digest(bearer_token(request)), now());
    return ApiResponse::ok(
        {{QStringLiteral("status"), QStringLiteral("ok")},
         {QStringLiteral("valid"), true},
         {QStringLiteral("expires_at"), session ? QJsonValue(iso_time(session->expires_at)) : QJsonValue()},
         {QStringLiteral("user"), user_json(user)}});
}

// Revokes just the token that came with the request; the user's other sessions stay signed in.
// Authenticating first means an invalid token is refused rather than answered as a sign-out.
ApiResponse ApiService::logout(const ApiRequest &request, const Params &) {
    const UserRecord user = authenticate(request);
    store_.revoke_session(token_digest(bearer_token(request)));
    log().info(QStringLiteral("User %1 signed out").arg(user.user_id));
    return ApiResponse::ok({{QStringLiteral("status"), QStringLiteral("ok")}});
}

// Shared by set-up and reset; purpose picks which tokens count and done is the success text. The
// token is looked up, the password hashed outside the transaction, and the token then consumed
// together with the password change, so the slow hash does not hold a transaction open.
ApiResponse ApiService::use_one_time_token(const ApiRequest &request, OneTimePurpose purpose, const QString &done) {
    const QJsonObject body = parse_json_object(request.body);
    const QString token = required_string(body, QStringLiteral("token")).trimmed();
    const QString password = required_string(body, QStringLiteral("password"));
    // The password is checked first, so a rejected password leaves the token usable.
    validate_password(password);
    const QString address = request.limit_key();
    if (const qint64 wait = token_failures_per_address_.wait(address, now()); wait > 0) {
        log().warning(QStringLiteral("Password token tries from %1 held back after repeated failures")
                          .arg(escape_for_log(request.remote_address, 64)));
        return too_many(QStringLiteral("Too many invalid tokens; try again later"), wait);
    }
    // Counts a failure and returns the error for the caller to throw, so calling it has an effect
    // even if the result is dropped. A malformed, unknown, used or expired token gets the same
    // message.
    const auto refuse = [&] {
        token_failures_per_address_.count(address, now());
        return ApiError(400, QStringLiteral("Invalid or expired token"));
    };
    if (token.isEmpty() || token.size() > 512) throw refuse();
    // Looked up before the password is hashed, so a made-up token costs no hash.
    const QString digest = token_digest(token);
    if (!store_.find_one_time_token(digest, purpose, now())) throw refuse();
    QString hash;
    if (!hashing_.run(address, [&] { hash = hash_password(password, config_.pbkdf2_iterations); }))
        return too_many(HASHES_BUSY, 1);
    std::optional<UserRecord> user;
    store_.transaction([&] {
        // Consumed again under the transaction because another request may have used the token
        // while this one was hashing. Only the one that consumes it sets its password; the other
        // leaves user empty and is refused below.
        const auto user_id = store_.consume_one_time_token(digest, purpose, now());
        if (!user_id) return;
        user = store_.find_user(*user_id);
        if (!user) return;
        store_.set_password_hash(user->user_id, hash);
        // A reset ends the user's sessions, so whoever was signed in with the old password must
        // sign in anew, and withdraws the other reset links, several of which may be live at once.
        // A set-up does neither.
        if (purpose == OneTimePurpose::Reset) {
            store_.revoke_user_sessions(user->user_id);
            store_.withdraw_one_time_tokens(user->user_id, OneTimePurpose::Reset);
        }
    });
    if (!user) throw refuse();
    log().info(QStringLiteral("Password of user %1 %2")
                   .arg(user->user_id)
                   .arg(purpose == OneTimePurpose::Setup ? QStringLiteral("set") : QStringLiteral("reset")));
    return ApiResponse::ok({{QStringLiteral("status"), QStringLiteral("ok")},
                            {QStringLiteral("message"), done},
                            {QStringLiteral("username"), user->username}});
}

ApiResponse ApiService::password_setup(const ApiRequest &request, const Params &) {
    return use_one_time_token(request, OneTimePurpose::Setup, QStringLiteral("Password set"));
}

ApiResponse ApiService::password_reset(const ApiRequest &request, const Params &) {
    return use_one_time_token(request, OneTimePurpose::Reset, QStringLiteral("Password changed"));
}

// Runs as a background job after the request was answered, so outcomes go to the log and not to
// the client. Errors are caught here because no caller is left to report them to.
void ApiService::send_reset_message(const std::optional<QString> &username, const std::optional<QString> &email,
                                    const QString &address) {
    try {
        if (!resets_per_address_.allow(address, now())) {
            log().warning(QStringLiteral("Password reset requests from %1 over the hourly limit")
                              .arg(escape_for_log(address, 64)));
            return;
        }
        std::optional<UserRecord> user;
        // The name is preferred and the email is used only when there is no name or it is too
        // long. If neither can be used, user stays empty and the job ends without a message.
        if (username && characters(*username) <= MAX_USERNAME) user = store_.find_user_by_name(username->trimmed());
        else if (email && email->size() <= 254) user = store_.find_user_by_email(email->trimmed());
        if (!user || user->disabled) return;
        // The space keeps the two parts apart: without it, user 1 with an address starting "23"
        // and user 12 with one starting "3" would begin alike. Counting per account and address
        // means requests from one address do not use up the account's allowance for another.
        const QString allowance = QString::number(user->user_id) + QLatin1Char(' ') + address;
        if (!resets_per_account_address_.available(allowance, now())) {
            log().warning(QStringLiteral("Password reset for user %1 from %2 over the hourly limit")
                              .arg(user->user_id)
                              .arg(escape_for_log(address, 64)));
            return;
        }
        if (!config_.reset_delivery) {
            log().warning(
                QStringLiteral("Password reset for user %1 requested; no delivery is configured").arg(user->user_id));
            return;
        }
        // Anyone may ask for the account's reset, so a new message leaves the link of an earlier
        // one working (the owner's, say); using any of them withdraws the others.
        const QString token = issue_reset_token(user->user_id, false);
        // A delivery that fails throws: the request then uses up nothing.
        config_.reset_delivery(
            PasswordResetMessage{user->username, user->email, token, now() + config_.reset_token_lifetime});
        // Counted only after delivery has returned; an exception above skips this line.
        resets_per_account_address_.count(allowance, now());
    } catch (const core::Error &e) {
        log().error(QStringLiteral("Password reset message failed: ") + escape_for_log(e.message()));
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Password reset message failed: ") + escape_for_log(QString::fromUtf8(e.what())));
    }
}

// Only the shape of the body is checked before answering, so a 400 depends on the request alone
// and says nothing about accounts.
ApiResponse ApiService::password_reset_request(const ApiRequest &request, const Params &) {
    const QJsonObject body = parse_json_object(request.body);
    const auto username = optional_string(body, QStringLiteral("username"));
    const auto email = optional_string(body, QStringLiteral("email"));
    if (!username && !email) throw ApiError(400, QStringLiteral("Missing or invalid field: username"));
    // The look-up, the token and the message all happen after the answer, so its time does not
    // tell whether the name exists.
    // The limits are kept there too, so a refused request answers like any other.
    const QString address = request.limit_key();
    // The strings are captured by value because the request may be gone when the job runs; this is
    // captured as a pointer, so the service must outlive its queued jobs. When post returns false
    // the request is dropped with a log line, and the client still gets the 202.
    if (!background_.post([this, username, email, address] { send_reset_message(username, email, address); }))
        log().warning(QStringLiteral("Password reset request dropped: too many are waiting"));
    // The same answer whether or not the account exists, so it cannot be used to probe for names.
    return ApiResponse::ok(
        {{QStringLiteral("status"), QStringLiteral("ok")},
         {QStringLiteral("message"), QStringLiteral("If the account exists, a reset message has been sent.")}},
        202);
}

} // namespace eklo::server
