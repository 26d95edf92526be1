/*
 * Forwards account operations to the client it owns, adding no checks or state of its own, so
 * results and exceptions are the client's.
 */
#include "eklo_reader/auth/flask_users_repository.h"

namespace eklo::reader {

// Without a client it makes one with default settings, so the methods below can use `client`
// unchecked.
FlaskUsersRepository::FlaskUsersRepository(std::unique_ptr<ServerAuthClient> server_client)
    : client(server_client ? std::move(server_client) : std::make_unique<ServerAuthClient>()) {}

QVariantMap FlaskUsersRepository::authenticate(const QString &username, const QString &password) {
    return client->login(username, password);
}

QVariantMap FlaskUsersRepository::register_user(const QString &username, const QString &password,
                                                const QString &email) {
    return client->register_user(username, password, email);
}

QString FlaskUsersRepository::request_password_reset(const QString &username_or_email) {
    return client->request_password_reset(username_or_email);
}

} // namespace eklo::reader
