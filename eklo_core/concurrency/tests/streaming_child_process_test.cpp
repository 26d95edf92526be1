/*
 * Drives StreamingChildProcess with small shell commands, covering the order of lines, the single
 * end mark, writes from another thread, stopping and restarting. Waits for output that must come
 * use the long DUE limit; a short limit is used where a time-out is the expected answer.
 */
#include "eklo_core/concurrency/streaming_child_process.h"
#include "eklo_core/errors.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

namespace eklo::core {
namespace {

using namespace std::chrono_literals;
using Clock = StreamingChildProcess::Clock;
using Status = StreamingChildProcess::ReadStatus;

// Generous: a line that is due comes at once; these only bound a broken run.
constexpr auto DUE = 10s;

// Signal 0 delivers nothing and only checks that the id exists. A zombie still counts as existing,
// so false proves the child was reaped; an error other than ESRCH, such as a lack of permission,
// also means it exists.
bool process_exists(qint64 pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

TEST(StreamingChildProcess, LinesComeInOrderThenTheEndOnceAndTheExitCode) {
    StreamingChildProcess sh;
    sh.start("/bin/sh", {"-c", "printf 'one\\r\\ntwo\\n'; echo err >&2; printf 'no end'; exit 3"});
    QStringList lines;
    for (;;) {
        const auto entry = sh.read_line(Clock::now() + DUE);
        ASSERT_NE(entry.status, Status::Timeout);
        if (entry.status == Status::EndOfOutput) break;
        lines.append(entry.line);
    }
    // Standard error is merged; the last line without its line end still comes.
    EXPECT_EQ(lines, (QStringList{"one", "two", "err", "no end"}));
    // The end mark was taken by the loop above, so this wait finds an empty queue.
    EXPECT_EQ(sh.read_line(Clock::now() + 20ms).status, Status::Timeout);
    EXPECT_TRUE(sh.output_ended());
    sh.stop(1s);
    EXPECT_FALSE(sh.is_running());
    EXPECT_EQ(sh.exit_code(), 3);
}

TEST(StreamingChildProcess, AnotherThreadWritesWhileTheOwnerWaits) {
    StreamingChildProcess cat;
    cat.start("/bin/cat", {});
    // The writer may run before or after the owner starts to wait; the line must arrive either
    // way.
    std::thread writer([&] { cat.write("from another thread\n"); });
    const auto entry = cat.read_line(Clock::now() + DUE);
    writer.join();
    EXPECT_EQ(entry.status, Status::Line);
    EXPECT_EQ(entry.line, "from another thread");
}

TEST(StreamingChildProcess, DiscardStopsAtTheEndMark) {
    StreamingChildProcess sh;
    sh.start("/bin/sh", {"-c", "echo a; echo b"});
    while (!sh.output_ended()) sh.read_line(Clock::now() + DUE); // wait for the end, one line at a time
    // The loop may leave lines and the end mark queued, or may have taken them all; in both cases
    // nothing may remain after this.
    sh.discard_queued();
    EXPECT_EQ(sh.read_line(Clock::now() + 20ms).status, Status::Timeout);
}

TEST(StreamingChildProcess, StopKillsAChildThatIgnoresItsInputAndReapsIt) {
    StreamingChildProcess sleeper;
    sleeper.start("/bin/sleep", {"60"});
    const qint64 pid = sleeper.pid();
    ASSERT_TRUE(sleeper.is_running());
    // sleep never reads its input and would run for 60 seconds, so the 50 ms grace runs out and
    // the group is killed.
    sleeper.stop(50ms);
    EXPECT_FALSE(sleeper.is_running());
    EXPECT_FALSE(process_exists(pid)); // reaped, not a zombie
    EXPECT_THROW(sleeper.write("late\n"), OSError);
    sleeper.stop(50ms); // twice is harmless
}

TEST(StreamingChildProcess, StopBeforeStartAndARestartAfterAnEnd) {
    StreamingChildProcess cat;
    cat.stop(10ms);
    cat.start("/bin/cat", {});
    cat.stop(0ms);
    // The same object is started again, so the first run's end mark and state must not reach the
    // second; otherwise the read below would not give "again".
    cat.start("/bin/cat", {});
    cat.write("again\n");
    EXPECT_EQ(cat.read_line(Clock::now() + DUE).line, "again");
}

TEST(StreamingChildProcess, WritingToAChildThatClosedItsInputIsAnErrorNotASignal) {
    StreamingChildProcess sh;
    // "closed" is printed after the shell has given up its input, so once it is read no process
    // holds the reading end.
    sh.start("/bin/sh", {"-c", "exec 0<&-; echo closed; sleep 60"});
    ASSERT_EQ(sh.read_line(Clock::now() + DUE).line, "closed");
    // An unhandled SIGPIPE would end the whole test program here, so the failed write has to
    // surface as an exception.
    EXPECT_THROW(
        {
            for (int i = 0; i < 100; ++i) sh.write(QByteArray(65536, 'x'));
        },
        OSError);
}

TEST(StreamingChildProcess, MissingProgramAndWorkingFolder) {
    StreamingChildProcess child;
    EXPECT_THROW(child.start("/no/such/program", {}), FileNotFoundError);
    EXPECT_THROW(child.start("no-such-program-anywhere", {}), FileNotFoundError);
    QTemporaryDir dir;
    StreamingProcessOptions options;
    options.working_directory = dir.path();
    child.start("/bin/pwd", {}, options);
    EXPECT_EQ(child.read_line(Clock::now() + DUE).line, dir.path());
}

TEST(StreamingChildProcess, EchoSeesEveryLineOnTheReaderThread) {
    std::atomic<int> seen = 0;
    StreamingProcessOptions options;
    options.on_line = [&](const QString &) { ++seen; };
    StreamingChildProcess sh;
    sh.start("/bin/sh", {"-c", "echo a; echo b"}, options);
    while (sh.read_line(Clock::now() + DUE).status == Status::Line) {
    }
    // The callback runs before a line is queued, so both calls have happened by the time the end
    // mark is read.
    EXPECT_EQ(seen.load(), 2);
}

} // namespace
} // namespace eklo::core
