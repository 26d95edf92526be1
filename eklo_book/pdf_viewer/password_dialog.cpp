/*
 * Asks for an open password, an optional owner password and the allowed actions, then writes a
 * protected copy of one PDF. The constructor builds the widgets only if the PDF library check
 * passes, and the buttons lead to the private methods. _set_password reads the entries once,
 * checks them from the cheapest test to the confirmation question, and only then opens the source.
 * Failures while opening or writing are logged and shown in a dialog, and the window stays open
 * for another try.
 */
#include "eklo_book/pdf_viewer/password_dialog.h"

#include "eklo_book/pdf_viewer/page_orders.h"
#include "eklo_book/pdf_viewer/pdf_tool_widgets.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/activity_bar.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book::pdf_viewer {

namespace {

const QString WARNING = QStringLiteral("Warning");

// The echo mode hides the characters on screen only; text() still returns what was typed, which
// the checks and the copy button rely on.
QLineEdit *masked(QWidget *parent) {
    auto *entry = new QLineEdit(parent);
    entry->setEchoMode(QLineEdit::Password);
    return entry;
}

} // namespace

PasswordDialog::PasswordDialog(QWidget *parent, const QString &path)
    : toolkit::TopWindow(parent), _PDFWindowMixin(static_cast<toolkit::TopWindow &>(*this)), source_path_(path) {
    setWindowTitle(QStringLiteral("Set PDF Password"));
    resize(600, 470);
    // When the check fails the window is destroyed before _build runs, so the public widget
    // pointers stay null. Whoever constructs the dialog must test is_destroyed() before showing or
    // using it.
    if (!check_pdf_library(this)) {
        destroy_window();
        return;
    }
    pdf_path = path;
    after(100, [this] { _center_window(); });
    _build();
    set_resizable(false, false);
}

PasswordDialog::~PasswordDialog() = default;

