#pragma once
// The reader's users repository: accounts live on the central server.
#include "eklo_reader/auth/server_auth_client.h"

#include <memory>

namespace eklo::reader {

class FlaskUsersRepository {
public:
    explicit FlaskUsersRepository(std::unique_ptr<ServerAuthClient> server_client = nullptr);

    // The user record; raises as ServerAuthClient::login does.
    QVariantMap authenticate(const QString &username, const QString &password);
    QVariantMap register_user(const QString &username, const QString &password, const QString &email = {});
    QString request_password_reset(const QString &username_or_email);

    std::unique_ptr<ServerAuthClient> client;
};

} // namespace eklo::reader
