/*
 * Drives the two model pickers by typing into or activating their combo boxes, then reads the
 * bound StringVar objects to see what was stored. The box shows a descriptive label while the
 * variable holds the bare identifier, so the checks go through both directions of that mapping.
 * The pickers keep no separate result: the caller's variables are the shared state.
 */
#include "eklo_book/editor/translator/translator_model_selectors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QComboBox>
#include <QLabel>
#include <gtest/gtest.h>

using namespace eklo::book::translator;
using eklo::toolkit::StringVar;

TEST(ModelSelectors, StoreIdentifiersAndShowPresetHints) {
    StringVar model(QStringLiteral("anthropic/claude-opus-5")), endpoint(QStringLiteral("https://agent.example/v1"));
    ModelSelector selector(nullptr, model, endpoint);
    EXPECT_EQ(selector.combo()->currentText(), QStringLiteral("Claude Opus 5 — Complex passages"));
    EXPECT_EQ(selector.hint()->text(),
              QStringLiteral("anthropic/claude-opus-5\nSuggested for ambiguous meaning and a second "
                             "editorial opinion.\nUSD / 1M tokens: input $5; output $25. Reference "
                             "prices checked 2026-09-14; rates may change."));
    selector.combo()->setEditText(QStringLiteral("DeepSeek V4.1 Flash — Translation / review"));
    EXPECT_EQ(model.get(), QStringLiteral("deepseek/deepseek-v4.1-flash"));
    EXPECT_EQ(endpoint.get(), QStringLiteral("https://agent.example/v1")); // typing keeps the endpoint
    // Text that matches no preset is kept as a custom ID with its outer blanks trimmed, and the
    // hint falls back to the general prompt.
    selector.combo()->setEditText(QStringLiteral("  my/custom-model "));
    EXPECT_EQ(model.get(), QStringLiteral("my/custom-model"));
    EXPECT_EQ(selector.hint()->text(), QStringLiteral("Select an OpenRouter preset or enter a custom API model ID."));
    // setEditText does not raise activated, so the signal is emitted by hand; a list choice is
    // what replaces the custom endpoint.
    emit selector.combo()->activated(2); // chosen from the list
    EXPECT_EQ(endpoint.get(), OPENROUTER_URL());
    EXPECT_TRUE(OPENROUTER_URL().startsWith("https://") && OPENROUTER_URL().endsWith("/api/v1"));

    StringVar blank, other_endpoint;
    ModelSelector empty(nullptr, blank, other_endpoint);
    // A blank model receives the default preset, whereas the nonempty "kept/model" below survives
    // the same call.
    empty.use_openrouter();
    EXPECT_EQ(blank.get(), QStringLiteral("anthropic/claude-sonnet-5"));
    model.set("kept/model");
    selector.use_openrouter();
    EXPECT_EQ(model.get(), QStringLiteral("kept/model"));
}

TEST(ModelSelectors, CommandLineChoices) {
    StringVar claude;
    CodexModelSelector selector(nullptr, claude, CLAUDE_MODELS());
    EXPECT_EQ(selector.combo()->currentText(), QStringLiteral("Claude CLI default — account default model"));
    // The default entry is stored as an empty string, so its label must never reach the variable.
    EXPECT_EQ(claude.get(), QString());
    selector.combo()->setEditText(QStringLiteral("Opus — difficult editorial review"));
    EXPECT_EQ(claude.get(), QStringLiteral("opus"));
    selector.combo()->setEditText(QStringLiteral(" claude-x "));
    EXPECT_EQ(claude.get(), QStringLiteral("claude-x"));
    EXPECT_EQ(model_id(" Claude Sonnet 5 — Recommended starting point"), QStringLiteral("anthropic/claude-sonnet-5"));
}
