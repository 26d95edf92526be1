#pragma once
// Model presets of the chat-completions agent, the command-line agents' model choices, the
// default agent endpoint, and what the two model selectors show and store.
#include <QList>
#include <QPair>
#include <QString>

namespace eklo::book::translator {

// The default agent base; the host is the setting EKLO_OPENROUTER_URL when that is set.
QString OPENROUTER_URL();

struct ModelPreset {
    QString model_id, label, note, input_price, output_price, checked_at = QStringLiteral("2026-09-14");
};
const QList<ModelPreset> &MODELS();
using ModelChoices = QList<QPair<QString, QString>>; // (identifier, label)
const ModelChoices &CODEX_MODELS();
const ModelChoices &CLAUDE_MODELS();

// The preset id of a label or id, else the trimmed value.
QString model_id(const QString &value);
// The text a selector starts with for a bound identifier.
QString preset_text(const QString &bound_model);
// The hint under the agent model list for its current text.
QString preset_hint(const QString &text);
QString choice_text(const ModelChoices &models, const QString &bound);
QString choice_id(const ModelChoices &models, const QString &text);

} // namespace eklo::book::translator
