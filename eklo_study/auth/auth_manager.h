#pragma once
// Who is signed in to the study application, and whether the session is an offline one. The
// stored session (and, in offline operation, the local accounts) live in ".study_auth.json" of the
// study folder; server sign-ins go through ServerAuthClient. Apart from the constructor, which
// raises when the folder cannot be made, nothing here raises: failures are result texts or log
// lines. Passwords and tokens are never logged.
#include "eklo_core/ordered_json.h"
#include "eklo_study/auth/auth_result.h"
#include "eklo_study/auth/server_auth.h"

#include <QString>

#include <memory>
#include <optional>

namespace eklo::study {

class AuthManager {
public:
    // How the shipped build signs in; anything other than "SERVER" means local accounts only.
    static constexpr const char *AUTH_MODE = "SERVER";

    struct Options {
        QString auth_file; // empty: ".study_auth.json" in the study folder
        QString auth_mode = AUTH_MODE;
        ServerAuthOptions server; // used in "SERVER" operation
    };

    explicit AuthManager(Options options);
    AuthManager() : AuthManager(Options{}) {}

    QString auth_mode;
    QString auth_file;

    AuthResult login(const QString &username, const QString &password);
    AuthResult register_user(const QString &username, const QString &password,
                             const std::optional<QString> &email = std::nullopt);
    AuthResult login_offline(const QString &username);
    void logout();

    bool is_logged_in() const { return current_user_.has_value(); }
    std::optional<QString> get_current_user() const { return current_user_; }
    bool is_offline_mode() const { return offline_; }
    std::optional<QString> get_last_username() const;
    bool server_mode() const { return auth_mode == QLatin1String("SERVER"); }
    ServerAuthClient *server_client() const { return server_client_.get(); }

    // SHA-256 of the UTF-8 password, 64 lowercase hexadecimal digits (the local accounts' form).
    static QString password_digest(const QString &password);

private:
    void _load_auth();
    void _save_auth();
    void start_session(const QString &username, bool offline);

    core::OrderedJson data_ = core::OrderedJson::make_object();
    std::optional<QString> current_user_;
    bool offline_ = false;
    std::unique_ptr<ServerAuthClient> server_client_;
};

} // namespace eklo::study
