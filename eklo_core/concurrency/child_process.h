#pragma once
// Child processes with pipes that the caller polls. The program is started directly with its
// argument list, never through a shell, so arguments reach it exactly as given.
//
// A ChildProcess belongs to the thread that made it. On the UI thread, poll it from a repeating
// timer; on a worker thread (no event loop) the read functions pump the pipes themselves and
// wait_for_output blocks until something arrives.
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

namespace eklo::core {

struct ProcessOptions {
    QString working_directory; // empty: the current one
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child leads a process group of its own, and terminate(), kill() and the destructor
    // signal the whole group, so the processes it started end with it (no-op on Windows).
    bool own_process_group = false;
};

class ChildProcess {
public:
    ChildProcess();
    // Kills the process if it still runs (and, with its own process group, what remains of that).
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    // FileNotFoundError when the program does not exist, OSError when it cannot be started.
    void start(const QString &program, const QStringList &arguments, const ProcessOptions &options = {});
    qint64 pid() const;

    void write(const QByteArray &data);
    void close_stdin();

    // The complete lines that have arrived (without line ends), read without blocking. A last
    // line without a line end comes once the process has ended.
    QStringList read_stdout_lines();
    QStringList read_stderr_lines();
    // Everything that has arrived on the channel and was not read yet, as raw bytes.
    QByteArray take_stdout();
    QByteArray take_stderr();
    // Blocks up to `msecs` until output arrives or the process ends; false when neither happened.
    bool wait_for_output(int msecs);

    bool is_running();
    // False when the process still runs after `msecs`.
    bool wait_for_finished(int msecs);
    // SIGKILL, then waits until the process is gone.
    void kill();
    // SIGTERM, a grace of `grace_msecs` for the process to end, then kill().
    void terminate(int grace_msecs = 3000);
    // With its own process group: SIGKILL to whatever of the group still runs, the child itself
    // included.
    void kill_group();
    // The exit code once finished (-1 before, or when it was killed by a signal).
    int exit_code() const;
    bool crashed() const;

private:
    void pump();
    QStringList take_lines(QByteArray &buffer);

    void signal_group(int signal_number);

    std::unique_ptr<QProcess> process_;
    QString program_;
    qint64 group_ = 0; // the process group the child leads, 0 when none
    bool grouped_before_ = false;
    QByteArray stdout_;
    QByteArray stderr_;
};

struct ProcessResult {
    int exit_code = -1;
    QByteArray standard_output;
    QByteArray standard_error;
};

// Runs the program to its end with `input` on its standard input. When it runs longer than
// `timeout_seconds` it is terminated (killed when it ignores that) and TimeoutError is raised.
ProcessResult run_process(const QString &program, const QStringList &arguments, const QByteArray &input = {},
                          double timeout_seconds = 60, const ProcessOptions &options = {});

} // namespace eklo::core
