/*
 * Wraps one QProcess whose pipes the caller polls, collecting output in two byte buffers until it
 * is taken as lines or as raw bytes. Every read goes through pump(), which moves what Qt has
 * received into those buffers, so the class also works on threads without an event loop. start()
 * resets the buffers and the group, and the stopping calls cover both the child and the process
 * group it may lead. run_process strings these steps together for a program that is run to its
 * end.
 */
#include "eklo_core/concurrency/child_process.h"

#include "eklo_core/errors.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/types.h>
#include <unistd.h>
#endif

namespace eklo::core {

ChildProcess::ChildProcess() : process_(std::make_unique<QProcess>()) {}

ChildProcess::~ChildProcess() {
    // kill() waits for the exit, so the QProcess is not destroyed while its program runs. The
    // group is signalled again afterwards for members that outlived a child which ended by itself.
    if (process_->state() != QProcess::NotRunning) kill();
    kill_group();
}

void ChildProcess::signal_group(int signal_number) {
#ifdef Q_OS_UNIX
    // A negative number makes kill address a whole group: with group_ 4321 the signal goes to
    // -4321. Without the guard, 0 would signal this program's own group.
    if (group_ > 0) ::kill(static_cast<pid_t>(-group_), signal_number);
#else
    Q_UNUSED(signal_number);
#endif
}

void ChildProcess::kill_group() {
#ifdef Q_OS_UNIX
    signal_group(SIGKILL);
#endif
}

void ChildProcess::start(const QString &program, const QStringList &arguments, const ProcessOptions &options) {
    if (process_->state() != QProcess::NotRunning) throw RuntimeError("Process already running: " + program_);
    program_ = program;
    stdout_.clear();
    stderr_.clear();
    kill_group(); // what an earlier start left of its group
    // Zeroed before the launch, so a failed start leaves no old group number to signal.
    group_ = 0;
    process_->setProcessEnvironment(options.environment);
    process_->setWorkingDirectory(options.working_directory);
#ifdef Q_OS_UNIX
    // Set only for a group (and cleared after one), so other starts stay as they always were.
    if (options.own_process_group) process_->setChildProcessModifier([] { ::setpgid(0, 0); });
    else if (grouped_before_) process_->setChildProcessModifier({});
    // Stays true once a group start has happened, because QProcess keeps its modifier from one
    // start to the next.
    grouped_before_ = grouped_before_ || options.own_process_group;
#endif
    process_->start(program, arguments, QIODevice::ReadWrite);
    if (process_->waitForStarted(30000)) {
        // The modifier runs in the child before the program is executed, so once the start is
        // confirmed the group exists and its number equals the child's pid.
        if (options.own_process_group) group_ = process_->processId();
        return;
    }
    const QString why = process_->errorString();
    // A name with a slash is checked as a path, a bare name is searched for in PATH. A path that
    // exists but would not run ends in the OSError below.
    const bool missing = program.contains('/') ? !QFileInfo::exists(program)
                                               : QStandardPaths::findExecutable(program).isEmpty();
    if (missing) throw FileNotFoundError("Program not found: " + program);
    throw OSError("Cannot start " + program + ": " + why);
}

qint64 ChildProcess::pid() const { return process_->processId(); }

void ChildProcess::write(const QByteArray &data) {
    if (process_->write(data) != data.size())
        throw OSError("Cannot write to " + program_ + ": " + process_->errorString());
    // Without an event loop nothing would ever push the buffered bytes into the pipe.
    while (process_->bytesToWrite() > 0 && process_->waitForBytesWritten(1000)) {
    }
}

void ChildProcess::close_stdin() { process_->closeWriteChannel(); }

void ChildProcess::pump() {
    // Lets Qt look at the pipes without blocking. The reads below happen in any state, since
    // output can still be waiting after the process has ended.
    if (process_->state() == QProcess::Running) process_->waitForReadyRead(0);
    stdout_ += process_->readAllStandardOutput();
    stderr_ += process_->readAllStandardError();
}

// Splits on bytes and decodes whole lines, so a UTF-8 character cut between two reads stays
// intact. With "a\r\nb\nc" buffered it returns "a" and "b" and keeps "c" until its line end
// arrives or the process is over.
QStringList ChildProcess::take_lines(QByteArray &buffer) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype end; (end = buffer.indexOf('\n', start)) >= 0; start = end + 1) {
        QByteArray line = buffer.mid(start, end - start);
        if (line.endsWith('\r')) line.chop(1);
        lines.append(QString::fromUtf8(line));
    }
    buffer.remove(0, start);
    if (!buffer.isEmpty() && process_->state() == QProcess::NotRunning) {
        lines.append(QString::fromUtf8(buffer));
        buffer.clear();
    }
    return lines;
}

