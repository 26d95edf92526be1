#pragma once
// The Claude Code command-line client as an agent: each call is one child process in a fresh
// temporary folder, without tools, sessions or setting sources, signed in with the user's own
// account (ANTHROPIC_API_KEY never reaches it), answering {"response": text}.
#include "eklo_book/editor/translator/translator_providers.h"

#include <QProcessEnvironment>
#include <memory>

namespace eklo::book::translator {

extern const QString SYSTEM_PROMPT;

// $EKLO_CLAUDE_CLI, the PATH, then the user's local install; RuntimeError when none is found.
QString find_claude_executable();
QProcessEnvironment subscription_environment();
// Child processes open no console window of their own on Windows; elsewhere there are no flags.
inline constexpr unsigned CREATE_NO_WINDOW = 0x08000000;
unsigned creation_flags();

struct CliAgentOptions {
    QString executable; // empty: found
    double timeout = 300;
    double sign_in_timeout = 30; // the Claude client's sign-in check
    // A set stop event ends a call in flight (the proofreading's Stop). Off, a translation run's
    // pause lets the call finish and keeps its answer, stopping before the next one.
    bool end_call_on_stop = false;
};

class ClaudeCliAgent : public EditorAgent {
public:
    // Checks the sign-in at once: RuntimeError when the client is missing or signed out.
    explicit ClaudeCliAgent(const QString &model = {}, std::shared_ptr<StopEvent> stop = {},
                            const CliAgentOptions &options = {});

    void check_login() const;
    QString call(const QString &instruction, const QString &data_json, const QString &image = {}) override;

    QString selected_model;
    std::shared_ptr<StopEvent> stop;
    QString executable;
    double timeout;
    double sign_in_timeout;
    bool end_call_on_stop;
};

} // namespace eklo::book::translator
