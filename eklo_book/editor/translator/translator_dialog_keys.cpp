// The provider keys of the translator's settings over the key store.
#include "eklo_book/editor/translator/translator_dialog.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace eklo::book::translator {

// Lets the user edit three provider keys and writes them to the secret store. The fields start
// from the keys passed in, save() stores their trimmed text, and the window is accepted only when
// that worked. configure_api then copies the same fields into the translator's own map, so a
// cancelled window or a failed save leaves the keys in use unchanged.
KeyStoreDialog::KeyStoreDialog(QWidget *parent, const SecretStore &store, const QMap<QString, QString> &keys)
    : QDialog(parent), store_(store) {
    setWindowTitle(QStringLiteral("Translator settings"));
    setModal(true);
    auto *root = new QVBoxLayout(this);
    auto *tabs = new QTabWidget;
    auto *page = new QWidget;
    auto *form = new QFormLayout;
    // The name is the key in the map, and a provider without an entry starts with an empty field.
    // The text is masked on screen, and the width fits about 55 average characters.
    const auto masked = [&](const char *name) {
        auto *field = new QLineEdit(keys.value(QString::fromLatin1(name)));
        field->setEchoMode(QLineEdit::Password);
        field->setMinimumWidth(field->fontMetrics().averageCharWidth() * 55);
        return field;
    };
    deepl = masked("deepl");
    agent = masked("agent");
    gemini = masked("gemini");
    form->addRow(QStringLiteral("DeepL API key"), deepl);
    form->addRow(QStringLiteral("Agent API key"), agent);
    form->addRow(QStringLiteral("Gemini API key (Google AI Studio)"), gemini);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral(
        "Keys are saved encrypted with Windows DPAPI for this Windows user.\n"
        "Codex CLI uses its own ChatGPT sign-in (codex login) and needs no Eklo API key.\n"
        "Claude CLI uses its Claude account sign-in (claude auth login), not ANTHROPIC_API_KEY.\n"
        "CLI default leaves --model unset and ignores CLI settings; named models require account access.")));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *save_button = new QPushButton(QStringLiteral("Save"));
    connect(save_button, &QPushButton::clicked, this, [this] {
        // After a failed save the window stays open with the typed text intact. The test is on the
        // optional, not on the map inside, so saving three empty fields also counts as success.
        if (save()) accept();
    });
    buttons->addWidget(save_button);
    layout->addLayout(buttons);
    layout->addStretch();
    tabs->addTab(page, QStringLiteral("API / Terminology"));
    root->addWidget(tabs);
}

// The three values go to the store in one call. A cleared field is passed as an empty string, not
// left out.
std::optional<QMap<QString, QString>> KeyStoreDialog::save() {
    const QMap<QString, QString> values{{QStringLiteral("deepl"), deepl->text().trimmed()},
                                        {QStringLiteral("agent"), agent->text().trimmed()},
                                        {QStringLiteral("gemini"), gemini->text().trimmed()}};
    try {
        store_.save(values);
    } catch (const core::Error &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Key storage"), e.message());
        return std::nullopt;
    }
    return values;
}

void TranslatorDialog::configure_api() {
    if (busy) return;
    KeyStoreDialog dialog(this, *secrets, keys);
    // The slot runs while exec() below is still active, so the reference to the local dialog is
    // valid. Trimming again keeps the map equal to what was stored.
    connect(&dialog, &QDialog::accepted, this, [this, &dialog] {
        keys[QStringLiteral("deepl")] = dialog.deepl->text().trimmed();
        keys[QStringLiteral("agent")] = dialog.agent->text().trimmed();
        keys[QStringLiteral("gemini")] = dialog.gemini->text().trimmed();
    });
    dialog.exec();
}

} // namespace eklo::book::translator
