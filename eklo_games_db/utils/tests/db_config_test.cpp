/*
 * Checks where load_db_config() takes the connection parameters from, with no file, with several
 * layouts and with broken JSON. Both tests run with EKLO_DATA_HOME set to a fresh temporary
 * directory, which keeps them apart from the settings of the machine.
 */
#include "eklo_games_db/utils/db_config.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using eklo::games::load_db_config;

namespace {

class DbConfigFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Read while the fixture is constructed, before SetUp() changes the variable, so that
    // TearDown() can put the value back.
    QByteArray old = qgetenv("EKLO_DATA_HOME");
    void SetUp() override { qputenv("EKLO_DATA_HOME", dir.path().toUtf8()); }
    void TearDown() override { qputenv("EKLO_DATA_HOME", old); }
    void write(const QByteArray &text) {
        // Opening with WriteOnly truncates the file, and f closes it on return, so the next load
        // sees just the new text.
        QFile f(eklo::games::db_config_path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

TEST_F(DbConfigFile, DefaultsWithoutAFileAndNoBuiltInPassword) {
    const auto c = load_db_config();
    EXPECT_EQ(c.path, QDir(dir.path()).filePath("eklo_games_db/pg_config.json"));
    EXPECT_FALSE(c.settings);
    EXPECT_EQ(c.params.value("host"), "localhost");
    EXPECT_EQ(c.params.value("port").toInt(), 5432);
    EXPECT_EQ(c.params.value("database"), "eklo_games");
    EXPECT_EQ(c.params.value("user"), "postgres");
    EXPECT_EQ(c.params.value("password"), "");
}

TEST_F(DbConfigFile, ProfilesThenThePostgresqlSectionThenTheWholeFile) {
    write(R"({"active_profile": "remote", "profiles": {"remote": {"host": "db.example", "password": "p"}}})");
    auto c = load_db_config();
    EXPECT_EQ(c.params.value("host"), "db.example");
    EXPECT_EQ(c.params.value("database"), "eklo_games");
    EXPECT_EQ(c.params.value("password"), "p");
    ASSERT_TRUE(c.settings);
    EXPECT_TRUE(c.settings->contains("profiles"));

    // Without "active_profile" the profile named "local" is used.
    write(R"({"profiles": {"local": {"port": 6543}}})");
    EXPECT_EQ(load_db_config().params.value("port").toInt(), 6543);

    // "other" is neither active nor "local", so the "postgresql" section is taken. Comparing the
    // whole map shows that no default port, user or password is added to it.
    write(R"({"profiles": {"other": {}}, "postgresql": {"host": "pg", "database": "games"}})");
    c = load_db_config();
    EXPECT_EQ(c.params, (QVariantMap{{"host", "pg"}, {"database", "games"}}));

    write(R"({"host": "whole", "user": "u"})");
    EXPECT_EQ(load_db_config().params, (QVariantMap{{"host", "whole"}, {"user", "u"}}));

    // Unlike a missing file, one that cannot be parsed must raise an error and not fall back to
    // the defaults.
    write("{broken");
    EXPECT_THROW(load_db_config(), eklo::core::ValueError);
}

} // namespace