QStringList ChildProcess::read_stdout_lines() {
    pump();
    return take_lines(stdout_);
}

QStringList ChildProcess::read_stderr_lines() {
    pump();
    return take_lines(stderr_);
}

// Shares its buffer with read_stdout_lines(), so a partial line left there is returned here.
QByteArray ChildProcess::take_stdout() {
    pump();
    return std::exchange(stdout_, {});
}

QByteArray ChildProcess::take_stderr() {
    pump();
    return std::exchange(stderr_, {});
}

bool ChildProcess::wait_for_output(int msecs) {
    // Only growth counts: bytes already buffered before the call do not end the wait.
    const qsizetype had = stdout_.size() + stderr_.size();
    const bool was_running = process_->state() != QProcess::NotRunning;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        pump();
        if (stdout_.size() + stderr_.size() > had) return true;
        // An exit during the wait counts as news; a process that had ended before the call, with
        // nothing new to read, gives false.
        if (process_->state() == QProcess::NotRunning) return was_running;
        const qint64 left = msecs - clock.elapsed();
        if (left <= 0) return false;
        // Short slices: waitForReadyRead returns early only for stdout, but it reads stderr and
        // notices the exit meanwhile.
        process_->waitForReadyRead(static_cast<int>(std::min<qint64>(left, 20)));
    }
}

bool ChildProcess::is_running() {
    if (process_->state() == QProcess::NotRunning) return false;
    pump();
    // Without an event loop, this zero wait is what lets Qt notice the exit and update the state.
    process_->waitForFinished(0);
    return process_->state() != QProcess::NotRunning;
}

bool ChildProcess::wait_for_finished(int msecs) {
    // QProcess::waitForFinished returns false for a process that is not running, so that case is
    // answered here first.
    if (process_->state() == QProcess::NotRunning) return true;
    return process_->waitForFinished(msecs);
}

void ChildProcess::kill() {
    kill_group();
    if (process_->state() == QProcess::NotRunning) return;
    process_->kill();
    process_->waitForFinished(-1);
}

void ChildProcess::terminate(int grace_msecs) {
    if (process_->state() == QProcess::NotRunning) {
        kill_group();
        return;
    }
#ifdef Q_OS_UNIX
    if (group_ > 0) signal_group(SIGTERM);
    else process_->terminate();
#else
    process_->terminate();
#endif
    if (process_->waitForFinished(grace_msecs)) {
        // Members of the group that ignored SIGTERM may outlive the child, so they are killed even
        // after it ended in time.
        kill_group();
        return;
    }
    kill();
}

int ChildProcess::exit_code() const {
    if (process_->state() != QProcess::NotRunning || process_->exitStatus() == QProcess::CrashExit) return -1;
    return process_->exitCode();
}

bool ChildProcess::crashed() const {
    return process_->state() == QProcess::NotRunning && process_->exitStatus() == QProcess::CrashExit;
}

ProcessResult run_process(const QString &program, const QStringList &arguments, const QByteArray &input,
                          double timeout_seconds, const ProcessOptions &options) {
    ChildProcess child;
    child.start(program, arguments, options);
    if (!input.isEmpty()) child.write(input);
    child.close_stdin();
    const int msecs = static_cast<int>(std::lround(timeout_seconds * 1000));
    // Qt keeps reading both pipes while it waits, so a child with much output does not stall on a
    // full pipe.
    if (!child.wait_for_finished(msecs)) {
        child.terminate();
        throw TimeoutError(program + " did not finish within " + QString::number(timeout_seconds) +
                           " s; it was stopped");
    }
    ProcessResult result;
    result.exit_code = child.exit_code();
    result.standard_output = child.take_stdout();
    result.standard_error = child.take_stderr();
    return result;
}

} // namespace eklo::core
