/*
 * Runs real programs through ChildProcess and run_process and checks what comes back over the
 * pipes, how a run ends and which processes outlive it. poll_lines gathers output from a live
 * child; alive and gone_soon look processes up under /proc, which ties those checks to Linux.
 * Scripts that are to be signalled print "ready" first, so that the signal meets a script that has
 * finished setting itself up.
 */
#include "eklo_core/concurrency/child_process.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

#include <csignal>

namespace eklo::core {
namespace {

// Polls until `lines` holds `count` lines or the process has nothing more to say.
QStringList poll_lines(ChildProcess &child, qsizetype count, bool stderr_channel = false) {
    // May return more than `count` lines, since each read appends everything it was given, and
    // fewer when the 5 seconds run out.
    QStringList lines;
    QElapsedTimer clock;
    clock.start();
    while (lines.size() < count && clock.elapsed() < 5000) {
        lines += stderr_channel ? child.read_stderr_lines() : child.read_stdout_lines();
        // A quiet 100 ms alone does not end the loop, because a slow child may still write; it
        // ends early only when the child has also exited.
        if (lines.size() < count && !child.wait_for_output(100) && !child.is_running()) break;
    }
    return lines;
}

TEST(ChildProcess, CatRoundTripThroughThePipes) {
    ChildProcess cat;
    cat.start("/bin/cat", {});
    cat.write("one\r\ntwo\n");
    EXPECT_EQ(poll_lines(cat, 2), (QStringList{"one", "two"}));
    cat.write("три\nno end");
    // Only one line is asked for: "no end" has no line end yet, so it is held back until the input
    // is closed and cat finishes.
    EXPECT_EQ(poll_lines(cat, 1), QStringList{"три"});
    cat.close_stdin();
    ASSERT_TRUE(cat.wait_for_finished(5000));
    EXPECT_EQ(cat.read_stdout_lines(), QStringList{"no end"}); // the unterminated last line
    EXPECT_EQ(cat.exit_code(), 0);
    EXPECT_FALSE(cat.crashed());
}

TEST(ChildProcess, PollsBothChannelsFromAWorkerThreadAndGivesTheExitCode) {
    // No event loop runs on a pool thread: the polling must pump the pipes itself.
    const auto result = QtConcurrent::run([] {
                            ChildProcess sh;
                            // The pause puts "late" in a separate write, so collecting two lines
                            // has to survive a gap in the output.
                            sh.start("/bin/sh", {"-c", "echo out; echo err >&2; sleep 0.05; echo late; exit 3"});
                            QStringList out = poll_lines(sh, 2);
                            QStringList err = poll_lines(sh, 1, true);
                            sh.wait_for_finished(5000);
                            return std::make_tuple(out, err, sh.exit_code());
                        }).result();
    EXPECT_EQ(std::get<0>(result), (QStringList{"out", "late"}));
    EXPECT_EQ(std::get<1>(result), QStringList{"err"});
    EXPECT_EQ(std::get<2>(result), 3);
}

TEST(ChildProcess, ArgumentsReachTheProgramAsGiven) {
    QTemporaryDir dir;
    const QString marker = dir.filePath("created");
    // A shell would run the touch, expand $HOME and list files for the star. Passed as plain
    // arguments, they are only joined by echo with single spaces.
    const ProcessResult result = run_process("/bin/echo", {"a; touch " + marker, "$HOME", "*"}, {}, 10);
    EXPECT_EQ(result.standard_output, ("a; touch " + marker + " $HOME *\n").toUtf8());
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_EQ(result.exit_code, 0);

    ProcessOptions in_dir;
    in_dir.working_directory = dir.path();
    in_dir.environment.insert("EKLO_PROBE", "seen");
    const ProcessResult env = run_process("/bin/sh", {"-c", "pwd; echo $EKLO_PROBE"}, {}, 10, in_dir);
    // Both sides use the resolved path, as pwd may print a folder reached through a symbolic link
    // differently.
    EXPECT_EQ(env.standard_output, (QDir(dir.path()).canonicalPath() + "\nseen\n").toUtf8());
}

TEST(ChildProcess, RunProcessFeedsInputAndKillsOnTimeOut) {
    const ProcessResult echoed = run_process("/bin/cat", {}, "x\ny", 10);
    // The output is compared as raw bytes: no line end is added after "y".
    EXPECT_EQ(echoed.standard_output, "x\ny");
    EXPECT_EQ(echoed.exit_code, 0);

    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(run_process("/bin/sleep", {"30"}, {}, 0.2), TimeoutError);
    // Far below the 30 seconds of the sleep, so the test fails if the time-out merely waits for
    // the program to end.
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST(ChildProcess, KillStopsARunningProcess) {
    ChildProcess sleeper;
    sleeper.start("/bin/sleep", {"30"});
    EXPECT_GT(sleeper.pid(), 0);
    EXPECT_TRUE(sleeper.is_running());
    // A wait that times out leaves the child running, so the kill below still has something to
    // end.
    EXPECT_FALSE(sleeper.wait_for_finished(50));
    sleeper.kill();
    EXPECT_FALSE(sleeper.is_running());
    EXPECT_TRUE(sleeper.crashed());
    EXPECT_EQ(sleeper.exit_code(), -1);
}

TEST(ChildProcess, TerminateAsksFirstAndKillsWhatIgnoresIt) {
    struct Case {
        const char *script;
        bool crashed;
        int exit_code;
    };
    // The first script turns the TERM signal into a normal exit with code 7. The second ignores
    // it, so it outlasts the 300 ms grace and is killed, which gives crashed and -1.
    for (const Case &c : {Case{"trap 'exit 7' TERM; echo ready; while :; do sleep 0.05; done", false, 7},
                          Case{"trap '' TERM; echo ready; while :; do sleep 0.05; done", true, -1}}) {
        ChildProcess child;
        child.start("/bin/sh", {"-c", c.script});
        // Without this wait the signal could arrive before the trap is set and end the shell by
        // default, failing both cases.
        ASSERT_EQ(poll_lines(child, 1), QStringList{"ready"}) << c.script;
        QElapsedTimer clock;
        clock.start();
        child.terminate(300);
        EXPECT_FALSE(child.is_running()) << c.script;
        EXPECT_EQ(child.crashed(), c.crashed) << c.script;
        EXPECT_EQ(child.exit_code(), c.exit_code) << c.script;
        EXPECT_LT(clock.elapsed(), 3000) << c.script;
    }
}

// Still running: neither gone nor a zombie waiting for its new parent to reap it.
bool alive(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    // The state letter follows the command name, which stands in parentheses and may itself
    // contain one, hence the search from the end. In "123 (sleep) S 1" the last ')' is at 10 and
    // the state at 12.
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && text.mid(close + 2, 1) != "Z";
}

// Polls because a signalled process takes a moment to disappear, and the helper is not this
// process's own child to wait for.
bool gone_soon(qint64 pid) {
    QElapsedTimer clock;
    clock.start();
    while (alive(pid) && clock.elapsed() < 2000) QThread::msleep(10);
    return !alive(pid);
}

TEST(ChildProcess, AnOwnProcessGroupEndsWithTheChild) {
    enum class End { Terminate, Kill, ExitAndDestroy };
    ProcessOptions group;
    group.own_process_group = true;
    for (const End end : {End::Terminate, End::Kill, End::ExitAndDestroy}) {
        SCOPED_TRACE(static_cast<int>(end));
        qint64 helper = 0;
        {
            ChildProcess child;
            // The helper starts before the trap, so it does not inherit the ignored TERM. In the
            // first script the shell exits at once and leaves the helper behind; in the other it
            // loops until it is killed.
            const char *script = end == End::ExitAndDestroy
                                     ? "sleep 30 & echo $!; echo ready"
                                     : "sleep 30 & echo $!; trap '' TERM; echo ready; while :; do sleep 0.05; done";
            child.start("/bin/sh", {"-c", script}, group);
            const QStringList lines = poll_lines(child, 2);
            ASSERT_EQ(lines.size(), 2);
            // The first line is the helper's process id, printed from $!.
            helper = lines[0].toLongLong();
            ASSERT_TRUE(alive(helper));
            if (end == End::Terminate) child.terminate(300);
            if (end == End::Kill) child.kill();
            if (end == End::ExitAndDestroy) {
                EXPECT_TRUE(child.wait_for_finished(5000));
                EXPECT_EQ(child.exit_code(), 0);
            }
            // The block closes right after this, so for ExitAndDestroy the destructor has run
            // before the helper is checked.
            EXPECT_FALSE(child.is_running());
        }
        EXPECT_TRUE(gone_soon(helper)) << "the child's own helper outlived it";
    }
    // Without the option the child's helpers are its own business.
    ChildProcess child;
    child.start("/bin/sh", {"-c", "sleep 30 & echo $!"});
    const QStringList lines = poll_lines(child, 1);
    ASSERT_EQ(lines.size(), 1);
    // The helper inherited the output pipe and keeps it open, yet the wait must end with the shell
    // itself.
    EXPECT_TRUE(child.wait_for_finished(5000));
    EXPECT_TRUE(alive(lines[0].toLongLong()));
    ::kill(static_cast<pid_t>(lines[0].toLongLong()), SIGKILL);
}

TEST(ChildProcess, MissingProgramIsFileNotFound) {
    ChildProcess child;
    // An absolute path and a bare name, which is searched for in PATH, must fail in the same way.
    EXPECT_THROW(child.start("/nonexistent/eklo-tool", {}), FileNotFoundError);
    EXPECT_THROW(child.start("eklo-no-such-program-anywhere", {}), FileNotFoundError);
}

} // namespace
} // namespace eklo::core
