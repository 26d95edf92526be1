/*
 * Feeds a child process its input, polls it until it ends, times out or is stopped, and returns
 * its exit code with both outputs.
 */
#include "eklo_book/editor/translator/translator_cli_child.h"

#include "eklo_book/editor/translator/translator_providers.h"
#include "eklo_core/errors.h"

#include <QElapsedTimer>

namespace eklo::book::translator {

CliOutcome run_cli_child(const QString &program, const QStringList &arguments, const QByteArray &input,
                         double timeout_seconds, const QString &timeout_message, const core::ProcessOptions &options,
                         const std::function<bool()> &stopped) {
    core::ChildProcess child;
    // What the client starts itself (tool runs, helpers) ends with it, also when it is killed.
    core::ProcessOptions own_group = options;
    own_group.own_process_group = true;
    // Outside the try block: a program that did not start leaves nothing to terminate.
    child.start(program, arguments, own_group);
    try {
        QElapsedTimer clock;
        clock.start();
        if (!input.isEmpty()) child.write(input);
        // Closed even without input, so that a child reading to the end of its input does not wait
        // for more.
        child.close_stdin();
        const qint64 deadline = static_cast<qint64>(timeout_seconds * 1000.0);
        // The end of the child is tested first in each step, so one that finishes just as the
        // deadline passes still delivers its result.
        while (!child.wait_for_finished(500)) {
            if (stopped && stopped()) throw Cancelled();
            if (clock.elapsed() >= deadline) throw core::TimeoutError(timeout_message);
        }
    } catch (...) {
        child.terminate(3000);
        throw;
    }
    CliOutcome out;
    out.exit_code = child.exit_code();
    out.standard_output = QString::fromUtf8(child.take_stdout());
    out.standard_error = QString::fromUtf8(child.take_stderr());
    return out;
}

QString failure_tail(const QString &text) { return text.trimmed().right(1200); }

QString response_schema_text() {
    return QStringLiteral(R"({"type": "object", "additionalProperties": false, "required": ["response"], )"
                          R"("properties": {"response": {"type": "string"}}})");
}

} // namespace eklo::book::translator