// Creates each widget that the other methods reach through the members, so it must run once,
// before any of them. The signals are connected last, when all the widgets exist.
void PasswordDialog::_build() {
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    auto *heading = new QLabel(QStringLiteral("Set PDF Password"), body);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    heading->setFont(bold);
    column->addWidget(heading);
    column->addWidget(new QLabel(QStringLiteral("File: ") + QFileInfo(source_path_).fileName(), body));

    auto *passwords = new QGroupBox(QStringLiteral("Password"), body);
    auto *grid = new QGridLayout(passwords);
    open_password = masked(passwords);
    confirm_password = masked(passwords);
    owner_password = masked(passwords);
    suggest_button = new QPushButton(QStringLiteral("Suggest"), passwords);
    copy_button = new QPushButton(QStringLiteral("Copy"), passwords);
    grid->addWidget(new QLabel(QStringLiteral("Open password:"), passwords), 0, 0);
    grid->addWidget(open_password, 0, 1);
    grid->addWidget(suggest_button, 0, 2);
    grid->addWidget(copy_button, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Confirm:"), passwords), 1, 0);
    grid->addWidget(confirm_password, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Owner password:"), passwords), 2, 0);
    grid->addWidget(owner_password, 2, 1);
    column->addWidget(passwords);

    auto *actions = new QGroupBox(QStringLiteral("Allowed Actions"), body);
    auto *action_column = new QVBoxLayout(actions);
    allow_print = new QCheckBox(QStringLiteral("Print"), actions);
    allow_copy = new QCheckBox(QStringLiteral("Copy text/images"), actions);
    allow_annotate = new QCheckBox(QStringLiteral("Annotate"), actions);
    // All actions start out allowed; the user takes permissions away by clearing boxes.
    for (QCheckBox *box : {allow_print, allow_copy, allow_annotate}) {
        box->setChecked(true);
        action_column->addWidget(box);
    }
    column->addWidget(actions);

    // The proposed output is derived from the source path with the suffix _protected.pdf, so the
    // default already differs from the source. The user can change it, which is why _set_password
    // compares the two again.
    output = new OutputFileFrame(body, output_beside(source_path_, QStringLiteral("_protected.pdf")),
                                 QStringLiteral("Save protected PDF as"), PDF_FILE_TYPES, QStringLiteral(".pdf"));
    column->addWidget(output);
    progress = new QWidget(body);
    auto *progress_column = new QVBoxLayout(progress);
    progress_column->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(progress);
    // progress_text() finds the label by this object name and uses the result without a null test,
    // so the two strings must stay equal.
    label->setObjectName(QStringLiteral("progress_text"));
    activity = new toolkit::ActivityBar(400, progress);
    progress_column->addWidget(label);
    progress_column->addWidget(activity);
    // Hidden until a copy is being made; _set_password shows the panel and hides it again.
    progress->hide();
    column->addWidget(progress);
    column->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    set_button = new QPushButton(QStringLiteral("Set Password"), body);
    close_button = new QPushButton(QStringLiteral("Close"), body);
    buttons->addWidget(set_button);
    buttons->addWidget(close_button);
    column->addLayout(buttons);
    setCentralWidget(body);

    connect(suggest_button, &QPushButton::clicked, this, [this] { _suggest_password(); });
    connect(copy_button, &QPushButton::clicked, this, [this] { _copy_password(); });
    connect(set_button, &QPushButton::clicked, this, [this] { _set_password(); });
    connect(close_button, &QPushButton::clicked, this, [this] { close(); });
}

int PasswordDialog::_build_permissions() const {
    // The namespace has to be written out: inside the class the plain name finds this member,
    // which takes no arguments and hides the free function.
    return pdf_viewer::_build_permissions(allow_print->isChecked(), allow_copy->isChecked(),
                                          allow_annotate->isChecked());
}

void PasswordDialog::_suggest_password() {
    // The password is drawn before any entry changes, so a failing random source leaves both
    // entries and the clipboard as they were. Filling the confirmation too lets a suggested
    // password pass the match test without retyping.
    try {
        const QString password = suggest_password(random);
        open_password->setText(password);
        confirm_password->setText(password);
        QApplication::clipboard()->setText(password);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Error"), QString::fromUtf8(e.what()));
    }
}

void PasswordDialog::_copy_password() {
    // An empty entry stops here, so the clipboard keeps its contents instead of being overwritten
    // with an empty text.
    if (open_password->text().isEmpty()) {
        toolkit::dialogs().show_warning(this, WARNING, QStringLiteral("Open password is empty"));
        return;
    }
    QApplication::clipboard()->setText(open_password->text());
    toolkit::dialogs().show_info(this, QStringLiteral("Copied"), QStringLiteral("Password copied to clipboard."));
}

void PasswordDialog::progress_text(const QString &text) {
    progress->findChild<QLabel *>(QStringLiteral("progress_text"))->setText(text);
}

// Each failed check returns before the progress panel appears or a button is disabled, so those
// early returns have nothing to undo. Past the confirmation, success, cancellation and caught
// errors all run on to the cleanup at the end.
void PasswordDialog::_set_password() {
    const QString user = open_password->text();
    const QString confirmation = confirm_password->text();
    // An empty owner entry means that the open password serves as both.
    const QString owner = owner_password->text().isEmpty() ? user : owner_password->text();
    const QString target = output->path();
    if (user.isEmpty()) {
        toolkit::dialogs().show_warning(this, WARNING, QStringLiteral("Open password cannot be empty"));
        return;
    }
    if (confirmation != user) {
        toolkit::dialogs().show_warning(this, WARNING, QStringLiteral("Password confirmation does not match"));
        return;
    }
    if (target.isEmpty()) {
        toolkit::dialogs().show_warning(this, WARNING, QStringLiteral("Please specify output file"));
        return;
    }
    try {
        // This runs before the question and before the source is opened, so a path that leads back
        // to the source costs no password prompt and writes nothing.
        _ensure_new_output_path(target, {source_path_}, OVER_THE_SOURCE_MESSAGE);
    } catch (const core::Error &e) {
        toolkit::dialogs().show_warning(this, WARNING, e.message());
        return;
    }
    const QString name = QFileInfo(target).fileName();
    if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Confirm"),
                                       QStringLiteral("Create a password protected copy?\n\nFile: ") + name))
        return;
    progress->show();
    progress_text(QStringLiteral("Creating password protected PDF..."));
    activity->start(12);
    // Both buttons stay disabled while the copy is made, since the password prompt and the message
    // boxes come up during that time and a second run or a close must not start from here.
    set_button->setEnabled(false);
    close_button->setEnabled(false);
    try {
        std::unique_ptr<MuPdfDocument> source = MuPdfDocument::open(source_path_);
        bool cancelled = false;
        if (source->needs_password()) {
            const std::optional<QString> current = toolkit::dialogs().ask_string(
                this, QStringLiteral("Current PDF Password"),
                QStringLiteral("This PDF is already password protected.\nEnter the current password:"), QString(),
                true);
            // No value means the prompt was cancelled, which ends quietly without a message or a
            // file. An empty answer is still a value and is tried as a password; a wrong one goes
            // to the handler below.
            if (!current) cancelled = true;
            else if (!source->authenticate(*current))
                throw core::ValueError(QStringLiteral("Current PDF password is incorrect"));
        }
        if (!cancelled) {
            progress_text(QStringLiteral("Saving encrypted PDF..."));
            // The source must be authenticated by now if it needed a password. The permissions are
            // read from the boxes at this point, while the passwords and the target are those
            // taken and checked at the start.
            write_protected_copy(*source, target, user, owner, _build_permissions());
            viewer_log().info(QStringLiteral("Password protected PDF saved: ") + target);
            toolkit::dialogs().show_info(this, QStringLiteral("Success"),
                                         QStringLiteral("Password protected PDF created successfully.\n\nFile: ") +
                                             name);
        }
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        viewer_log().error(QStringLiteral("Error setting PDF password: ") + error);
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Failed to set password: ") + error);
    }
    // Placed after the handler rather than inside the try block, so that the panel and the buttons
    // are restored after a caught error as well.
    activity->stop();
    progress->hide();
    set_button->setEnabled(true);
    close_button->setEnabled(true);
}

} // namespace eklo::book::pdf_viewer
