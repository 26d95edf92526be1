#pragma once
// A child process whose output a thread of its own reads line by line into a queue, so that any
// thread can write to it and wait for its lines with a deadline. For line protocols over pipes
// (engines that answer commands while they keep talking); ChildProcess stays the choice for
// programs that are polled from one thread.
//
// The program is started directly with its argument list, never through a shell. It leads a
// process group of its own, so what it starts ends with it. The pipes are closed on exec, so no
// other child inherits them.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace eklo::core {

struct StreamingProcessOptions {
    QString working_directory; // empty: the current one
    bool merge_stderr = true;  // standard error goes into the output pipe as well
    // Called on the reader thread with every line before it is queued (for an echo of the raw
    // output); it must not call back into the process.
    std::function<void(const QString &)> on_line;
};

class StreamingChildProcess {
public:
    using Clock = std::chrono::steady_clock;

    // What one wait for output gives.
    enum class ReadStatus { Line, EndOfOutput, Timeout };
    struct ReadResult {
        ReadStatus status = ReadStatus::Timeout;
        QString line; // for Line, without its line end
    };

    StreamingChildProcess() = default;
    // Stops the child as stop(0) does.
    ~StreamingChildProcess();
    StreamingChildProcess(const StreamingChildProcess &) = delete;
    StreamingChildProcess &operator=(const StreamingChildProcess &) = delete;

    // FileNotFoundError when the program does not exist, OSError when it cannot be started or
    // when a child is still running.
    void start(const QString &program, const QStringList &arguments, const StreamingProcessOptions &options = {});
    qint64 pid() const;
    bool started() const;

    // Writes every byte or throws OSError (the child closed its input, or none runs).
    void write(const QByteArray &data);

    // The next queued line, waiting until `deadline`. The end of the output is queued once, after
    // the last line; a wait after it was taken times out.
    ReadResult read_line(Clock::time_point deadline);
    // Discards what is queued, up to and including an end-of-output mark.
    void discard_queued();
    // The end of the output has been queued (taken or not).
    bool output_ended() const;

    // False once the child has exited (it is reaped then).
    bool is_running();
    // The exit code, or -1 while it runs or when a signal ended it.
    int exit_code() const;

    // Kills the child's process group now, from any thread, without waiting for it: its output
    // ends, so a wait for a line on another thread returns. The owner still calls stop.
    void kill_now() noexcept;

    // Ends the child: waits up to `grace` for it to exit by itself (after a "quit" its owner sent),
    // then kills its process group, reaps it and joins the reader. Never throws; safe to call
    // before start and more than once.
    void stop(std::chrono::milliseconds grace);

private:
    void read_output();
    void push(ReadResult entry);
    void push_all(std::vector<ReadResult> entries);
    bool reap(bool block);
    void close_fds();

    int stdin_fd_ = -1;
    int stdout_fd_ = -1;
    int wake_read_fd_ = -1; // written to wake the reader when the owner stops it
    int wake_write_fd_ = -1;
    qint64 pid_ = 0;
    std::thread reader_;
    std::function<void(const QString &)> on_line_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<ReadResult> queue_;
    bool ended_ = false;
    bool reaped_ = false;
    bool stopped_ = false; // the queued lines and the exit code stay readable after stop
    int exit_code_ = -1;
    std::mutex write_mutex_;
};

} // namespace eklo::core
