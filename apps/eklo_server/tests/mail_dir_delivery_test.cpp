// Reset messages as files in a mail folder: whole messages under their names, nothing on failure.
#include "apps/eklo_server/core/mail_dir_delivery.h"

#include "eklo_core/errors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace eklo::server;

namespace {

const PasswordResetMessage MESSAGE{"anna", "anna@example.org", "token-123", 1767225600};

// Files larger than `bytes` cannot be written while this lives, as on a nearly full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_handler_);
    }

private:
    rlimit previous_{};
    void (*previous_handler_)(int) = nullptr;
};

std::string files_in(const QString &dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString();
}

} // namespace

TEST(MailDirDelivery, AMessageIsWrittenWholeOwnerOnlyUnderItsName) {
    QTemporaryDir dir;
    const QString path = write_reset_message(dir.path(), MESSAGE);
    EXPECT_EQ(files_in(dir.path()), QFileInfo(path).fileName().toStdString());
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("reset-"));
    EXPECT_TRUE(path.endsWith(".txt"));
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                        QFileDevice::WriteOther;
    EXPECT_TRUE(QFile::permissions(path) & QFileDevice::ReadOwner);
    EXPECT_FALSE(QFile::permissions(path) & others);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("To: anna <anna@example.org>\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\ntoken-123\n"));
    EXPECT_TRUE(text.endsWith("ignore this message.\n"));
}

TEST(MailDirDelivery, AFolderThatCannotTakeTheMessageKeepsNoFile) {
    QTemporaryDir dir;
    for (int i = 0; i < 3; ++i) {
        FileSizeLimit nearly_full(16);
        EXPECT_THROW(write_reset_message(dir.path(), MESSAGE), eklo::core::OSError);
    }
    EXPECT_EQ(files_in(dir.path()), "");
}

// A server killed while writing a message leaves its temporary file, which may hold a live token:
// the next start removes those older than a minute, and nothing else.
TEST(MailDirDelivery, StaleUnfinishedMessagesAreRemovedAtStart) {
    QTemporaryDir dir;
    const auto make = [&](const QString &name, qint64 age_seconds) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        f.write("To: anna\n\nReset token: token-123\n");
        f.flush();
        EXPECT_TRUE(
            f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-age_seconds), QFileDevice::FileModificationTime));
    };
    make("reset-20270102T101500-0123456789ab.txt.tmp", 3600); // left by a kill: goes
    make("reset-20270102T101501-0123456789ac.txt.tmp", 0);    // being written now: stays
    make("reset-20270102T101502-0123456789ad.txt", 3600);     // a finished message: stays
    make("notes.tmp", 3600);                                  // not the server's: stays
    EXPECT_EQ(remove_stale_reset_temporaries(dir.path()), 1);
    EXPECT_EQ(files_in(dir.path()), "notes.tmp reset-20270102T101501-0123456789ac.txt.tmp "
                                    "reset-20270102T101502-0123456789ad.txt");
    EXPECT_EQ(remove_stale_reset_temporaries(dir.filePath("missing")), 0);
}
