#pragma once
// The registration dialog over the shared AuthManager. Registering never signs the user in.
#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace eklo::study {

class AuthManager;

class RegisterDialog : public QDialog {
public:
    RegisterDialog(QWidget *parent, AuthManager &auth_manager);
    // Builds, shows modally and waits until it is closed.
    static void open(QWidget *parent, AuthManager &auth_manager);

    // The first failing check's text, or nothing when the fields may be sent.
    static std::optional<QString> validation_error(const QString &username, const QString &email,
                                                   const QString &password, const QString &confirm);

    AuthManager &auth_manager;
    QLineEdit *username_entry = nullptr;
    QLineEdit *email_entry = nullptr;
    QLineEdit *password_entry = nullptr;
    QLineEdit *confirm_entry = nullptr;
    QLabel *hint_label = nullptr;
    QPushButton *create_button = nullptr;
    QPushButton *cancel_button = nullptr;

private:
    bool _validate_inputs();
    void _on_register();
};

} // namespace eklo::study
