#include "eklo_reader/core/config_manager.h"

#include "eklo_core/stored_files.h"
#include "state_dir_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <sys/stat.h>

using namespace eklo::reader;
using eklo::reader::test_support::StateDirTest;

class ConfigManagerTest : public StateDirTest {};

TEST_F(ConfigManagerTest, DefaultsAndDottedAccess) {
    ConfigManager config(state_path("config.json"), state_path("none.json"));
    EXPECT_EQ(config.get("reader.font_family").toString(), "Segoe UI");
    EXPECT_EQ(config.get("problems.attempts").toInt(), 3);
    EXPECT_TRUE(config.get("diagram_viewer.reuse_window").toBool());
    EXPECT_TRUE(config.get("diagram_viewer.auto_play_ms").isNull());
    EXPECT_EQ(config.get("missing.deep.key", 5).toInt(), 5);
    EXPECT_EQ(config.get("reader.font_size.not_an_object", "d").toString(), "d");
    config.set("window.width", 1200);
    EXPECT_EQ(config.get("window.width").toInt(), 1200);
    EXPECT_TRUE(config.base_dir.isEmpty());
}

TEST_F(ConfigManagerTest, ShippedFileOverlaysDefaultsAndUserFileOverlaysBoth) {
    const QString shipped = state_dir.filePath("app/config.json");
    eklo::core::write_json_file(shipped,
                                QJsonObject{{"reader", QJsonObject{{"font_size", 14}, {"font_family", "Noto"}}}});
    eklo::core::write_json_file(state_path("config.json"), QJsonObject{{"reader", QJsonObject{{"font_size", 16}}}});
    ConfigManager config(state_path("config.json"), shipped);
    EXPECT_EQ(config.get("reader.font_size").toInt(), 16);
    EXPECT_EQ(config.get("reader.font_family").toString(), "Noto");
    EXPECT_EQ(config.get("reader.diagram_layout").toString(), "book");
    EXPECT_EQ(config.base_dir, state_dir.filePath("app"));
}

TEST_F(ConfigManagerTest, SaveRoundTripsWithIndentFourAndKeepsUnicode) {
    {
        ConfigManager config(state_path("config.json"), state_path("none.json"));
        config.set("content_language", "uk");
        config.set("library.imported_books", QJsonObject{{"shelf", QJsonArray{1, 2}}});
        config.set("reader.report_email", "книги@example.org");
        ASSERT_TRUE(config.save());
    }
    const QByteArray text = eklo::core::read_file_bytes(state_path("config.json"));
    EXPECT_TRUE(text.contains("\n    \"content_language\": \"uk\"")) << text.constData();
    EXPECT_TRUE(text.contains("книги@example.org"));
    ConfigManager again(state_path("config.json"), state_path("none.json"));
    EXPECT_EQ(again.get("content_language").toString(), "uk");
    EXPECT_EQ(again.get("library.imported_books.shelf").toArray(), (QJsonArray{1, 2}));
}

TEST_F(ConfigManagerTest, SaveFailureGivesFalse) {
    // The target's folder is a file, so nothing can be written there.
    eklo::core::write_file_atomic(state_path("blocker"), "x");
    ConfigManager config(state_path("blocker/config.json"), state_path("none.json"));
    EXPECT_FALSE(config.save());
}

TEST_F(ConfigManagerTest, RecentFilesMoveToFrontAndKeepTen) {
    ConfigManager config(state_path("config.json"), state_path("none.json"));
    for (int i = 0; i < 12; ++i) config.add_recent_file(QString("/books/%1.sqlite").arg(i));
    config.add_recent_file("/books/5.sqlite");
    const QJsonArray recent = config.get("database.recent_files").toArray();
    ASSERT_EQ(recent.size(), 10);
    EXPECT_EQ(recent.at(0).toString(), "/books/5.sqlite");
    EXPECT_EQ(recent.at(1).toString(), "/books/11.sqlite");
    EXPECT_EQ(recent.at(9).toString(), "/books/2.sqlite");
    ConfigManager saved(state_path("config.json"), state_path("none.json"));
    EXPECT_EQ(saved.get("database.recent_files").toArray(), recent);
}

TEST_F(ConfigManagerTest, DefaultPathIsInTheStateFolder) {
    ConfigManager config;
    EXPECT_EQ(config.config_path(), state_path("config.json"));
}
