/*
 * Collects the credentials and runs sign-in, registration and password reset on a worker thread,
 * so the window keeps responding. Each start method checks its fields, disables the buttons, and
 * lets the worker use only copied values; the outcome comes back on the UI thread, which alone
 * touches the widgets. A sign-in hands the user to the auth manager and closes the window, while
 * registration and reset leave it open. Guest mode needs no network and closes at once.
 */
#include "eklo_reader/auth/login_dialog.h"

#include "eklo_core/errors.h"
#include "eklo_reader/auth/auth_manager.h"
#include "eklo_reader/auth/background_task.h"
#include "eklo_reader/auth/flask_users_repository.h"

#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace eklo::reader {

// Neither pointer is owned, so both objects must outlive the dialog. `auth_manager` is used
// without a null check; `users_repo` may be null, which leaves only guest mode and Cancel.
LoginDialog::LoginDialog(QWidget *parent, AuthManager *auth_manager, FlaskUsersRepository *users_repo)
    : QDialog(parent), auth_(auth_manager), users_repo_(users_repo) {
    setWindowTitle("Sign in to Eklo");
    setWindowModality(Qt::ApplicationModal);
    username_ = new QLineEdit(this);
    password_ = new QLineEdit(this);
    password_->setEchoMode(QLineEdit::Password);
    email_ = new QLineEdit(this);
    email_->setPlaceholderText("optional, for registration and password reset");
    auto *form = new QFormLayout;
    form->addRow("Username:", username_);
    form->addRow("Password:", password_);
    form->addRow("Email:", email_);
    sign_in_ = new QPushButton("Sign in", this);
    sign_in_->setDefault(true);
    register_ = new QPushButton("Register", this);
    reset_ = new QPushButton("Forgot password?", this);
    guest_ = new QPushButton("Continue as guest", this);
    auto *cancel = new QPushButton("Cancel", this);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(sign_in_, QDialogButtonBox::AcceptRole);
    buttons->addButton(register_, QDialogButtonBox::ActionRole);
    buttons->addButton(reset_, QDialogButtonBox::ActionRole);
    buttons->addButton(guest_, QDialogButtonBox::ActionRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Sign in with your Eklo account.", this));
    layout->addLayout(form);
    layout->addWidget(status_);
    layout->addWidget(buttons);

    connect(sign_in_, &QPushButton::clicked, this, &LoginDialog::start_sign_in);
    connect(register_, &QPushButton::clicked, this, &LoginDialog::start_register);
    connect(reset_, &QPushButton::clicked, this, &LoginDialog::start_reset);
    connect(guest_, &QPushButton::clicked, this, &LoginDialog::continue_as_guest);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    if (!users_repo_) {
        for (QPushButton *b : {sign_in_, register_, reset_}) b->setEnabled(false);
        status_->setText("The sign-in service is not available.");
    }
    show();
}

// Returns at once if the dialog is already closed: `finished` would not come again and the loop
// would never quit.
void LoginDialog::wait() {
    if (!isVisible()) return;
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    loop.exec();
}

void LoginDialog::set_busy(bool busy, const QString &text) {
    // Guest mode needs only an idle dialog, the other three also a repository. Cancel is not in
    // the list, so the user can leave during a call.
    for (QPushButton *b : {sign_in_, register_, reset_, guest_}) b->setEnabled(!busy && (b == guest_ || users_repo_));
    status_->setText(text);
}

void LoginDialog::start_sign_in() {
    const QString name = username_->text().trimmed();
    const QString password = password_->text();
    if (name.isEmpty() || password.isEmpty()) {
        status_->setText("Enter your username and password.");
        return;
    }
    set_busy(true, "Signing in...");
    // Copied so that the worker does not read the dialog, which may be gone before the call ends.
    FlaskUsersRepository *repo = users_repo_;
    // The background helper passes back only a text, so the user record travels in this shared
    // map. The worker fills it before the outcome is delivered, and both lambdas keep it alive.
    auto user = std::make_shared<QVariantMap>();
    run_in_background(
        this,
        [repo, name, password, user] {
            *user = repo->authenticate(name, password);
            return QString();
        },
        [this, user](const std::pair<bool, QString> &outcome) {
            if (!outcome.first) {
                // The error's message goes to the status line and the buttons work again for
                // another try.
                set_busy(false, outcome.second);
                return;
            }
            // The user is set before the dialog closes, so code that continues after wait() finds
            // the sign-in in place.
            auth_->set_current_user(*user, true);
            authenticated = true;
            // Stays busy on purpose: the buttons must not start another call in the 600 ms during
            // which the message is shown.
            set_busy(true, "Signed in as " + user->value("username").toString() + ".");
            // With `this` as the timer's context, the call is dropped if the dialog is destroyed
            // first.
            QTimer::singleShot(600, this, &QDialog::accept);
        });
}

// Creates the account but does not sign in; the fields keep their text, so the user can press Sign
// in next.
void LoginDialog::start_register() {
    const QString name = username_->text().trimmed();
    const QString password = password_->text();
    const QString email = email_->text().trimmed();
    if (name.isEmpty() || password.isEmpty()) {
        status_->setText("Choose a username and a password, then press Register.");
        return;
    }
    set_busy(true, "Creating the account...");
    FlaskUsersRepository *repo = users_repo_;
    run_in_background(
        this,
        [repo, name, password, email] {
            // An exception from the repository skips this value and arrives below as a failed
            // outcome.
            return repo->register_user(name, password, email).value("message").toString();
        },
        [this](const std::pair<bool, QString> &outcome) {
            set_busy(false, outcome.first ? outcome.second + " You can sign in now." : outcome.second);
        });
}

void LoginDialog::start_reset() {
    // The email field wins when both are filled; the username is only the fallback.
    QString who = email_->text().trimmed();
    if (who.isEmpty()) who = username_->text().trimmed();
    if (who.isEmpty()) {
        status_->setText("Enter your username or email, then press Forgot password?.");
        return;
    }
    set_busy(true, "Sending the request...");
    FlaskUsersRepository *repo = users_repo_;
    run_in_background(
        this, [repo, who] { return repo->request_password_reset(who); },
        [this](const std::pair<bool, QString> &outcome) { set_busy(false, outcome.second); });
}

void LoginDialog::continue_as_guest() {
    auth_->activate_guest_mode();
    authenticated = true;
    accept();
}

} // namespace eklo::reader
