#pragma once
// What a sign-in or registration gives back to the windows.
#include <QString>

namespace eklo::study {

struct AuthResult {
    bool success = false;
    QString username; // the name signed in (sign-in success)
    QString message;  // registration success
    QString error;    // any failure, a text for the user
    QString token;    // server sign-in only
    qint64 user_id = -1;

    static AuthResult failure(const QString &error) {
        AuthResult r;
        r.error = error;
        return r;
    }
};

} // namespace eklo::study
