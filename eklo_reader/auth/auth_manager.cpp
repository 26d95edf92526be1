/*
 * Keeps the current user with two flags, guest mode and sign-in through the server, and derives
 * the readable books from them. login() and other sign-ins meet in set_current_user(), which also
 * writes a small state file; logout() undoes both. The flags decide whether logout() contacts the
 * server and which book list applies.
 */
#include "eklo_reader/auth/auth_manager.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/permissions.h"
#include "eklo_core/stored_files.h"
#include "eklo_reader/auth/flask_users_repository.h"
#include "eklo_reader/core/reader_state_dir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonObject>

namespace eklo::reader {

namespace {
const core::Logger &log() {
    // Created on first use, so it does not depend on the order of static initialisation.
    static const auto logger = core::get_logger("eklo.reader.auth");
    return logger;
}
} // namespace

AuthManager::AuthManager(FlaskUsersRepository *users_repo, QList<int> guest_books, const QString &state_path)
    : users_repo_(users_repo), guest_books_(std::move(guest_books)),
      state_path_(state_path.isEmpty() ? QDir(reader_state_dir()).filePath(AUTH_STATE_FILE) : state_path) {}

// The null book list sets no limit by itself; in guest mode get_allowed_books() answers from
// guest_books_ before it looks at this record.
QVariantMap AuthManager::guest_user() {
    return {{"user_id", GUEST_USER_ID},
            {"username", GUEST_USERNAME},
            {"access_level", GUEST_ACCESS_LEVEL},
            {"allowed_books", QVariant()},
            {"permissions", QVariantMap()}};
}

void AuthManager::activate_guest_mode() {
    _current_user = guest_user();
    _guest_mode = true;
    _signed_in_via_server = false;
}

QVariantMap AuthManager::login(const QString &username, const QString &password) {
    if (!users_repo_) throw core::ConnectionError("The sign-in service is not available");
    // If this throws, the current user and the state file stay as they were.
    const QVariantMap user = users_repo_->authenticate(username, password);
    set_current_user(user, true);
    return user;
}

void AuthManager::set_current_user(const QVariantMap &user, bool via_server) {
    _current_user = user;
    _guest_mode = false;
    _signed_in_via_server = via_server;
    // Who signed in and when; never the token or the password.
    const QJsonObject state{{"username", user.value("username").toString()},
                            {"user_id", QJsonValue::fromVariant(user.value("user_id"))},
                            {"via_server", via_server},
                            {"signed_in_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
    // The user is already set in memory, so a failed write is logged and the sign-in still holds
    // for this session.
    try {
        core::write_json_file(state_path_, state);
    } catch (const core::Error &e) {
        log().warning("Could not store the sign-in state: " + e.message());
    }
}

void AuthManager::logout() {
    // Runs before the flag is cleared, since the flag decides whether there is a server session to
    // end.
    if (_signed_in_via_server && users_repo_ && users_repo_->client) users_repo_->client->logout();
    QFile::remove(state_path_);
    _current_user.reset();
    _guest_mode = false;
    _signed_in_via_server = false;
}

std::optional<QList<int>> AuthManager::get_allowed_books() const {
    if (_guest_mode) return guest_books_;
    if (!_current_user) return std::nullopt;
    if (_current_user->value("access_level").toString() == "guest") return guest_books_;
    const QVariantMap snapshot = core::normalize_permissions(_current_user->value("permissions"));
    const QVariantMap reader = snapshot.value("reader").toMap();
    // A non-null list in the permissions takes precedence over the account's own. If it yields 3
    // and 5 while the account lists 8, the result is 3 and 5. When it yields nothing, the
    // account's list is used.
    if (reader.contains("allowed_books") && !reader.value("allowed_books").isNull()) {
        if (const auto ids = core::reader_allowed_books(snapshot)) return ids;
    }
    return core::book_id_list(_current_user->value("allowed_books"));
}

} // namespace eklo::reader
