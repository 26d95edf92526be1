#pragma once
// The Codex command-line client as an agent: each call is one ephemeral, read-only run in a
// fresh temporary folder that receives the answer file "response.json".
#include "eklo_book/editor/translator/translator_claude_cli.h"

namespace eklo::book::translator {

// The Codex command-line client as the recognition package finds it; RuntimeError when there is none.
QString find_codex_executable();

class CodexCliAgent : public EditorAgent {
public:
    // The recognition package's Codex client finds the executable and checks the sign-in; its
    // errors pass unchanged.
    explicit CodexCliAgent(const QString &model = {}, std::shared_ptr<StopEvent> stop = {},
                           const CliAgentOptions &options = {});

    QString call(const QString &instruction, const QString &data_json, const QString &image = {}) override;

    QString selected_model;
    std::shared_ptr<StopEvent> stop;
    QString executable;
    double timeout;
    bool end_call_on_stop; // as for the Claude agent
};

} // namespace eklo::book::translator
