/*
 * Keeps the signed-in user in memory and in a JSON file, and checks credentials either through a
 * server client or against local password digests. The constructor restores a stored session first
 * and creates the client only in server operation. Every kind of sign-in ends in start_session(),
 * which puts the session into data_, saves the whole of data_ and then sets the current user.
 * Because data_ holds the complete file, members this code does not know survive each save. File
 * errors on loading and saving end up in the log, so a session also works when it could not be
 * stored.
 */
#include "eklo_study/auth/auth_manager.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_study/auth/account_json.h"
#include "eklo_study/utils/study_home.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

namespace eklo::study {

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger(QStringLiteral("eklo.study.auth"));
    return logger;
}

QString what(const std::exception &e) { return QString::fromUtf8(e.what()); }

} // namespace

AuthManager::AuthManager(Options options)
    : auth_mode(options.auth_mode),
      auth_file(options.auth_file.isEmpty() ? study_home_file(QStringLiteral(".study_auth.json")) : options.auth_file) {
    if (!QDir().mkpath(QFileInfo(auth_file).absolutePath()))
        throw core::OSError(QStringLiteral("Cannot create the folder of %1").arg(auth_file));
    _load_auth();
    if (server_mode()) {
        server_client_ = std::make_unique<ServerAuthClient>(options.server);
        log().info(QStringLiteral("Server-based authentication enabled"));
    } else {
        log().info(QStringLiteral("Offline authentication enabled"));
    }
}

QString AuthManager::password_digest(const QString &password) {
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());
}

void AuthManager::_load_auth() {
    data_ = core::OrderedJson::make_object();
    current_user_.reset();
    offline_ = false;
    if (!QFile::exists(auth_file)) return;
    try {
        core::OrderedJson data = read_account_json(auth_file);
        const core::OrderedJson *session = data.find(QStringLiteral("session"));
        // Checked before data_ is assigned: for a file like {"session": "anna"} the throw leads to
        // the handler below and nothing of the file is kept, so the next save replaces it.
        if (session && !session->object) throw core::ValueError(QStringLiteral("the session is not an object"));
        data_ = std::move(data);
        log().info(QStringLiteral("Authentication data loaded"));
        // A file without a session still counts as loaded: its other members, local accounts
        // included, stay in data_ for later sign-ins and saves.
        if (!session) return;
        const QString name = session->value(QStringLiteral("username")).scalar.toString();
        if (name.isEmpty()) return;
        current_user_ = name;
        offline_ = session->value(QStringLiteral("offline")).scalar.toBool(false);
        log().info(QStringLiteral("Restored session: %1 (offline=%2)").arg(name, offline_ ? "True" : "False"));
    } catch (const std::exception &e) {
        data_ = core::OrderedJson::make_object();
        current_user_.reset();
        offline_ = false;
        log().error(QStringLiteral("Failed to load auth data: %1").arg(what(e)));
    }
}

void AuthManager::_save_auth() {
    try {
        write_account_json(auth_file, data_);
        log().info(QStringLiteral("Authentication data saved"));
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Failed to save auth data: %1").arg(what(e)));
    }
}

void AuthManager::start_session(const QString &username, bool offline) {
    // An existing session is replaced at its place among the members. Local accounts that login()
    // has just put into data_ are written by the same save.
    data_.set(QStringLiteral("session"),
              core::OrderedJson::make_object({{QStringLiteral("username"), username},
                                              {QStringLiteral("mode"), offline ? "offline" : "server"},
                                              {QStringLiteral("offline"), offline}}));
    _save_auth();
    current_user_ = username;
    offline_ = offline;
}

// Looks at data_ and not at current_user_: a stored empty name comes back as an empty string here
// although _load_auth() signed nobody in. After logout() there is no session, hence nullopt.
std::optional<QString> AuthManager::get_last_username() const {
    const core::OrderedJson *session = data_.find(QStringLiteral("session"));
    if (!session) return std::nullopt;
    const auto *name = session->find(QStringLiteral("username"));
    if (!name || !name->scalar.isString()) return std::nullopt;
    return name->scalar.toString();
}

