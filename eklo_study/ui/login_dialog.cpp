/*
 * Asks for an account or an offline name and reports whether the user got in. The entries are
 * checked first and then handed to the AuthManager; a successful login and the offline path both
 * end in succeed, which closes the dialog and runs the callback. A failed login or a visit to the
 * register dialog leaves this dialog open for another try.
 */
#include "eklo_study/ui/login_dialog.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_study/auth/auth_manager.h"
#include "eklo_study/ui/register_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::study {

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger(QStringLiteral("eklo.study.ui.login"));
    return logger;
}

QLabel *grey_note(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 9));
    label->setStyleSheet(QStringLiteral("color: grey"));
    label->setAlignment(Qt::AlignCenter);
    // The dialog has a fixed width of 400 with margins of 20 on both sides, so a note longer than
    // 360 pixels has to wrap.
    label->setWordWrap(true);
    return label;
}

} // namespace

LoginDialog::LoginDialog(QWidget *parent, AuthManager &manager, std::function<void()> callback)
    : QDialog(parent), auth_manager(manager), on_success(std::move(callback)) {
    setWindowTitle(QStringLiteral("Eklo Study Games - Login / Register"));
    setFixedSize(400, 375);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(0);

    auto *welcome = new QLabel(QStringLiteral("Welcome to Eklo Study Games"), this);
    welcome->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 14, true));
    welcome->setAlignment(Qt::AlignCenter);
    layout->addWidget(welcome);
    layout->addSpacing(20);
    layout->addWidget(grey_note(QStringLiteral("Sign in with your Eklo server account"), this));
    layout->addSpacing(15);

    // Adds a label and its entry to the end of the layout, so the order of the calls is the order
    // on screen.
    const auto field = [&](const QString &label, bool secret) {
        layout->addWidget(new QLabel(label, this));
        auto *entry = new QLineEdit(this);
        entry->setFixedWidth(toolkit::width_in_chars(entry->font(), 40));
        if (secret) entry->setEchoMode(QLineEdit::Password);
        layout->addWidget(entry, 0, Qt::AlignHCenter);
        return entry;
    };
    username_entry = field(QStringLiteral("Username:"), false);
    layout->addSpacing(15);
    password_entry = field(QStringLiteral("Password:"), true);
    layout->addSpacing(20);

    auto *row = new QHBoxLayout;
    row->setSpacing(5);
    login_button = new QPushButton(QStringLiteral("Login"), this);
    register_button = new QPushButton(QStringLiteral("Register"), this);
    for (auto *button : {login_button, register_button}) {
        button->setFixedWidth(toolkit::width_in_chars(button->font(), 15));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in an entry
        // would then press one of them. With this off on all three buttons, Enter logs in only
        // through the password entry's returnPressed connection below.
        button->setAutoDefault(false);
        row->addWidget(button);
    }
    layout->addLayout(row);
    layout->addSpacing(15);
    offline_button = new QPushButton(QStringLiteral("Continue Offline"), this);
    offline_button->setFixedWidth(toolkit::width_in_chars(offline_button->font(), 30));
    offline_button->setAutoDefault(false);
    layout->addWidget(offline_button, 0, Qt::AlignHCenter);
    layout->addWidget(grey_note(QStringLiteral("Server accounts use the same login as Eklo Vuvaro."), this));
    layout->addStretch(1);

    connect(login_button, &QPushButton::clicked, this, [this] { _on_login(); });
    connect(register_button, &QPushButton::clicked, this, [this] { _on_register(); });
    connect(offline_button, &QPushButton::clicked, this, [this] { _on_offline(); });
    connect(password_entry, &QLineEdit::returnPressed, this, [this] { _on_login(); });

    // With a remembered name only the password is left to type, so the focus goes there; without
    // one, or with an empty one, it starts at the username.
    if (const auto last = auth_manager.get_last_username(); last && !last->isEmpty()) {
        username_entry->setText(*last);
        password_entry->setFocus();
    } else {
        username_entry->setFocus();
    }
}

// Blocks until the dialog closes. The result is true after an offline login as well, so a caller
// that needs a server login has to ask the manager.
bool LoginDialog::open(QWidget *parent, AuthManager &manager, std::function<void()> callback) {
    LoginDialog dialog(parent, manager, std::move(callback));
    dialog.exec();
    return dialog.login_successful;
}

// The flag is set before accept, and the callback runs after it, when the dialog is already hidden
// but still exists. open returns only once the callback has finished, so a long callback delays
// its caller.
void LoginDialog::succeed() {
    login_successful = true;
    accept();
    if (on_success) on_success();
}

void LoginDialog::_on_login() {
    // Spaces around the username are dropped, but the password is passed on exactly as typed,
    // since spaces may belong to it.
    const QString username = username_entry->text().trimmed();
    const QString password = password_entry->text();
    if (username.isEmpty()) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Login"), QStringLiteral("Please enter username"));
        return;
    }
    if (password.isEmpty()) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Login"), QStringLiteral("Please enter password"));
        return;
    }
    const AuthResult result = auth_manager.login(username, password);
    if (result.success) {
        log().info(QStringLiteral("Login successful: %1").arg(username));
        toolkit::dialogs().show_info(this, QStringLiteral("Login"), QStringLiteral("Welcome back, %1!").arg(username));
        succeed();
        return;
    }
    // A failure without a message still gets a text, so neither the log line nor the error box is
    // empty. The entries keep their contents for the next try.
    const QString error = result.error.isEmpty() ? QStringLiteral("Unknown error") : result.error;
    log().warning(QStringLiteral("Login failed: %1").arg(error));
    toolkit::dialogs().show_error(this, QStringLiteral("Login Failed"), error);
}

// Does not call succeed, so after registering the user still has to log in or continue offline
// here.
void LoginDialog::_on_register() { RegisterDialog::open(this, auth_manager); }

// The password entry is not read. Example: "  anna " logs in offline as "anna", and a blank entry
// as "offline_user".
void LoginDialog::_on_offline() {
    QString name = username_entry->text().trimmed();
    if (name.isEmpty()) name = QStringLiteral("offline_user");
    auth_manager.login_offline(name);
    log().info(QStringLiteral("Offline login: %1").arg(name));
    toolkit::dialogs().show_info(this, QStringLiteral("Offline Mode"),
                                 QStringLiteral("Logged in as %1 (offline mode)").arg(name));
    succeed();
}

} // namespace eklo::study
