/*
 * Drives the two repository steps from a window. A preview reads the fields, loads the diagram
 * profile, shows the differences and keeps both the changes and the profile they were made with.
 * Applying uses exactly that kept list, after checking that the profile is still the same. The
 * Apply button carries the state between them: it is enabled only by a preview that found changes,
 * and turned off by an edited field, a new preview or a finished apply.
 */
#include "eklo_book/editor/profiles/diagram_style_batch_dialog.h"

#include "eklo_book/editor/dgr/workflow/dgr_frame_options_actions.h"
#include "eklo_book/editor/profiles/diagram_profile_store.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book::editor::diagram_style_batch {

namespace {

const QString TITLE = QStringLiteral("Auto Diagram Styles");

// Surrounding spaces are accepted, so " 12 " gives 12, while an empty field or "3a" throws. Zero
// and negative numbers pass here and are refused by the repository with the same message.
int whole_number(const QLineEdit *field) {
    bool ok = false;
    const int value = field->text().trimmed().toInt(&ok);
    if (!ok) throw core::ValueError(QStringLiteral("Enter a valid page range."));
    return value;
}

} // namespace

// The repository is built from host_, not from the moved-out parameter, so host_ must stay
// declared before repository_ in the class. Without a settings manager the empty path selects the
// per-user settings file.
BatchDialog::BatchDialog(QWidget *parent, BatchHost host)
    : toolkit::TopWindow(parent), host_(std::move(host)),
      repository_(
          std::make_unique<Repository>(translator::TranslationViewer{host_.book_id},
                                       host_.settings_manager ? host_.settings_manager->config_file() : QString())) {
    setWindowTitle(QStringLiteral("Auto Diagram Styles — saved book text"));
    resize(850, 600);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("From page"), central));
    from_field = new QLineEdit(QStringLiteral("1"), central);
    from_field->setMaximumWidth(70);
    bar->addWidget(from_field);
    bar->addWidget(new QLabel(QStringLiteral("To"), central));
    // A page count of 0 still gives the valid range 1 to 1.
    to_field = new QLineEdit(QString::number(std::max(1, host_.page_count)), central);
    to_field->setMaximumWidth(70);
    bar->addWidget(to_field);
    language_choice = new QComboBox(central);
    language_choice->addItems(
        {QString::fromLatin1(ALL_LANGUAGES), QStringLiteral("ru"), QStringLiteral("uk"), QStringLiteral("en")});
    bar->addWidget(language_choice);
    auto *preview_button = new QPushButton(QStringLiteral("Preview"), central);
    bar->addWidget(preview_button);
    bar->addStretch(1);
    apply_button = new QPushButton(QStringLiteral("Apply preview"), central);
    apply_button->setEnabled(false);
    bar->addWidget(apply_button);
    layout->addLayout(bar);
    layout->addWidget(new QLabel(
        QStringLiteral("Uses the saved diagram profile. Explicit D styles and section headings are preserved."),
        central));
    text = new QPlainTextEdit(central);
    text->setReadOnly(true);
    layout->addWidget(text, 1);
    status = new QLabel(central);
    layout->addWidget(status);
    setCentralWidget(central);
    // The kept changes belong to the range and language they were computed for, so any edit
    // disables Apply. Typing the old value back does not enable it again; a new preview is needed.
    const auto stale = [this] { apply_button->setEnabled(false); };
    connect(from_field, &QLineEdit::textChanged, this, stale);
    connect(to_field, &QLineEdit::textChanged, this, stale);
    connect(language_choice, &QComboBox::currentIndexChanged, this, stale);
    connect(preview_button, &QPushButton::clicked, this, [this] { preview(); });
    connect(apply_button, &QPushButton::clicked, this, [this] { apply_preview(); });
}

std::optional<QJsonObject> BatchDialog::fresh_profile() {
    diagram_profile_store::ProfileViewer viewer{host_.book_id, host_.settings_manager, host_.document_pages, {}};
    return diagram_profile_store::load(viewer, true);
}

void BatchDialog::preview() {
    // Disabled before anything can throw: after a failed preview the changes of the earlier one
    // are still held, but the button cannot apply them.
    apply_button->setEnabled(false);
    try {
        const int first = whole_number(from_field), last = whole_number(to_field);
        std::optional<QJsonObject> profile = fresh_profile();
        QList<TextChange> changes = repository_->preview(first, last, language_choice->currentText(), profile);
        QString shown;
        for (const TextChange &change : changes)
            shown += QStringLiteral("Page %1 / %2\n--- Before\n+++ After\n").arg(change.page).arg(change.language) +
                     dgr_workflows::unified_line_diff(change.before, change.after) + u'\n';
        text->setPlainText(shown);
        status->setText(
            QStringLiteral("%1 page translations to update. Original text will be backed up before writing.")
                .arg(changes.size()));
        // Stored only once everything above has succeeded, so the changes and the profile always
        // come from the same preview.
        changes_ = std::move(changes);
        preview_profile_ = std::move(profile);
        apply_button->setEnabled(!changes_.isEmpty());
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, TITLE, QString::fromUtf8(e.what()));
    }
}

void BatchDialog::apply_preview() {
    try {
        // The repository compares page texts only and would not notice an edited profile.
        // Comparing the optionals also catches a profile created or removed since the preview; two
        // absent ones count as equal.
        if (fresh_profile() != preview_profile_)
            throw core::RuntimeError(QStringLiteral("Diagram profile changed. Preview again."));
        const std::optional<QString> backup = repository_->apply(changes_, repository_->backup_folder());
        // Reached only on success. After an error the button and the changes stay, so the user can
        // try again without a new preview.
        apply_button->setEnabled(false);
        changes_.clear();
        status->setText(QStringLiteral("Applied. Backup: ") + backup.value_or(QString()));
        // The callback may be empty, as it is when no text window is open; otherwise that window
        // would go on showing the old text.
        if (host_.show_current_page_again) host_.show_current_page_again();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, TITLE, QString::fromUtf8(e.what()));
    }
}

} // namespace eklo::book::editor::diagram_style_batch