AuthResult AuthManager::login(const QString &username, const QString &password) {
    if (server_mode()) {
        AuthResult result = server_client_->login(username, password);
        if (!result.success) {
            if (result.error.isEmpty()) result.error = QStringLiteral("Unknown error");
            log().warning(QStringLiteral("Server login failed: %1").arg(result.error));
            return result;
        }
        const QString name = result.username.isEmpty() ? username : result.username;
        log().info(QStringLiteral("Server login successful: %1").arg(username));
        start_session(name, false);
        result.username = name;
        return result;
    }
    const QString digest = password_digest(password);
    // The local variable is a copy of the stored member; a missing one, or one that is not an
    // object, starts as an empty object. Changes count only once they are set back into data_.
    core::OrderedJson users = data_.value(QStringLiteral("offline_users"));
    if (!users.object) users = core::OrderedJson::make_object();
    if (const auto *account = users.find(username)) {
        if (account->value(QStringLiteral("password_hash")).scalar.toString() != digest) {
            log().warning(QStringLiteral("Invalid password for offline user %1").arg(username));
            return AuthResult::failure(QStringLiteral("Invalid password"));
        }
    } else {
        // A name not yet known gets an account with this password on its first login, so "maria"
        // may sign in without registering; later logins must match the digest.
        users.set(username, core::OrderedJson::make_object({{QStringLiteral("password_hash"), digest},
                                                            {QStringLiteral("created_at"), "offline"}}));
        data_.set(QStringLiteral("offline_users"), users);
    }
    start_session(username, true);
    log().info(QStringLiteral("Offline login successful: %1").arg(username));
    AuthResult result;
    result.success = true;
    result.username = username;
    return result;
}

AuthResult AuthManager::register_user(const QString &username, const QString &password,
                                      const std::optional<QString> &email) {
    // Lengths in characters (code points), as a user counts them.
    if (username.toUcs4().size() < 3)
        return AuthResult::failure(QStringLiteral("Username must be at least 3 characters"));
    // Both length checks come before the mode is looked at, so they apply to server registration
    // too, and for "ab" with "123" the name is reported.
    if (password.toUcs4().size() < 6)
        return AuthResult::failure(QStringLiteral("Password must be at least 6 characters"));
    if (server_mode()) return server_client_->register_user(username, password, email);
    core::OrderedJson users = data_.value(QStringLiteral("offline_users"));
    if (!users.object) users = core::OrderedJson::make_object();
    if (users.find(username)) return AuthResult::failure(QStringLiteral("Username already exists"));
    users.set(username,
              core::OrderedJson::make_object(
                  {{QStringLiteral("password_hash"), password_digest(password)},
                   {QStringLiteral("email"), email ? core::OrderedJson(*email) : core::OrderedJson(QJsonValue())},
                   {QStringLiteral("created_at"), "offline"}}));
    data_.set(QStringLiteral("offline_users"), users);
    // Saved here because registration does not go through start_session(); whoever is signed in
    // stays so.
    _save_auth();
    log().info(QStringLiteral("Offline registration successful: %1").arg(username));
    AuthResult result;
    result.success = true;
    result.message = QStringLiteral("Account created successfully (offline)");
    return result;
}

AuthResult AuthManager::login_offline(const QString &username) {
    start_session(username, true);
    log().info(QStringLiteral("Offline login (no password): %1").arg(username));
    AuthResult result;
    result.success = true;
    result.username = username;
    return result;
}

void AuthManager::logout() {
    const QString name = current_user_.value_or(QString());
    // Only the session goes; accounts and other members keep their order. A later sign-in adds the
    // session anew at the end.
    data_.members.removeIf([](const auto &member) { return member.first == QLatin1String("session"); });
    _save_auth();
    current_user_.reset();
    offline_ = false;
    // There is a client only in server operation. After an offline session there the cached token
    // is dropped as well.
    if (server_client_) server_client_->clear_cache();
    log().info(QStringLiteral("User logged out: %1").arg(name));
}

} // namespace eklo::study
