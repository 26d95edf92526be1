#pragma once
// What tests reach of the account manager and the sign-in client beyond their public face: the
// current user and the token cache, set as a sign-in would have left them.
#include "eklo_reader/auth/auth_manager.h"
#include "eklo_reader/auth/server_auth_client.h"

namespace eklo::reader {

class AuthManagerTestPeer {
public:
    static std::optional<QVariantMap> &current_user(AuthManager &auth) { return auth._current_user; }
};

class ServerAuthClientTestPeer {
public:
    static QVariantMap &token_cache(ServerAuthClient &client) { return client._token_cache; }
};

} // namespace eklo::reader
