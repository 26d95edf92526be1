#pragma once
// The sign-in window: sign in to the central server, register, ask for a password reset, or go
// on as a guest. Modal over its parent; the network calls run off the UI thread.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace eklo::reader {

class AuthManager;
class FlaskUsersRepository;

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    // Shows itself at once; wait() returns when it has closed.
    LoginDialog(QWidget *parent, AuthManager *auth_manager, FlaskUsersRepository *users_repo);
    void wait();

    // True after a sign-in, or after the user chose to go on as a guest.
    bool authenticated = false;

    // For tests: the fields and buttons.
    QLineEdit *username_edit() const { return username_; }
    QLineEdit *password_edit() const { return password_; }
    QPushButton *sign_in_button() const { return sign_in_; }
    QPushButton *guest_button() const { return guest_; }
    QLabel *status_label() const { return status_; }

private:
    void start_sign_in();
    void start_register();
    void start_reset();
    void continue_as_guest();
    void set_busy(bool busy, const QString &text);

    AuthManager *auth_;
    FlaskUsersRepository *users_repo_;
    QLineEdit *username_;
    QLineEdit *password_;
    QLineEdit *email_;
    QPushButton *sign_in_;
    QPushButton *register_;
    QPushButton *reset_;
    QPushButton *guest_;
    QLabel *status_;
};

} // namespace eklo::reader
