#pragma once
// Sign-in and registration requests to the central server, and the token cache of the last
// server sign-in (".study_token_cache.json" of the study folder, owner-only).
#include "eklo_core/ordered_json.h"
#include "eklo_study/auth/auth_result.h"

#include <QString>

#include <optional>

namespace eklo::study {

struct ServerAuthOptions {
    QString server_url;       // empty: the suite's server address (EKLO_SERVER_URL)
    QString token_cache_file; // empty: ".study_token_cache.json" in the study folder
    QString ca_bundle;        // trusted roots instead of the system's (tests)
};

class ServerAuthClient {
public:
    static constexpr double REQUEST_TIMEOUT = 3.0; // connecting, and waiting for the answer

    explicit ServerAuthClient(ServerAuthOptions options = {});

    QString SERVER_URL;
    QString TOKEN_CACHE_FILE;

    AuthResult login(const QString &username, const QString &password);
    AuthResult register_user(const QString &username, const QString &password,
                             const std::optional<QString> &email = std::nullopt);
    std::optional<QString> get_cached_token() const;
    std::optional<QString> get_cached_username() const;
    void clear_cache();

private:
    void load_cache();
    void save_cache();

    QString ca_bundle_;
    core::OrderedJson cache_ = core::OrderedJson::make_object();
};

} // namespace eklo::study
