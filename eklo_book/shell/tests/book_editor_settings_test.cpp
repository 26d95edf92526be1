/*
 * Checks the settings store against real files in temporary folders, and the choice of text window
 * language built on it. Each test creates its own folder, so the user's configuration is not
 * touched. Most checks compare two views: what get() answers from memory and what the JSON file
 * holds after set().
 */
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/testing/test_files.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book;

namespace {

using eklo::testing::read_file;
using eklo::testing::write_file;

// A file that is missing or not a JSON object gives an empty object, so a check then fails on its
// value instead of crashing.
QJsonObject file_object(const QString &path) { return QJsonDocument::fromJson(read_file(path)).object(); }

} // namespace

TEST(BookEditorSettings, WithoutAFileTheDefaultsServeAndTheFirstSetCreatesIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath("book_editor_config.json");
    BookEditorSettings settings(path);
    EXPECT_DOUBLE_EQ(settings.get("zoom_step").toDouble(), 0.1);
    EXPECT_TRUE(settings.get("book_selector_hide_journal", true).toBool());
    // The default for this key is null, and a key that exists wins over the caller's fallback, so
    // 5 is not returned.
    EXPECT_TRUE(settings.get("last_book_id", 5).isNull()) << "a key stored empty gives its empty value";
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(settings.set("last_page_index", 4));
    const QJsonObject stored = file_object(path);
    EXPECT_EQ(stored.value("last_page_index").toInt(), 4);
    // One set() writes the defaults along with the changed key, not that key alone.
    EXPECT_EQ(stored.value("diagram_viewer_mode").toString(), QStringLiteral("lightweight"));
}

TEST(BookEditorSettings, FileEntriesLieOverTheDefaultsAndForeignKeysSurvive) {
    QTemporaryDir dir;
    const QString path = dir.filePath("config.json");
    // One key overrides a default and the other is unknown to the store, so the rewrite after
    // set() must carry it along.
    write_file(path, R"({"zoom_step": 0.25, "other_tool_key": {"a": 1}})");
    BookEditorSettings settings(path);
    EXPECT_DOUBLE_EQ(settings.get("zoom_step").toDouble(), 0.25);
    EXPECT_DOUBLE_EQ(settings.get("max_zoom").toDouble(), 5.0);
    settings.set("language", "RU");
    EXPECT_EQ(file_object(path).value("other_tool_key").toObject().value("a").toInt(), 1);
}

TEST(BookEditorSettings, ADamagedFileGivesDefaultsAndIsKeptAsideBeforeTheNextWrite) {
    // Two kinds of damage: text that is no JSON, and valid JSON whose top level is an array
    // instead of an object.
    for (const QByteArray &damaged : {QByteArray("{not json"), QByteArray("[1, 2]")}) {
        QTemporaryDir dir;
        const QString path = dir.filePath("config.json");
        write_file(path, damaged);
        BookEditorSettings settings(path);
        EXPECT_DOUBLE_EQ(settings.get("zoom_step").toDouble(), 0.1);
        EXPECT_EQ(read_file(path), damaged) << "untouched until the next write";
        settings.set("zoom_step", 0.3);
        EXPECT_DOUBLE_EQ(file_object(path).value("zoom_step").toDouble(), 0.3);
        EXPECT_EQ(file_object(path).value("window_geometry").toString(), QStringLiteral("900x700+100+100"));
        EXPECT_EQ(read_file(path + ".damaged"), damaged);
    }
}

TEST(BookEditorSettings, StoresOnOneFileShareTheirValues) {
    QTemporaryDir dir;
    const QString path = dir.filePath("config.json");
    BookEditorSettings launcher(path);
    // The "./" spells the same file differently, so sharing must not depend on equal path strings.
    BookEditorSettings window(QDir(dir.path()).filePath("./config.json"));
    window.set("last_page_index", 12);
    launcher.set("last_book_id", 3);
    const QJsonObject stored = file_object(path);
    EXPECT_EQ(stored.value("last_page_index").toInt(), 12) << "the second writer kept the first one's value";
    EXPECT_EQ(stored.value("last_book_id").toInt(), 3);
    // The first store sees the other's write without being opened again.
    EXPECT_EQ(launcher.get("last_page_index").toInt(), 12);
}

TEST(BookEditorSettings, TextIsWrittenAsItIsAndAFailedWriteIsReported) {
    QTemporaryDir dir;
    const QString path = dir.filePath("config.json");
    BookEditorSettings settings(path);
    settings.set("title", QStringLiteral("Жизнь и смерть 死活"));
    EXPECT_TRUE(read_file(path).contains(QStringLiteral("Жизнь и смерть 死活").toUtf8()));
    // Pins the layout: keys are indented by two spaces, while QJsonDocument's own indented output
    // uses four.
    EXPECT_TRUE(read_file(path).contains("\n  \"language\""));

    // A folder stands where the file should be, which makes the write fail without relying on
    // permissions.
    QDir(dir.path()).mkdir("blocked");
    BookEditorSettings blocked(dir.filePath("blocked"));
    EXPECT_FALSE(blocked.set("zoom_step", 0.2));
    EXPECT_FALSE(blocked.last_error().isEmpty());
    EXPECT_DOUBLE_EQ(blocked.get("zoom_step").toDouble(), 0.2) << "the map keeps the new value";
}

// Walks down the order of precedence: the book's own entry, then the global code, then the primary
// language. Book 1 has an override and book 2 has none, so the global "cn" shows only for book 2.
// Without a store the primary language is used.
TEST(TextWindowLanguage, OverrideThenGlobalThenPrimary) {
    QTemporaryDir dir;
    BookEditorSettings settings(dir.filePath("config.json"));
    EXPECT_EQ(text_window_language(nullptr, 1, "en"), QStringLiteral("en"));
    EXPECT_EQ(text_window_language(&settings, 1, "ja"), QStringLiteral("ja")) << "auto";
    settings.set("text_window_languages_by_book", QJsonObject{{"1", "uk"}});
    EXPECT_EQ(text_window_language(&settings, 1, "ja"), QStringLiteral("uk"));
    settings.set("text_window_language", "cn");
    EXPECT_EQ(text_window_language(&settings, 2, "ja"), QStringLiteral("cn"));
    settings.set("text_window_language", "zh");
    EXPECT_EQ(text_window_language(&settings, 2, "ja"), QStringLiteral("ja")) << "a code the table lacks";
    EXPECT_EQ(TEXT_LANGUAGES().size(), 7);
    EXPECT_EQ(TEXT_LANGUAGES().at(4), qMakePair(QStringLiteral("cn"), QStringLiteral("中文")));
}
