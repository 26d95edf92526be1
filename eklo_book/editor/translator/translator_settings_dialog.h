#pragma once
// The translator's settings: provider keys (written to the key store together), the models of
// every provider, the term-variant option, and this book's automatic runs.
#include "eklo_book/editor/translator/translator_settings.h"
#include "eklo_core/toolkit/variable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace eklo::book::translator {

class TranslatorDialog;
class SecretStore;
class ModelSelector;

class TranslatorSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // `keys` is where the key fields are written (the translator's own store unless given).
    TranslatorSettingsDialog(TranslatorDialog &translator, const SecretStore *keys = nullptr);

    // Checks, stores keys and options, clears the pause of automatic runs; false (a box shown,
    // nothing stored) when a check or the key store refuses.
    bool save();
    AutomaticForm automatic_form() const;
    void switch_ranges();

    QTabWidget *tabs = nullptr;
    QLineEdit *deepl = nullptr, *agent = nullptr, *gemini = nullptr, *endpoint = nullptr;
    toolkit::StringVar endpoint_var, model, editor_model, codex_model, codex_editor_model, claude_model,
        claude_editor_model;
    QComboBox *gemini_model = nullptr;
    ModelSelector *model_selector = nullptr, *editor_selector = nullptr;
    QCheckBox *preserve_variants = nullptr;
    QCheckBox *autostart = nullptr, *auto_translate = nullptr, *auto_edit = nullptr, *follow_server = nullptr;
    QComboBox *translate_scope = nullptr, *edit_scope = nullptr, *auto_engine = nullptr, *auto_editor = nullptr;
    QLineEdit *translate_from = nullptr, *translate_to = nullptr, *edit_from = nullptr, *edit_to = nullptr;
    QLineEdit *request_seconds = nullptr, *quota_minutes = nullptr;
    QLabel *run_state = nullptr, *key_note = nullptr;
    QPushButton *save_button = nullptr, *automatic_save_button = nullptr, *log_button = nullptr;

private:
    TranslatorDialog &translator_;
    const SecretStore &secrets_;
};

// The key note under the key fields: what protects the keys on this system.
QString key_storage_note();

} // namespace eklo::book::translator
