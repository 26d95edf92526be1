/*
 * Runs a child whose output a dedicated thread splits into lines and queues, while callers write
 * its input and wait for lines up to a deadline. start() spawns the program as leader of a new
 * process group and then launches the reader, which finishes by queueing one EndOfOutput entry.
 * mutex_ guards the queue and the process state, write_mutex_ the use of the input pipe. stop()
 * kills the group, reaps the child, joins the reader and only then closes the remaining
 * descriptors.
 */
#include "eklo_core/concurrency/streaming_child_process.h"

#include "eklo_core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace eklo::core {

namespace {

QString errno_text(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The -1 makes a second call harmless: it cannot close a number that has meanwhile been given to
// another file.
void close_fd(int &fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Writes with SIGPIPE held back for this thread, so a child that closed its input gives EPIPE
// instead of ending the whole program; a SIGPIPE raised meanwhile is taken off again.
bool write_all(int fd, const char *data, qsizetype size, int &error) {
    sigset_t pipe_only, previous;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
    bool ok = true;
    while (size > 0) {
        // A pipe may take only part of the data: if 65536 of 100000 bytes go through, the loop
        // goes on with the other 34464.
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            ok = false;
            break;
        }
        data += n;
        size -= n;
    }
    if (!ok && error == EPIPE) {
        const timespec no_wait{0, 0};
        // The zero timeout only polls. This has to come before the old mask is restored, or the
        // pending SIGPIPE would be delivered at that moment.
        while (sigtimedwait(&pipe_only, nullptr, &no_wait) > 0) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ok;
}

// A relative path with a slash is taken from the child's working directory: "bin/tool" with
// "/srv/x" gives "/srv/x/bin/tool". An empty result means not found.
QString resolve_program(const QString &program, const QString &working_directory) {
    if (!program.contains('/')) return QStandardPaths::findExecutable(program);
    QFileInfo info(program);
    if (info.isRelative() && !working_directory.isEmpty()) info = QFileInfo(QDir(working_directory), program);
    return info.exists() ? info.absoluteFilePath() : QString();
}

} // namespace

// The reader has to be joined here, since destroying a joinable std::thread ends the whole
// program.
StreamingChildProcess::~StreamingChildProcess() { stop(std::chrono::milliseconds(0)); }

void StreamingChildProcess::start(const QString &program, const QStringList &arguments,
                                  const StreamingProcessOptions &options) {
    if (started() && is_running()) throw OSError("Process already running: " + program);
    stop(std::chrono::milliseconds(0)); // what an earlier run left
    const QString resolved = resolve_program(program, options.working_directory);
    if (resolved.isEmpty()) throw FileNotFoundError("Program not found: " + program);

    int in_pipe[2] = {-1, -1};
    int out_pipe[2] = {-1, -1};
    int wake_pipe[2] = {-1, -1};
    // Close-on-exec keeps the parent's ends out of the child; an inherited write end of its own
    // input would keep it from ever seeing end of input.
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(wake_pipe, O_CLOEXEC) != 0) {
        // Saved at once, because the closes below may overwrite errno.
        const int error = errno;
        for (int *fds : {in_pipe, out_pipe, wake_pipe}) {
            close_fd(fds[0]);
            close_fd(fds[1]);
        }
        throw OSError("Cannot start " + program + ": " + errno_text(error));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copies, so the child keeps exactly these three.
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    if (options.merge_stderr) posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDERR_FILENO);
    const QByteArray directory = QFile::encodeName(options.working_directory);
    if (!directory.isEmpty()) posix_spawn_file_actions_addchdir_np(&actions, directory.constData());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Group 0 means the child's own pid, which is why stop() and kill_now() can signal -pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    // Blocked and ignored signals survive exec, so the child gets an empty mask and the default
    // SIGPIPE whatever this program has set.
    posix_spawnattr_setsigmask(&attributes, &none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    std::vector<QByteArray> words;
    words.push_back(QFile::encodeName(resolved));
    for (const QString &argument : arguments) words.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    // The pointers refer to the bytes held in words, which must therefore stay alive and unchanged
    // until the spawn is done.
    for (QByteArray &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn returns its error code instead of setting errno.
    const int spawned = posix_spawn(&pid, words.front().constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close_fd(in_pipe[0]);
    // With a copy of the write end still open here, the reader would never see the output end.
    close_fd(out_pipe[1]);
    if (spawned != 0) {
        close_fd(in_pipe[1]);
        close_fd(out_pipe[0]);
        close_fd(wake_pipe[0]);
        close_fd(wake_pipe[1]);
        if (spawned == ENOENT) throw FileNotFoundError("Program not found: " + program);
        throw OSError("Cannot start " + program + ": " + errno_text(spawned));
    }
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
        ended_ = false;
        reaped_ = false;
        exit_code_ = -1;
        stopped_ = false;
        pid_ = pid;
    }
    stdin_fd_ = in_pipe[1];
    stdout_fd_ = out_pipe[0];
    wake_read_fd_ = wake_pipe[0];
    wake_write_fd_ = wake_pipe[1];
    on_line_ = options.on_line;
    // Started last, because read_output() uses the descriptors and on_line_ without a lock.
    reader_ = std::thread([this] { read_output(); });
}

qint64 StreamingChildProcess::pid() const {
    std::lock_guard lock(mutex_);
    return pid_;
}

bool StreamingChildProcess::started() const {
    std::lock_guard lock(mutex_);
    return pid_ > 0;
}

void StreamingChildProcess::push(ReadResult entry) {
    {
        std::lock_guard lock(mutex_);
        // Set under the same lock as the queue entry, so a stop() waiting out its grace is woken
        // by the notification below.
        if (entry.status == ReadStatus::EndOfOutput) ended_ = true;
        queue_.push_back(std::move(entry));
    }
    changed_.notify_all();
}

void StreamingChildProcess::push_all(std::vector<ReadResult> entries) {
    // A chunk without a line end completes no line, so nobody needs waking.
    if (entries.empty()) return;
    {
        std::lock_guard lock(mutex_);
        for (ReadResult &entry : entries) queue_.push_back(std::move(entry));
    }
    changed_.notify_all();
}

void StreamingChildProcess::read_output() {
    QByteArray pending;
    char chunk[65536];
    for (;;) {
        pollfd fds[2] = {{stdout_fd_, POLLIN, 0}, {wake_read_fd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // The wake pipe goes before output, so stop() can end this thread even if a process that
        // left the group still holds the output open.
        if (fds[1].revents != 0) break;
        const ssize_t n = ::read(stdout_fd_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(chunk, n);
        std::vector<ReadResult> lines;
        qsizetype start = 0;
        for (qsizetype end; (end = pending.indexOf('\n', start)) >= 0; start = end + 1) {
            qsizetype length = end - start;
            // The length check keeps an empty line from looking at the byte before its own start.
            // For "ok\r\n" the length goes from 3 to 2.
            if (length > 0 && pending[end - 1] == '\r') --length;
            QString text = QString::fromUtf8(pending.constData() + start, length);
            // Runs on the reader thread, before the line is queued, so a slow callback delays all
            // further reading. It must not call stop(), which joins this very thread.
            if (on_line_) on_line_(text);
            lines.push_back({ReadStatus::Line, std::move(text)});
        }
        pending.remove(0, start);
        // One wake-up per chunk rather than per line: a fast talker sends thousands at a time.
        push_all(std::move(lines));
    }
    if (!pending.isEmpty()) {
        QString text = QString::fromUtf8(pending);
        if (on_line_) on_line_(text);
        push({ReadStatus::Line, std::move(text)});
    }
    // Reached by every way out of the loop, so a caller waiting in read_line() is released.
    push({ReadStatus::EndOfOutput, {}});
}

void StreamingChildProcess::write(const QByteArray &data) {
    // Held for the whole write, so the bytes of two writers do not mix. Being separate from
    // mutex_, it lets the reader go on queueing lines while a full input pipe blocks this call.
    std::lock_guard lock(write_mutex_);
    if (stdin_fd_ < 0) throw OSError("Cannot write to the process: it is not running");
    int error = 0;
    if (!write_all(stdin_fd_, data.constData(), data.size(), error))
        throw OSError("Cannot write to the process: " + errno_text(error));
}

StreamingChildProcess::ReadResult StreamingChildProcess::read_line(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    // The queue is tested before waiting, so an entry already there is returned even when the
    // deadline has passed.
    if (!changed_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) return {};
    ReadResult entry = std::move(queue_.front());
    queue_.pop_front();
    return entry;
}

void StreamingChildProcess::discard_queued() {
    std::lock_guard lock(mutex_);
    while (!queue_.empty()) {
        // The end marker is dropped too; afterwards output_ended() still tells that the output is
        // over.
        const bool end = queue_.front().status == ReadStatus::EndOfOutput;
        queue_.pop_front();
        if (end) break;
    }
}

bool StreamingChildProcess::output_ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

// A child can be collected only once, and its pid may then be reused, so reaped_ makes later calls
// answer without asking the system again.
bool StreamingChildProcess::reap(bool block) {
    std::lock_guard lock(mutex_);
    if (pid_ <= 0 || reaped_) return true;
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(static_cast<pid_t>(pid_), &status, block ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0) return false;
    reaped_ = true;
    // An exit with 3 gives 3; death by a signal or a failed waitpid gives -1.
    exit_code_ = got > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

bool StreamingChildProcess::is_running() {
    if (!started()) return false;
    // Asking also collects a child that has ended, which is what makes its exit code available.
    return !reap(false);
}

int StreamingChildProcess::exit_code() const {
    std::lock_guard lock(mutex_);
    return reaped_ ? exit_code_ : -1;
}

void StreamingChildProcess::close_fds() {
    close_fd(stdin_fd_);
    close_fd(stdout_fd_);
    close_fd(wake_read_fd_);
    close_fd(wake_write_fd_);
}

void StreamingChildProcess::kill_now() noexcept {
    std::lock_guard lock(mutex_);
    // The lock keeps reap() from releasing the pid between the check and the signal. Joining and
    // closing are left to stop().
    if (pid_ > 0 && !reaped_ && !stopped_) ::kill(-static_cast<pid_t>(pid_), SIGKILL);
}

void StreamingChildProcess::stop(std::chrono::milliseconds grace) {
    pid_t pid = 0;
    {
        std::unique_lock lock(mutex_);
        // Only the first stop() after a start gets the pid and does the killing; a repeated one
        // finds 0 and merely tidies up.
        if (!stopped_) pid = static_cast<pid_t>(pid_);
        stopped_ = true;
        // The grace ends early when the output does: with 500 ms allowed and the end after 100,
        // the wait takes about 100.
        if (pid > 0 && !reaped_ && grace.count() > 0) changed_.wait_for(lock, grace, [this] { return ended_; });
    }
    if (pid > 0) {
        {
            std::lock_guard lock(write_mutex_);
            close_fd(stdin_fd_);
        }
        // The group goes as well: whatever the child started must not outlive it.
        ::kill(-pid, SIGKILL);
        reap(true);
    }
    if (reader_.joinable()) {
        if (wake_write_fd_ >= 0) {
            const char byte = 0;
            // One byte is enough to make the reader's poll return.
            [[maybe_unused]] const ssize_t n = ::write(wake_write_fd_, &byte, 1);
        }
        reader_.join();
    }
    // Closed after the join, because until then the reader may still be polling these descriptors.
    close_fds();
}

} // namespace eklo::core
