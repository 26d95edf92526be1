/*
 * Holds the fixed tables of models and converts between the label a selector shows and the
 * identifier a setting stores. model_id and choice_id go from text to identifier, preset_text and
 * choice_text go back, and text that matches no entry passes through as a custom identifier.
 */
#include "eklo_book/editor/translator/translator_models.h"

namespace eklo::book::translator {

// The environment is read on each call, and a variable that is set but empty counts as not set.
QString OPENROUTER_URL() {
    const QString configured = qEnvironmentVariable("EKLO_OPENROUTER_URL");
    return configured.isEmpty() ? QStringLiteral("https://openrouter.ai/api/v1") : configured;
}

// Order matters: the first entry is the one ModelSelector::use_openrouter fills in when no model
// is set. Rows that give no sixth value take the default checked_at of ModelPreset.
const QList<ModelPreset> &MODELS() {
    static const QList<ModelPreset> models = {
        {"anthropic/claude-sonnet-5", "Claude Sonnet 5 — Recommended starting point",
         "Suggested default for routine editorial review; compare on a sample paragraph.", "2", "10"},
        {"anthropic/claude-opus-5", "Claude Opus 5 — Complex passages",
         "Suggested for ambiguous meaning and a second editorial opinion.", "5", "25"},
        {"google/gemini-3.8-flash", "Gemini 3.8 Flash — Lower-cost review",
         "Suggested for a first pass over many pages; review terminology carefully.", "0.75", "3.75"},
        {"deepseek/deepseek-v4.1-flash", "DeepSeek V4.1 Flash — Translation / review",
         "Compare terminology and Ukrainian phrasing on a sample page. Prices vary by provider and time.", "0.15–0.30",
         "0.60–1.20", "2026-09-15"},
        {"deepseek/deepseek-v4-flash-0731", "DeepSeek V4 Flash 0731 — Translation / review",
         "Pinned V4 Flash revision for comparison with V4.1 Flash; review terminology carefully.", "0.06", "0.12",
         "2026-09-15"},
        {"anthropic/claude-fable-5.1", "Claude Fable 5.1 — Premium comparison",
         "Optional premium candidate; test whether the extra cost improves this book.", "10", "50"},
    };
    return models;
}

// The empty identifier is a real entry, so an unset choice is shown with the default label, and
// picking that label stores an empty string again.
const ModelChoices &CODEX_MODELS() {
    static const ModelChoices models = {{"", "Codex CLI default — recommended model"},
                                        {"gpt-6-sol", "GPT-6 Sol — balanced translation / editing"},
                                        {"gpt-6-luna", "GPT-6 Luna — faster routine passes"},
                                        {"gpt-6-astra", "GPT-6 Astra — difficult editorial review"}};
    return models;
}

const ModelChoices &CLAUDE_MODELS() {
    static const ModelChoices models = {{"", "Claude CLI default — account default model"},
                                        {"sonnet", "Sonnet — balanced translation / editing"},
                                        {"haiku", "Haiku — faster routine passes"},
                                        {"opus", "Opus — difficult editorial review"},
                                        {"fable", "Fable — premium comparison"}};
    return models;
}

// Surrounding spaces are dropped before the comparison, which is exact and case-sensitive. "
// Claude Opus 5 — Complex passages " gives "anthropic/claude-opus-5", while "my/model" stays
// "my/model".
QString model_id(const QString &value) {
    const QString v = value.trimmed();
    for (const ModelPreset &p : MODELS())
        if (p.label == v || p.model_id == v) return p.model_id;
    return v;
}

QString preset_text(const QString &bound_model) {
    for (const ModelPreset &p : MODELS())
        if (p.model_id == bound_model) return p.label;
    return bound_model;
}

QString preset_hint(const QString &text) {
    const QString id = model_id(text);
    // The text goes through model_id first, so a label and its identifier give the same hint. All
    // five values are passed to one arg() call, which replaces them in a single pass; a percent
    // sign followed by a digit in a note would not be taken for a placeholder.
    for (const ModelPreset &p : MODELS())
        if (p.model_id == id)
            return QStringLiteral(
                       "%1\n%2\nUSD / 1M tokens: input $%3; output $%4. Reference prices checked %5; rates may change.")
                .arg(p.model_id, p.note, p.input_price, p.output_price, p.checked_at);
    return QStringLiteral("Select an OpenRouter preset or enter a custom API model ID.");
}

QString choice_text(const ModelChoices &models, const QString &bound) {
    for (const auto &[id, label] : models)
        if (id == bound) return label;
    return bound;
}

// Reverses choice_text for listed entries. Empty text matches no label and is returned as it is,
// which equals the identifier of the default entry.
QString choice_id(const ModelChoices &models, const QString &text) {
    const QString t = text.trimmed();
    for (const auto &[id, label] : models)
        if (label == t) return id;
    return t;
}

} // namespace eklo::book::translator
