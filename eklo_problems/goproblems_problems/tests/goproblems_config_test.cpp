/*
 * Checks the GoProblems settings against real files in temporary folders: the defaults, both
 * accepted layouts, the refusals with their exact messages, and where the files live. written()
 * makes the settings file and failure() turns a refusal into text that can be compared.
 */
#include "eklo_problems/goproblems_problems/goproblems_config.h"

#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::problems::goproblems;

namespace {

// Each call replaces the same db_config.json, so a path is good only until the next call on that
// folder. The QFile is closed on return, which puts the bytes on disk before the caller reads
// them.
QString written(const QTemporaryDir &dir, const QByteArray &text) {
    const QString path = dir.filePath("db_config.json");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return path;
}

QString failure(const QString &path) {
    try {
        get_db_config(path);
    } catch (const eklo::core::Error &e) {
        return QString::fromLatin1(e.kind()) + ": " + e.message();
    }
    // A file accepted by mistake yields this text, which then fails the comparison with the
    // expected message.
    return "no failure";
}

} // namespace

TEST(GoProblemsSettings, WithoutAFileTheDefaultsHaveNoPassword) {
    QTemporaryDir dir;
    EXPECT_EQ(get_db_config(dir.filePath("db_config.json")), (QVariantMap{{"host", "localhost"},
                                                                          {"port", 5432},
                                                                          {"database", "eklo_games"},
                                                                          {"user", "postgres"},
                                                                          {"password", ""}}));
}

TEST(GoProblemsSettings, TheFilesPostgresqlObjectOrTheWholeFile) {
    QTemporaryDir dir;
    // Only the two given parameters come back: no default is added for the missing ones, and
    // "other" is dropped as it lies outside "postgresql".
    EXPECT_EQ(get_db_config(written(dir, R"({"postgresql": {"host": "mirror", "port": 6543}, "other": 1})")),
              (QVariantMap{{"host", "mirror"}, {"port", 6543}}));
    EXPECT_EQ(get_db_config(written(dir, R"({"host": "flat", "database": "gp", "port": "5433"})")),
              (QVariantMap{{"host", "flat"}, {"database", "gp"}, {"port", "5433"}}));
}

// The empty text is an existing file, so it is refused as bad JSON and does not give the defaults.
// The password case shows that the nested object is checked like a flat one.
TEST(GoProblemsSettings, DamagedFilesAreRefusedWithTheirReason) {
    QTemporaryDir dir;
    // The JSON reader's own reason for text that is no JSON.
    const std::pair<QByteArray, QString> cases[] = {
        {"{not json", "unterminated object"},
        {"", "illegal value"},
        {"[1, 2]", "the settings are not a JSON object"},
        {R"({"postgresql": "localhost"})", "\"postgresql\" is not an object"},
        {R"({"host": 5})", "\"host\" is not a text"},
        {R"({"postgresql": {"password": ["x"]}})", "\"password\" is not a text"},
        {R"({"port": "http"})", "\"port\" is not a whole number"},
        {R"({"port": 54.5})", "\"port\" is not a whole number"},
    };
    for (const auto &[text, reason] : cases) {
        const QString path = written(dir, text);
        EXPECT_EQ(failure(path), "ValueError: Invalid GoProblems database settings " + path + ": " + reason)
            << text.constData();
    }
}

TEST(GoProblemsSettings, FilesLiveInThePerUserFolder) {
    QTemporaryDir home;
    // Has to be set before the path functions are called, since they look up the folder at each
    // call. The checks below are EXPECT, which go on after a mismatch, so the variable is still
    // removed at the end.
    qputenv(eklo::core::DATA_HOME_ENV, home.path().toLocal8Bit());
    const QString folder = QDir(home.path()).filePath("goproblems_problems");
    EXPECT_EQ(db_config_path(), QDir(folder).filePath("db_config.json"));
    EXPECT_EQ(loaded_pages_json(), QDir(folder).filePath("web/loaded_pages.json"));
    EXPECT_EQ(API_PROBLEMS_ENDPOINT, BASE_URL + "/api/problems/");
    EXPECT_TRUE(BASE_URL.startsWith("https://"));
    EXPECT_EQ(PAGE_SIZE_DEFAULT, 10);
    qunsetenv(eklo::core::DATA_HOME_ENV);
}
