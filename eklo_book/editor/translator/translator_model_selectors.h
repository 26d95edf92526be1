#pragma once
// Drop-down lists of the agent models: they offer the known choices by label, accept a typed
// identifier, and store only identifiers in the bound setting.
#include "eklo_book/editor/translator/translator_models.h"
#include "eklo_core/toolkit/variable.h"

#include <QFrame>

class QComboBox;
class QLabel;

namespace eklo::book::translator {

class ModelSelector : public QFrame {
    Q_OBJECT
public:
    ModelSelector(QWidget *parent, toolkit::StringVar variable, toolkit::StringVar endpoint);
    void use_openrouter();
    QComboBox *combo() const { return combo_; }
    QLabel *hint() const { return hint_; }

private:
    void text_changed(const QString &text);
    toolkit::StringVar variable_, endpoint_;
    QComboBox *combo_;
    QLabel *hint_;
};

class CodexModelSelector : public QFrame {
    Q_OBJECT
public:
    CodexModelSelector(QWidget *parent, toolkit::StringVar variable, const ModelChoices &models = CODEX_MODELS());
    QComboBox *combo() const { return combo_; }

private:
    toolkit::StringVar variable_;
    ModelChoices models_;
    QComboBox *combo_;
};

} // namespace eklo::book::translator
