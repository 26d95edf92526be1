#pragma once
// Diagram recognition through the Codex command-line agent signed in on this machine: the same
// calls as DiagramRecognizer, the prompt and image handed to the agent as an argument list (never
// through a shell), with a second model tried when the first one fails.
#include "eklo_recognition/diagram_to_sgf.h"

#include <atomic>
#include <memory>

namespace eklo::recognition {

inline const QString CODEX_PROGRAM_ENV = QStringLiteral("EKLO_CODEX_PROGRAM");

class CodexClient {
public:
    // The agent program: `program`, else $EKLO_CODEX_PROGRAM, else "codex" found on the PATH.
    explicit CodexClient(QString model, QString fallback_model = {}, QString program = {});

    QString model;
    QString fallback_model;
    double timeout = 180;
    QString last_model;           // the model whose answer was used last
    QString last_fallback_reason; // why the first model's answer was not used; empty when it was
    // Set from another thread to give up a run: its agent is terminated (then killed, with what it
    // started) and run raises RuntimeError "Codex call abandoned". The caller clears it.
    std::shared_ptr<std::atomic<bool>> abandon = std::make_shared<std::atomic<bool>>(false);

    QString program() const;
    // $EKLO_CODEX_PROGRAM, else "codex" found on the PATH; RuntimeError when there is none.
    static QString find_executable();
    // RuntimeError "Codex is not signed in: ..." when `login status` fails, "Codex command-line agent
    // not found: ..." when the program cannot be started.
    void check_login() const;
    // The agent's answer to the prompt with the image: "exec --model M --image PATH PROMPT". A model
    // that fails (exit code, time-out, no JSON object in its answer) hands over to the fallback
    // model when there is one.
    QString run(const QString &prompt, const QString &image_path);

private:
    QString program_;
};

// The name under which the translator's agents build the client over a found executable.
using CodexCliJsonClient = CodexClient;

class CodexDiagramRecognizer : public DiagramRecognizer {
public:
    CodexDiagramRecognizer(QString model, QString fallback_model, QString program = {});
    std::unique_ptr<CodexClient> codex_client;

protected:
    QString complete(const QString &prompt, const QString &image_path) override;
};

std::unique_ptr<CodexDiagramRecognizer> create_codex_diagram_recognizer(const QString &model,
                                                                        const QString &fallback_model = {});

} // namespace eklo::recognition
