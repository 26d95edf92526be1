#pragma once
// Sign-in against the central server, with the token cache of the last sign-in kept in the state
// folder in a file only its owner may read.
#include "eklo_core/private_file.h"
#include "eklo_core/server_address.h"
#include "eklo_reader/auth/flask_api_client.h"

#include <QString>
#include <QVariantMap>
#include <optional>

namespace eklo::reader {

using core::DEFAULT_SERVER_URL;
using core::is_secure_server_url;
using core::resolve_server_url;
using core::SERVER_URL_ENV;
using core::write_private_file;
inline constexpr const char *TOKEN_CACHE_FILE = "auth_token_cache.json";

class ServerAuthClient {
    friend class ServerAuthClientTestPeer;

public:
    // Empty arguments: resolve_server_url() and TOKEN_CACHE_FILE in reader_state_dir().
    explicit ServerAuthClient(const QString &server_url = {}, const QString &cache_path = {}, bool verify_ssl = true);

    // The user record of the account (see the server's API description). A refused sign-in raises
    // PermissionError with the server's text, bad input or a plain http:// address that is not
    // this machine's ValueError, an unreachable server ConnectionError or TimeoutError.
    QVariantMap login(const QString &username, const QString &password, const QString &device_name = "desktop-reader");
    // True when the cached token is still accepted; a token the server rejects is removed.
    bool verify_token();
    // Revokes the token on the server (failures ignored) and empties the cache.
    void logout();

    QVariantMap register_user(const QString &username, const QString &password, const QString &email = {});
    // The server's message; it never tells whether the account exists.
    QString request_password_reset(const QString &username_or_email);
    QString setup_password(const QString &setup_token, const QString &password);
    QString reset_password(const QString &reset_token, const QString &password);

    std::optional<QString> token() const;
    // The user record of the last sign-in or token check.
    std::optional<QVariantMap> cached_user() const;
    // The last sign-in's cache ("token", "username", "expires_at", ...), empty when signed out.
    const QVariantMap &token_cache() const { return _token_cache; }

    const QString &cache_path() const { return cache_path_; }

    QString SERVER_URL;
    QString API_BASE_URL;
    FlaskAPIClient api;

private:
    QVariantMap _token_cache;

    void store_cache();
    void clear_cache();
    QVariantMap check(const ApiResponse &response) const;
    // ValueError for a plain-HTTP address off this machine, before anything is sent.
    void require_secure_url() const;

    QString cache_path_;
};

} // namespace eklo::reader
