#include "eklo_recognition/codex_cli_recognizer.h"

#include "eklo_core/concurrency/child_process.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <QElapsedTimer>
#include <QStandardPaths>

namespace eklo::recognition {

namespace {
const auto log = core::get_logger(QStringLiteral("eklo_recognition.codex_cli_recognizer"));
const QString DEFAULT_CODEX_MODEL = QStringLiteral("gpt-5.4-mini");

struct AbandonedRun {};

// The agent run to its end, within `timeout` seconds, unless `abandon` is set meanwhile: in both
// cases the agent and what it started are terminated, then killed.
core::ProcessResult run_agent(const QString &exe, const QStringList &arguments, double timeout,
                              const std::atomic<bool> &abandon) {
    core::ChildProcess child;
    core::ProcessOptions options;
    options.own_process_group = true;
    child.start(exe, arguments, options);
    child.close_stdin();
    core::ProcessResult r;
    QElapsedTimer clock;
    clock.start();
    while (child.is_running()) {
        child.wait_for_output(100);
        r.standard_output += child.take_stdout();
        r.standard_error += child.take_stderr();
        const bool late = double(clock.elapsed()) > timeout * 1000.0;
        if (abandon || late) {
            child.terminate(2000);
            child.kill_group();
            if (abandon) throw AbandonedRun{};
            throw core::TimeoutError(QStringLiteral("Codex did not answer within %1 s").arg(timeout));
        }
    }
    r.standard_output += child.take_stdout();
    r.standard_error += child.take_stderr();
    r.exit_code = child.crashed() ? -1 : child.exit_code();
    return r;
}
} // namespace

CodexClient::CodexClient(QString model_, QString fallback_model_, QString program)
    : model(std::move(model_)), fallback_model(std::move(fallback_model_)), program_(std::move(program)) {}

QString CodexClient::program() const { return program_.isEmpty() ? find_executable() : program_; }

QString CodexClient::find_executable() {
    QString p = qEnvironmentVariable(CODEX_PROGRAM_ENV.toUtf8().constData());
    if (p.isEmpty()) p = QStandardPaths::findExecutable(QStringLiteral("codex"));
    if (p.isEmpty())
        throw core::RuntimeError(QStringLiteral("Codex command-line agent not found: install it and sign in"));
    return p;
}

void CodexClient::check_login() const {
    core::ProcessResult r;
    try {
        r = core::run_process(program(), {QStringLiteral("login"), QStringLiteral("status")}, {}, 30);
    } catch (const core::TimeoutError &) {
        throw core::RuntimeError(QStringLiteral("Codex is not signed in: the sign-in check did not answer"));
    } catch (const core::OSError &e) {
        throw core::RuntimeError(QStringLiteral("Codex command-line agent not found: %1").arg(e.message()));
    }
    if (r.exit_code != 0)
        throw core::RuntimeError(
            QStringLiteral("Codex is not signed in: %1")
                .arg(QString::fromUtf8(r.standard_error + r.standard_output).simplified().left(300)));
}

QString CodexClient::run(const QString &prompt, const QString &image_path) {
    last_fallback_reason.clear();
    const QString exe = program();
    QStringList models{model.isEmpty() ? DEFAULT_CODEX_MODEL : model};
    if (!fallback_model.isEmpty() && fallback_model != models.front()) models << fallback_model;
    QString reason;
    for (qsizetype i = 0; i < models.size(); ++i) {
        const QString &m = models[i];
        try {
            const core::ProcessResult r = run_agent(
                exe,
                {QStringLiteral("exec"), QStringLiteral("--model"), m, QStringLiteral("--image"), image_path, prompt},
                timeout, *abandon);
            if (r.exit_code != 0) {
                reason = QStringLiteral("%1 exited with code %2: %3")
                             .arg(m)
                             .arg(r.exit_code)
                             .arg(QString::fromUtf8(r.standard_error).simplified().left(200));
            } else {
                const QString answer = QString::fromUtf8(r.standard_output);
                parse_model_json(answer); // an answer without a JSON object counts as a failure
                last_model = m;
                if (i > 0) last_fallback_reason = reason;
                return answer;
            }
        } catch (const AbandonedRun &) {
            throw core::RuntimeError(QStringLiteral("Codex call abandoned"));
        } catch (const core::TimeoutError &) {
            reason = QStringLiteral("%1 did not answer within %2 s").arg(m).arg(timeout);
        } catch (const core::OSError &e) {
            throw core::RuntimeError(QStringLiteral("Codex command-line agent not found: %1").arg(e.message()));
        } catch (const core::RuntimeError &e) {
            reason = QStringLiteral("%1: %2").arg(m, e.message());
        }
        if (i + 1 < models.size())
            log.warning(QStringLiteral("Codex model failed, trying %1: %2").arg(models[i + 1], reason));
    }
    throw core::RuntimeError(QStringLiteral("Codex recognition failed: %1").arg(reason));
}

CodexDiagramRecognizer::CodexDiagramRecognizer(QString model_, QString fallback_model, QString program)
    : DiagramRecognizer(model_.isEmpty() ? DEFAULT_CODEX_MODEL : model_, QStringLiteral("codex:")),
      codex_client(std::make_unique<CodexClient>(model, std::move(fallback_model), std::move(program))) {
    timeout = codex_client->timeout;
}

QString CodexDiagramRecognizer::complete(const QString &prompt, const QString &image_path) {
    codex_client->model = model;
    codex_client->timeout = timeout;
    return codex_client->run(prompt, image_path);
}

std::unique_ptr<CodexDiagramRecognizer> create_codex_diagram_recognizer(const QString &model,
                                                                        const QString &fallback_model) {
    return std::make_unique<CodexDiagramRecognizer>(model, fallback_model);
}

} // namespace eklo::recognition
