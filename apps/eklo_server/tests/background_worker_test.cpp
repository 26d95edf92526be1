// Jobs run after an answer: a failing job is logged, whatever it throws, and the next still runs.
#include "apps/eklo_server/core/background_worker.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace eklo;

namespace {

// Sends the log to a file while it lives; the default set-up afterwards.
struct LogToFile {
    explicit LogToFile(const QString &path) {
        core::LogConfig config;
        config.file_path = path;
        config.console = false;
        core::configure_logging(config);
    }
    ~LogToFile() { core::configure_logging(core::LogConfig{}); }
};

} // namespace

TEST(BackgroundWorker, EveryFailingJobIsLoggedAndTheNextStillRuns) {
    QTemporaryDir dir;
    const QString log_path = dir.filePath("server.log");
    bool ran_after = false;
    {
        LogToFile logging(log_path);
        server::BackgroundWorker worker;
        ASSERT_TRUE(worker.post([] { throw core::OSError("Cannot write /mail/reset-1.txt"); }));
        ASSERT_TRUE(worker.post([] { throw std::logic_error("broken invariant"); }));
        ASSERT_TRUE(worker.post([] { throw 7; }));
        ASSERT_TRUE(worker.post([&] { ran_after = true; }));
        worker.flush();
    }
    EXPECT_TRUE(ran_after);
    QFile file(log_path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    EXPECT_TRUE(log.contains("OSError: Cannot write /mail/reset-1.txt")) << log.toStdString();
    EXPECT_TRUE(log.contains("broken invariant")) << log.toStdString();
    EXPECT_TRUE(log.contains("unknown error")) << log.toStdString();
}
