// The settings file: where it lives, its exact form, and damaged files read as empty settings.
#include "eklo_core/errors.h"
#include "eklo_problems/dgr_viewer/dgr_viewer_settings.h"
#include "viewer_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eklo::problems::dgr_viewer {
namespace {

// A file that cannot be opened gives empty bytes, so a comparison with expected content fails
// instead of crashing.
QByteArray read_all(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(DgrViewerSettings, LiveInThePerUserDataFolderNotBesideTheProgram) {
    // This has to exist before the path is asked for, so that the path lies in the private data
    // folder.
    testing::PrivateDataHome home;
    EXPECT_EQ(dgr_viewer_settings_path(), home.settings_file());
    // Nothing has been written yet, so asking for the path is what made the folder.
    EXPECT_TRUE(QFileInfo(home.settings_file()).dir().exists()) << "the folder is made";
}

TEST(DgrViewerSettings, WrittenWithTwoSpacesAndNonAsciiKeptAndReadBack) {
    QTemporaryDir dir;
    // The folder "deeper" does not exist, so writing has to make it first.
    const QString path = dir.filePath("deeper/dgr_viewer_settings.json");
    const DgrViewerSettings settings{QString::fromUtf8("/книги/Го \"2\""), "1000x720+120+80"};
    write_dgr_viewer_settings(path, settings);
    EXPECT_EQ(read_all(path), QByteArray("{\n  \"folder\": \"/книги/Го \\\"2\\\"\",\n"
                                         "  \"geometry\": \"1000x720+120+80\"\n}\n"));
    EXPECT_EQ(read_dgr_viewer_settings(path), settings);
    // The temporary file has been renamed, not left beside the result.
    EXPECT_FALSE(QFile::exists(path + ".tmp"));
}

TEST(DgrViewerSettings, MissingOrDamagedFilesReadAsEmpty) {
    struct Case {
        const char *what;
        // nullopt means that no file is made at all, which differs from a file with no bytes.
        std::optional<QByteArray> bytes;
        DgrViewerSettings read;
    };
    // The last two cases are valid objects: wrong types empty each field, and an absent geometry
    // does not cost the folder.
    const Case cases[] = {
        {"missing", std::nullopt, {}},
        {"not JSON", QByteArray("{\"folder\": "), {}},
        {"not an object", QByteArray("[\"/dgr\"]"), {}},
        {"not text", QByteArray(R"({"folder": 7, "geometry": ["800x600"]})"), {}},
        {"one key", QByteArray(R"({"folder": "/dgr"})"), {"/dgr", ""}},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("dgr_viewer_settings.json");
        if (c.bytes) testing::write_file(dir.path(), "dgr_viewer_settings.json", *c.bytes);
        EXPECT_EQ(read_dgr_viewer_settings(path), c.read) << c.what;
    }
}

TEST(DgrViewerSettings, AFileThatCannotBeWrittenIsAnError) {
    QTemporaryDir dir;
    // A file in the folder's place blocks the write even for a user whom permissions would not
    // stop.
    testing::write_file(dir.path(), "blocked", "a file where the folder should be");
    EXPECT_THROW(write_dgr_viewer_settings(dir.filePath("blocked/dgr_viewer_settings.json"), {"/dgr", "800x600"}),
                 core::OSError);
}

} // namespace
} // namespace eklo::problems::dgr_viewer
