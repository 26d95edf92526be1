#pragma once
// The reader's account manager: the current user (signed in through the server, or the guest).
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace eklo::reader {

class FlaskUsersRepository;

inline constexpr int GUEST_USER_ID = -999;
inline constexpr const char *GUEST_USERNAME = "Guest";
inline constexpr const char *GUEST_ACCESS_LEVEL = "demo";
inline constexpr const char *AUTH_STATE_FILE = "auth_state.json";

class AuthManager {
    friend class AuthManagerTestPeer;

public:
    // `guest_books`: the books a guest may read. `users_repo` may be null (no sign-in service).
    // Empty state path: AUTH_STATE_FILE in reader_state_dir().
    AuthManager(FlaskUsersRepository *users_repo, QList<int> guest_books, const QString &state_path = {});

    static QVariantMap guest_user();

    bool is_guest_mode() const { return _guest_mode; }
    void activate_guest_mode();
    // Signs in through the users repository and makes the account the current user.
    QVariantMap login(const QString &username, const QString &password);
    // Makes `user` the current user (after a sign-in or a token check) and remembers the sign-in.
    void set_current_user(const QVariantMap &user, bool via_server);
    void logout();
    // Nothing: no restriction.
    std::optional<QList<int>> get_allowed_books() const;
    const QList<int> &guest_books() const { return guest_books_; }
    // The signed-in account's record (the guest's while in guest mode), nothing before a sign-in.
    const std::optional<QVariantMap> &current_user() const { return _current_user; }
    // Forgets the current user and leaves guest mode; the remembered sign-in stays.
    void clear_current_user() {
        _current_user.reset();
        _guest_mode = false;
    }

private:
    std::optional<QVariantMap> _current_user;
    bool _guest_mode = false;
    bool _signed_in_via_server = false;

    FlaskUsersRepository *users_repo_;
    QList<int> guest_books_;
    QString state_path_;
};

} // namespace eklo::reader
