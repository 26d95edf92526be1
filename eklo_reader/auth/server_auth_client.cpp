/*
 * Handles accounts on the server and remembers the sign-in between runs in a private JSON file.
 * Construction loads a stored token if it belongs to the same server; login replaces it,
 * verification refreshes or drops it, and logout removes it. The token lives both in the cache map
 * and in the API client, so the two must change together. Error statuses become typed exceptions
 * in one place, while verification and logout log network errors instead of raising them.
 */
#include "eklo_reader/auth/server_auth_client.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"
#include "eklo_reader/core/reader_state_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace eklo::reader {

namespace {
const core::Logger &log() {
    static const auto logger = core::get_logger("eklo.reader.auth");
    return logger;
}
} // namespace

ServerAuthClient::ServerAuthClient(const QString &server_url, const QString &cache_path, bool verify_ssl)
    : SERVER_URL(server_url.isEmpty() ? resolve_server_url() : server_url), api(SERVER_URL, verify_ssl),
      cache_path_(cache_path.isEmpty() ? QDir(reader_state_dir()).filePath(TOKEN_CACHE_FILE) : cache_path) {
    while (SERVER_URL.endsWith('/')) SERVER_URL.chop(1);
    API_BASE_URL = SERVER_URL + "/api";
    api.base_url = SERVER_URL;
    if (QFileInfo::exists(cache_path_)) {
        // A cache left readable by others is tightened before use.
        QFile::setPermissions(cache_path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QJsonValue cached = core::read_json_file(cache_path_, QJsonObject());
        const QVariantMap entries = cached.toObject().toVariantMap();
        // A token issued by another server is never sent here.
        if (entries.value("server").toString() == SERVER_URL && !entries.value("token").toString().isEmpty()) {
            // Loading does not ask the server; whether the token still holds is learned from
            // verify_token().
            _token_cache = entries;
            api.token = entries.value("token").toString();
        }
    }
}

std::optional<QString> ServerAuthClient::token() const {
    const QString t = _token_cache.value("token").toString();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

// Gives a user only together with a token, so a leftover record alone does not count as a sign-in.
std::optional<QVariantMap> ServerAuthClient::cached_user() const {
    if (!token()) return std::nullopt;
    const QVariantMap user = _token_cache.value("user").toMap();
    if (user.isEmpty()) return std::nullopt;
    return user;
}

void ServerAuthClient::store_cache() {
    write_private_file(cache_path_, core::to_json_text(QJsonObject::fromVariantMap(_token_cache), 2) + "\n");
}

// Clears all three copies: the map, the API client's token and the file. Leaving the file would
// bring the sign-in back at the next start.
void ServerAuthClient::clear_cache() {
    _token_cache.clear();
    api.token.clear();
    QFile::remove(cache_path_);
}

// Called before anything secret goes into a request; it throws, so the request is never built.
void ServerAuthClient::require_secure_url() const {
    if (!is_secure_server_url(SERVER_URL))
        throw core::ValueError(
            "Refusing to send the password or sign-in token over plain HTTP to " + SERVER_URL +
            ": the server address must start with https:// (plain http:// is only for this machine)");
}

// Sorts failures by who can act on them: 401 and 403 become PermissionError, 500 and above
// ConnectionError, and the rest, such as 409, ValueError with the server's text.
QVariantMap ServerAuthClient::check(const ApiResponse &response) const {
    if (response.ok()) return response.json().toVariantMap();
    const QString text = response.error_text();
    if (response.status == 401 || response.status == 403) throw core::PermissionError(text);
    if (response.status >= 500) throw core::ConnectionError("Server error: " + text);
    throw core::ValueError(text);
}

QVariantMap ServerAuthClient::login(const QString &username, const QString &password, const QString &device_name) {
    require_secure_url();
    // Signs in through a copy without a token, so an old one is not sent along. `api` itself
    // changes only after success, and a failed login keeps the earlier sign-in.
    FlaskAPIClient anonymous = api;
    anonymous.token.clear();
    const QVariantMap answer = check(anonymous.post(
        "/api/auth/login", QJsonObject{{"username", username}, {"password", password}, {"device_name", device_name}}));
    const QString new_token = answer.value("token").toString();
    if (new_token.isEmpty()) throw core::ConnectionError("The server gave no sign-in token");
    QVariantMap user = answer.value("user").toMap();
    // If the answer has no "user" object, its top level serves as the record. It then holds the
    // token too, which is taken out so that callers and the cached record don't carry it.
    if (user.isEmpty()) user = answer;
    user.remove("token");
    _token_cache = QVariantMap{{"token", new_token},
                               {"username", user.value("username", username)},
                               {"user_id", user.value("user_id")},
                               {"expires_at", answer.value("expires_at")},
                               {"server", SERVER_URL},
                               {"user", user}};
    api.token = new_token;
    try {
        store_cache();
    } catch (const core::Error &e) {
        // A failed write is only logged: the sign-in is already held in memory and works until the
        // program ends.
        log().warning("Could not store the sign-in: " + e.message());
    }
    log().info("Signed in as " + _token_cache.value("username").toString());
    return user;
}

// False does not always mean that the token is void: a network failure or a 500 keeps the cache
// for a later try, and only a 401 or 403 clears it.
bool ServerAuthClient::verify_token() {
    if (!token()) return false;
    if (!is_secure_server_url(SERVER_URL)) {
        log().warning("The saved sign-in is not sent over plain HTTP to " + SERVER_URL);
        return false;
    }
    ApiResponse response;
    try {
        response = api.get("/api/auth/verify", 10.0);
    } catch (const core::Error &e) {
        log().warning("Token check failed: " + e.message());
        return false;
    }
    if (response.status == 401 || response.status == 403) {
        log().info("The server no longer accepts the saved sign-in");
        clear_cache();
        return false;
    }
    const QJsonObject answer = response.json();
    // A success status alone is not enough; the answer must also say "valid": true.
    if (!response.ok() || !answer.value("valid").toBool()) return false;
    const QVariantMap user = answer.value("user").toObject().toVariantMap();
    // An answer without a user leaves the stored name and id as they were.
    if (!user.isEmpty()) {
        _token_cache.insert("user", user);
        _token_cache.insert("username", user.value("username"));
        _token_cache.insert("user_id", user.value("user_id"));
    }
    _token_cache.insert("expires_at", answer.value("expires_at").toString());
    try {
        store_cache();
    } catch (const core::Error &e) {
        log().warning("Could not store the sign-in: " + e.message());
    }
    return true;
}

void ServerAuthClient::logout() {
    if (token() && is_secure_server_url(SERVER_URL)) {
        try {
            // Sent before the cache is cleared, because the request needs the token. If it fails,
            // the local sign-in is removed all the same.
            api.post("/api/auth/logout", QJsonObject(), 10.0);
        } catch (const core::Error &e) {
            log().warning("Sign-out could not reach the server: " + e.message());
        }
    }
    clear_cache();
}

QVariantMap ServerAuthClient::register_user(const QString &username, const QString &password, const QString &email) {
    require_secure_url();
    QJsonObject body{{"username", username}, {"password", password}};
    // An empty address is sent as JSON null, not as an empty string.
    body.insert("email", email.isEmpty() ? QJsonValue() : QJsonValue(email));
    return check(api.post("/api/auth/register", body));
}

QString ServerAuthClient::request_password_reset(const QString &username_or_email) {
    // An '@' anywhere decides which field the server gets, so a username containing one is sent as
    // "email".
    const QString key = username_or_email.contains('@') ? "email" : "username";
    return check(api.post("/api/auth/password/reset-request", QJsonObject{{key, username_or_email}}))
        .value("message")
        .toString();
}

QString ServerAuthClient::setup_password(const QString &setup_token, const QString &password) {
    require_secure_url();
    // The setup token goes in the body as proof of the request. The result is the server's
    // message, or an empty string if it sent none.
    return check(api.post("/api/auth/password/setup", QJsonObject{{"token", setup_token}, {"password", password}}))
        .value("message")
        .toString();
}

// Works like setup_password(), but with a reset token and its own endpoint; neither stores a
// sign-in, so login() must follow.
QString ServerAuthClient::reset_password(const QString &reset_token, const QString &password) {
    require_secure_url();
    return check(api.post("/api/auth/password/reset", QJsonObject{{"token", reset_token}, {"password", password}}))
        .value("message")
        .toString();
}

} // namespace eklo::reader
