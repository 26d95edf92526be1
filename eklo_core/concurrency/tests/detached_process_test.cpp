/*
 * Starts programs through DetachedProcess and watches them only by process id and running state,
 * as there are no pipes to read here. The running program and the test talk through files in a
 * temporary folder: one tells it to stop, the other holds what it found.
 */
#include "eklo_core/concurrency/detached_process.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace eklo::core {
namespace {

using namespace std::chrono_literals;

// Waits (bounded, so a fault fails instead of hanging) until the process has ended.
bool ended(const DetachedProcess &process) {
    for (const auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
        if (!process.running()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

TEST(DetachedProcessTest, RunsOnItsOwnInItsFolderUntilItEnds) {
    QTemporaryDir dir;
    const QString stop = dir.filePath("stop");
    // After the script, "sh" becomes $0 and the path of the stop file $1, so the path needs no
    // quoting inside the script.
    DetachedProcess process = DetachedProcess::start(
        "/bin/sh", {"-c", "pwd > where.txt; while [ ! -e \"$1\" ]; do sleep 0.01; done", "sh", stop}, dir.path());
    EXPECT_GT(process.pid(), 0);
    EXPECT_TRUE(process.running()); // it waits for the stop file
    QFile(stop).open(QIODevice::WriteOnly);
    EXPECT_TRUE(ended(process));
    QFile where(dir.filePath("where.txt"));
    ASSERT_TRUE(where.open(QIODevice::ReadOnly));
    EXPECT_EQ(QDir(QString::fromLocal8Bit(where.readAll().trimmed())).canonicalPath(),
              QDir(dir.path()).canonicalPath());
}

TEST(DetachedProcessTest, AProgramThatCannotStartIsAnError) {
    QTemporaryDir dir;
    QFile plain(dir.filePath("not_a_program"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The second file exists but was created without execute permission, so it fails at a later
    // point than the missing one.
    for (const QString &program : {dir.filePath("missing"), plain.fileName()})
        EXPECT_THROW(DetachedProcess::start(program, {}), OSError) << program.toStdString();
}

} // namespace
} // namespace eklo::core
