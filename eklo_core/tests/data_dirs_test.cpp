#include "eklo_core/data_dirs.h"
#include "eklo_core/testing/test_files.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace eklo::core {
namespace {

using eklo::testing::read_file;
using eklo::testing::write_file;

// Settings left in the working folder by older versions move to the per-user folder once; after
// that the per-user file is the one read and written.
TEST(UserDataFile, TakesOverAFileLeftInTheWorkingFolderOnce) {
    QTemporaryDir home, work;
    // Put back however the test ends: the later tests of the program run in the same process.
    const std::optional<QByteArray> saved_home = qEnvironmentVariableIsSet(DATA_HOME_ENV)
                                                     ? std::optional(qgetenv(DATA_HOME_ENV))
                                                     : std::nullopt;
    const QString old_path = QDir::currentPath();
    const auto restore = qScopeGuard([&] {
        QDir::setCurrent(old_path);
        if (saved_home) qputenv(DATA_HOME_ENV, *saved_home);
        else qunsetenv(DATA_HOME_ENV);
    });
    qputenv(DATA_HOME_ENV, home.path().toUtf8());
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    write_file(work.filePath("book_editor_config.json"), R"({"a": 1})");

    const QString path = book_editor_config_file();
    EXPECT_EQ(path, QDir(home.path()).filePath("eklo_book/book_editor_config.json"));
    EXPECT_EQ(read_file(path), R"({"a": 1})");
    write_file(path, R"({"a": 2})");
    write_file(work.filePath("book_editor_config.json"), R"({"a": 3})");
    EXPECT_EQ(read_file(book_editor_config_file()), R"({"a": 2})") << "copied once, never over the user's file";

    // Nothing to take over: the path in the per-user folder, no file made.
    const QString fresh = user_data_file("eklo_other", "settings.json", work.filePath("missing"));
    EXPECT_EQ(fresh, QDir(home.path()).filePath("eklo_other/settings.json"));
    EXPECT_FALSE(QFile::exists(fresh));
}

} // namespace
} // namespace eklo::core
