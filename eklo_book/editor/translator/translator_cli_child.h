#pragma once
// One call of a command-line agent: the child gets its whole input, is waited for up to a
// deadline in half-second steps, and is terminated (then killed) on any failure of the wait or
// when its caller stops it. It
// leads a process group of its own that ends with the call, so no process of it stays behind.
#include "eklo_core/concurrency/child_process.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace eklo::book::translator {

struct CliOutcome {
    int exit_code = -1;
    QString standard_output, standard_error; // undecodable bytes replaced
};

// TimeoutError `timeout_message` past `timeout_seconds`; Cancelled at the first half-second step
// where `stopped` says so; the operating system's error when the program cannot be started.
CliOutcome run_cli_child(const QString &program, const QStringList &arguments, const QByteArray &input,
                         double timeout_seconds, const QString &timeout_message,
                         const core::ProcessOptions &options = {}, const std::function<bool()> &stopped = {});

// The detail of a failure: trimmed and cut to its last 1,200 characters.
QString failure_tail(const QString &text);

// The response schema both agents ask for, as JSON text.
QString response_schema_text();

} // namespace eklo::book::translator
