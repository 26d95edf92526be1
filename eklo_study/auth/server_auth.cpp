/*
 * Sends sign-in and registration requests as JSON to the server and keeps the last token on disk.
 * Both requests go through post_json(), and the exceptions it raises are turned into a failed
 * AuthResult, so callers get a text instead. Only a successful login fills cache_, which is then
 * written out whole; registration leaves it alone. The constructor loads the cache, the getters
 * read it from memory, and clear_cache() empties memory and file together. Errors on the cache
 * file are logged and do not change the outcome of a request.
 */
#include "eklo_study/auth/server_auth.h"

#include "eklo_core/errors.h"
#include "eklo_core/http/session.h"
#include "eklo_core/logging.h"
#include "eklo_core/server_address.h"
#include "eklo_core/timestamps.h"
#include "eklo_study/auth/account_json.h"
#include "eklo_study/utils/study_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <exception>

namespace eklo::study {

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger(QStringLiteral("eklo.study.auth.server"));
    return logger;
}

const QString TIMEOUT_TEXT = QStringLiteral("Server timeout. Please try again.");
const QString NO_CONNECTION_TEXT = QStringLiteral("Cannot connect to server. Check your internet connection.");

QString what(const std::exception &e) { return QString::fromUtf8(e.what()); }

// The answer's JSON object, or nullopt for a body that is not one.
std::optional<QJsonObject> json_object(const core::http::Response &response) {
    // An empty body is a parse error, and [1] parses but is no object; both give nullopt, and the
    // caller decides whether that is an error.
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(response.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

} // namespace

// Trailing slashes are cut because the request paths start with one: an address ending in "host//"
// becomes "host", and login() posts to "host/api/auth/login".
ServerAuthClient::ServerAuthClient(ServerAuthOptions options)
    : SERVER_URL(options.server_url.isEmpty() ? core::resolve_server_url() : options.server_url),
      TOKEN_CACHE_FILE(options.token_cache_file.isEmpty() ? study_home_file(QStringLiteral(".study_token_cache.json"))
                                                          : options.token_cache_file),
      ca_bundle_(options.ca_bundle) {
    while (SERVER_URL.endsWith(QLatin1Char('/'))) SERVER_URL.chop(1);
    if (!QDir().mkpath(QFileInfo(TOKEN_CACHE_FILE).absolutePath()))
        throw core::OSError(QStringLiteral("Cannot create the folder of %1").arg(TOKEN_CACHE_FILE));
    load_cache();
}

void ServerAuthClient::load_cache() {
    if (!QFile::exists(TOKEN_CACHE_FILE)) return;
    try {
        cache_ = read_account_json(TOKEN_CACHE_FILE);
        log().info(QStringLiteral("Token cache loaded"));
    } catch (const std::exception &e) {
        // Puts back an empty object so that a damaged file counts as no cached sign-in; the file
        // itself stays until the next save_cache().
        cache_ = core::OrderedJson::make_object();
        log().warning(QStringLiteral("Failed to load token cache: %1").arg(what(e)));
    }
}

void ServerAuthClient::save_cache() {
    try {
        write_account_json(TOKEN_CACHE_FILE, cache_);
        log().info(QStringLiteral("Token cache saved"));
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Failed to save token cache: %1").arg(what(e)));
    }
}

std::optional<QString> ServerAuthClient::get_cached_token() const {
    const auto *token = cache_.find(QStringLiteral("token"));
    // The file may hold any JSON object, so the type is checked at each read; a token of 5 is
    // treated like a missing one.
    if (!token || !token->scalar.isString()) return std::nullopt;
    return token->scalar.toString();
}

std::optional<QString> ServerAuthClient::get_cached_username() const {
    const auto *name = cache_.find(QStringLiteral("username"));
    if (!name || !name->scalar.isString()) return std::nullopt;
    return name->scalar.toString();
}

void ServerAuthClient::clear_cache() {
    // The file is kept and overwritten with "{}", so the next start finds a cache without token or
    // name.
    cache_ = core::OrderedJson::make_object();
    save_cache();
    log().info(QStringLiteral("Token cache cleared"));
}

namespace {

// One POST of a JSON body with the client's time limits; no retries (a sign-in is not idempotent).
core::http::Response post_json(const QString &url, const QString &ca_bundle, const QJsonObject &body) {
    core::http::SessionOptions options;
    options.connect_timeout = ServerAuthClient::REQUEST_TIMEOUT;
    options.timeout = ServerAuthClient::REQUEST_TIMEOUT; // the whole wait for the answer
    options.retries = 0;
    options.ca_bundle = ca_bundle;
    core::http::Session session(options);
    // Checked before post(), so a refused address gets no password. The exception is caught in
    // login() and register_user(), and its text becomes the result's error.
    if (!core::is_secure_server_url(url))
        throw core::ValueError(QStringLiteral("Refusing to send a password over plain HTTP to %1").arg(url));
    return session.post(url, core::http::RequestBody::json(body));
}

} // namespace

AuthResult ServerAuthClient::login(const QString &username, const QString &password) {
    log().info(QStringLiteral("Logging in user: %1").arg(username));
    try {
        const auto response = post_json(SERVER_URL + QStringLiteral("/api/auth/login"), ca_bundle_,
                                        {{"username", username}, {"password", password}});
        // Parsed before the status is checked, because an error answer may carry its own text in
        // "error". A 502 with an HTML body gives "Server error: 502".
        const auto body = json_object(response);
        if (response.status != 200) {
            const QString error = body && body->value("error").isString()
                                      ? body->value("error").toString()
                                      : QStringLiteral("Server error: %1").arg(response.status);
            log().error(QStringLiteral("Login failed: %1").arg(error));
            return AuthResult::failure(error);
        }
        if (!body) throw core::ValueError(QStringLiteral("The server's answer is not a JSON object"));
        if (body->value("status").toString() != QLatin1String("ok")) {
            // toVariant() also lets a number become text. A null gives an empty text, for which
            // AuthManager::login() puts in "Unknown error".
            const QString error = body->contains("message") ? body->value("message").toVariant().toString()
                                                            : QStringLiteral("Login failed");
            log().warning(QStringLiteral("Login failed: %1").arg(error));
            return AuthResult::failure(error);
        }
        // Both must be strings before the cache is touched, so an incomplete answer leaves the
        // earlier cached token as it was.
        if (!body->value("token").isString() || !body->value("username").isString())
            throw core::KeyError(QStringLiteral("The server's answer lacks the token or the user name"));
        AuthResult result;
        result.success = true;
        result.token = body->value("token").toString();
        result.username = body->value("username").toString();
        // A number and a string of digits such as "42" both give the id; -1 stands for an answer
        // without one.
        result.user_id = body->contains("user_id") ? body->value("user_id").toVariant().toLongLong() : -1;
        cache_ = core::OrderedJson::make_object({{QStringLiteral("token"), result.token},
                                                 {QStringLiteral("username"), result.username},
                                                 {QStringLiteral("cached_at"), core::local_iso_now()}});
        save_cache();
        log().info(QStringLiteral("Login successful: %1").arg(result.username));
        return result;
    } catch (const core::TimeoutError &) {
        // The timeout and connection handlers must stand before the one for std::exception: the
        // first match wins, and the general one would show the raw exception text instead of the
        // fixed message.
        log().error(QStringLiteral("Login timeout"));
        return AuthResult::failure(TIMEOUT_TEXT);
    } catch (const core::ConnectionError &) {
        log().error(QStringLiteral("Connection error"));
        return AuthResult::failure(NO_CONNECTION_TEXT);
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Login error: %1").arg(what(e)));
        return AuthResult::failure(what(e));
    }
}

AuthResult ServerAuthClient::register_user(const QString &username, const QString &password,
                                           const std::optional<QString> &email) {
    log().info(QStringLiteral("Registering user: %1").arg(username));
    try {
        const auto response = post_json(
            SERVER_URL + QStringLiteral("/api/auth/register"), ca_bundle_,
            {{"username", username}, {"password", password}, {"email", email ? QJsonValue(*email) : QJsonValue()}});
        // Only 201 counts as created; a 200 falls through to a failure. No token is read and
        // nothing is cached, so registering does not sign the user in.
        if (response.status == 201) {
            log().info(QStringLiteral("Registration successful: %1").arg(username));
            AuthResult result;
            result.success = true;
            result.message = QStringLiteral("Account created successfully");
            return result;
        }
        if (response.status == 409) return AuthResult::failure(QStringLiteral("Username already exists"));
        const auto body = json_object(response);
        // Caught by the last handler below, so a 500 with a plain text body yields this message as
        // the result's error.
        if (!body) throw core::ValueError(QStringLiteral("The server's answer is not a JSON object"));
        return AuthResult::failure(body->value("error").isString() ? body->value("error").toString()
                                                                   : QStringLiteral("Registration failed"));
    } catch (const core::TimeoutError &) {
        return AuthResult::failure(TIMEOUT_TEXT);
    } catch (const core::ConnectionError &) {
        return AuthResult::failure(NO_CONNECTION_TEXT);
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Registration error: %1").arg(what(e)));
        return AuthResult::failure(what(e));
    }
}

} // namespace eklo::study
