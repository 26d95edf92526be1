#pragma once
// The sign-in dialog over the shared AuthManager: sign in at the server, start an offline
// session under a name, or open the registration dialog. Its texts are fixed English texts.
#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

namespace eklo::study {

class AuthManager;

class LoginDialog : public QDialog {
public:
    // Builds the dialog; open() shows it modally and waits until it is closed.
    LoginDialog(QWidget *parent, AuthManager &auth_manager, std::function<void()> on_success = {});
    // Builds, shows modally and waits; true when a sign-in or offline start succeeded.
    static bool open(QWidget *parent, AuthManager &auth_manager, std::function<void()> on_success = {});

    AuthManager &auth_manager;
    std::function<void()> on_success;
    bool login_successful = false;
    QLineEdit *username_entry = nullptr;
    QLineEdit *password_entry = nullptr;
    QPushButton *login_button = nullptr;
    QPushButton *register_button = nullptr;
    QPushButton *offline_button = nullptr;

private:
    void _on_login();
    void _on_register();
    void _on_offline();
    void succeed();
};

} // namespace eklo::study
