/*
 * Collects the data for a new account, checks it locally and passes it to the shared AuthManager.
 * The create button runs _on_register(), which goes on to the manager only if validation_error()
 * finds nothing. A failed check or a refused registration shows a message and leaves the dialog
 * open with its entries, while success closes it.
 */
#include "eklo_study/ui/register_dialog.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_study/auth/auth_manager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::study {

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger(QStringLiteral("eklo.study.ui.register"));
    return logger;
}

// Counts Unicode code points instead of UTF-16 units, so an emoji that QString::size() counts as 2
// counts as 1 here. A letter followed by a separate combining accent still counts as 2.
qsizetype characters(const QString &text) { return text.toUcs4().size(); }

} // namespace

RegisterDialog::RegisterDialog(QWidget *parent, AuthManager &manager) : QDialog(parent), auth_manager(manager) {
    setWindowTitle(QStringLiteral("Create Account - Eklo Study Games"));
    setFixedSize(450, 450);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(0);
    auto *heading = new QLabel(QStringLiteral("Create New Account"), this);
    heading->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 14, true));
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    layout->addSpacing(20);

    // Adds a label, an entry and the gap below them to the layout, and returns the entry for the
    // member that keeps it. The dialog owns the widgets as their parent. The calls below therefore
    // fix the order of the fields on screen.
    const auto field = [&](const QString &label, bool secret, int space_below) {
        layout->addWidget(new QLabel(label, this));
        auto *entry = new QLineEdit(this);
        entry->setFixedWidth(toolkit::width_in_chars(entry->font(), 45));
        if (secret) entry->setEchoMode(QLineEdit::Password);
        layout->addWidget(entry);
        layout->addSpacing(space_below);
        return entry;
    };
    username_entry = field(QStringLiteral("Username: (min 3 characters)"), false, 15);
    email_entry = field(QStringLiteral("Email: (optional, for password recovery)"), false, 15);
    password_entry = field(QStringLiteral("Password: (min 6 characters)"), true, 15);
    confirm_entry = field(QStringLiteral("Confirm Password:"), true, 20);

    // The account mode is read once, while the dialog is built. It only selects the hint text; the
    // registration itself takes the same path in either mode.
    const bool offline = auth_manager.auth_mode == QLatin1String("OFFLINE");
    hint_label = new QLabel(offline ? QStringLiteral("Creating offline account.\n\nOffline accounts are stored locally "
                                                     "on this device.\nTo sync across devices, change AUTH_MODE to "
                                                     "'SERVER'.")
                                    : QString::fromUtf16(u"By creating an account, you can:\n• Sync your progress "
                                                         u"across devices\n• Access your stats from anywhere\n• "
                                                         u"Compete on leaderboards"),
                            this);
    hint_label->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 9));
    hint_label->setStyleSheet(QStringLiteral("color: grey"));
    hint_label->setAlignment(Qt::AlignLeft);
    layout->addWidget(hint_label);
    layout->addSpacing(20);

    auto *row = new QHBoxLayout;
    row->setSpacing(5);
    create_button = new QPushButton(QStringLiteral("Create Account"), this);
    create_button->setFixedWidth(toolkit::width_in_chars(create_button->font(), 18));
    cancel_button = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_button->setFixedWidth(toolkit::width_in_chars(cancel_button->font(), 15));
    for (auto *button : {create_button, cancel_button}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a text
        // field would then press one. With this off, registering takes a deliberate press of the
        // button.
        button->setAutoDefault(false);
        row->addWidget(button);
    }
    layout->addLayout(row);
    layout->addStretch(1);
    connect(create_button, &QPushButton::clicked, this, [this] { _on_register(); });
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    username_entry->setFocus();
}

// exec() runs its own event loop until the dialog closes, so the dialog can live on the stack. The
// outcome is not reported to the caller.
void RegisterDialog::open(QWidget *parent, AuthManager &manager) {
    RegisterDialog dialog(parent, manager);
    dialog.exec();
}

// Needs no dialog, only the texts. The order of the checks decides which message appears when
// several fail. The username is counted without outer spaces, so "  ab " has 2 characters and
// fails, while the password is counted and compared exactly as typed.
std::optional<QString> RegisterDialog::validation_error(const QString &username, const QString &email,
                                                        const QString &password, const QString &confirm) {
    if (characters(username.trimmed()) < 3) return QStringLiteral("Username must be at least 3 characters");
    if (characters(password) < 6) return QStringLiteral("Password must be at least 6 characters");
    if (password != confirm) return QStringLiteral("Passwords do not match");
    const QString mail = email.trimmed();
    // An empty address is accepted because the field is optional. Otherwise only the presence of
    // an '@' is checked.
    if (!mail.isEmpty() && !mail.contains(QLatin1Char('@'))) return QStringLiteral("Invalid email address");
    return std::nullopt;
}

bool RegisterDialog::_validate_inputs() {
    const auto error = validation_error(username_entry->text(), email_entry->text(), password_entry->text(),
                                        confirm_entry->text());
    if (!error) return true;
    toolkit::dialogs().show_warning(this, QStringLiteral("Registration"), *error);
    return false;
}

void RegisterDialog::_on_register() {
    if (!_validate_inputs()) return;
    // Trimmed in the same way as in validation_error(), so the name and address sent are the ones
    // that were checked. The password is passed on untrimmed, since it was also checked that way.
    const QString username = username_entry->text().trimmed();
    const QString email = email_entry->text().trimmed();
    log().debug(QStringLiteral("Registering %1 (email %2)").arg(username, email));
    // An empty address is passed as no value at all, so the manager can tell "not given" from a
    // text.
    const AuthResult result = auth_manager.register_user(
        username, password_entry->text(), email.isEmpty() ? std::nullopt : std::optional<QString>(email));
    if (result.success) {
        log().info(QStringLiteral("Registration successful: %1").arg(username));
        toolkit::dialogs().show_info(
            this, QStringLiteral("Success"),
            QStringLiteral("Account created successfully!\nPlease login with your credentials."));
        // Comes after the message, so the dialog stays behind it until the user has confirmed.
        // accept() then ends the exec() call in open().
        accept();
        return;
    }
    // The manager may report a failure without a text, and the fallback keeps the error box from
    // being empty. The dialog is not closed here, so the user can correct the entries and try
    // again.
    const QString error = result.error.isEmpty() ? QStringLiteral("Unknown error") : result.error;
    log().warning(QStringLiteral("Registration failed: %1").arg(error));
    toolkit::dialogs().show_error(this, QStringLiteral("Registration Failed"), error);
}

} // namespace eklo::study
