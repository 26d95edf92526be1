/*
 * Drives the settings manager through real files in temporary folders: missing and damaged files,
 * sections laid over "common", and old flat files sorted into sections. Saved results are checked
 * both in the raw JSON and through newly made managers, so that what one manager holds in memory
 * cannot hide a faulty save.
 */
#include "eklo_core/errors.h"
#include "eklo_core/settings_manager.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::core;

namespace {

// The assertion leaves only this helper when the file cannot be opened; the calling test goes on.
void put(const QString &path, const QByteArray &data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Reads the file's JSON directly, past the manager, to show what was really written.
QJsonObject saved(const QString &path) { return QJsonDocument::fromJson(read_file_bytes(path)).object(); }

} // namespace

TEST(SettingsManager, MissingOrDamagedFilesGiveEmptySections) {
    QTemporaryDir dir;
    SettingsManager missing(dir.filePath("none.json"));
    // A missing file still gives every known section, each one empty.
    for (const QString &section : SettingsManager::SECTIONS) EXPECT_TRUE(missing.section(section).isEmpty());
    put(dir.filePath("bad.json"), "{not json");
    SettingsManager damaged(dir.filePath("bad.json"));
    EXPECT_TRUE(damaged.get_module_settings("editor").isEmpty());
    EXPECT_TRUE(QFile::exists(dir.filePath("bad.json.damaged"))); // kept aside before any save
    // JSON that is not an object is damage too: kept aside before a save can overwrite it.
    put(dir.filePath("array.json"), "[1, 2]");
    SettingsManager array(dir.filePath("array.json"));
    EXPECT_TRUE(array.section("common").isEmpty());
    EXPECT_EQ(read_file_bytes(dir.filePath("array.json.damaged")), QByteArray("[1, 2]"));
    // This save replaces array.json itself, and the copy set aside must keep the original bytes.
    array.save();
    EXPECT_EQ(read_file_bytes(dir.filePath("array.json.damaged")), QByteArray("[1, 2]"));
    // An unknown section name is an error, unlike a missing file.
    EXPECT_THROW(missing.get_module_settings("nowhere"), KeyError);
}

TEST(SettingsManager, SectionsOverlayCommon) {
    QTemporaryDir dir;
    const QString path = dir.filePath("config.json");
    put(path, R"({"common": {"language": "ru", "board_color": "#E8B06F"},
                  "recognition": {"language": "uk", "current_profile": "book"}})");
    SettingsManager settings(path);
    // The section's own value wins: language is "uk", not the common "ru", while board_color,
    // which the section lacks, comes from "common".
    const QVariantMap recognition = settings.get_module_settings("recognition");
    EXPECT_EQ(recognition.value("language"), "uk");
    EXPECT_EQ(recognition.value("board_color"), "#E8B06F");
    EXPECT_EQ(recognition.value("current_profile"), "book");
    EXPECT_EQ(settings.get_module_settings("game").value("language"), "ru");
    // section() gives the stored section alone: its two keys, without board_color from "common".
    EXPECT_EQ(settings.section("recognition").size(), 2);
    EXPECT_EQ(settings.get("editor", "board_color"), "#E8B06F");
    // The default is used only after both the section and "common" lack the key.
    EXPECT_EQ(settings.get("editor", "absent", 5), 5);
}

TEST(SettingsManager, FlatFilesAreSortedAndSavedAtomically) {
    QTemporaryDir dir;
    const QString path = dir.filePath("old.json");
    // A flat file with one nested section. Flat keys are sorted into sections, so "editor" ends up
    // with both its own zoom and the flat wud_task_variants_x_3, and a key that fits nowhere goes
    // to "misc".
    put(path, R"({"language": "en", "recognition_threshold": 0.5, "problem_font": 12,
                  "game_sound": true, "wud_task_variants_x_3": true, "whatever": [1],
                  "editor": {"zoom": 2}})");
    SettingsManager settings(path);
    EXPECT_EQ(settings.section("common").value("language"), "en");
    EXPECT_EQ(settings.section("recognition").value("recognition_threshold"), 0.5);
    EXPECT_EQ(settings.section("problems").value("problem_font"), 12);
    EXPECT_EQ(settings.section("game").value("game_sound"), true);
    EXPECT_EQ(settings.section("editor").value("wud_task_variants_x_3"), true);
    EXPECT_EQ(settings.section("editor").value("zoom"), 2);
    EXPECT_EQ(settings.section("misc").value("whatever"), QVariantList{1});

    // An old flat Lab file: its recognition settings stay in the Lab's view.
    const QString lab = dir.filePath("lab.json");
    put(lab, R"({"current_profile": "book", "bw_threshold": 140, "board_size": 19, "content_type": "full"})");
    // Whichever section each flat key was sorted into, the recognition view must show all four.
    const QVariantMap lab_view = SettingsManager(lab).get_module_settings("recognition");
    EXPECT_EQ(lab_view.value("bw_threshold"), 140);
    EXPECT_EQ(lab_view.value("content_type"), "full");
    EXPECT_EQ(lab_view.value("board_size"), 19);
    EXPECT_EQ(lab_view.value("current_profile"), "book");

    // A change, a bulk update and a removal are made before one save, which must write all of them
    // together.
    settings.set("editor", "zoom", 3);
    settings.update("problems", {{"problem_font", 14}, {"show_answers", false}});
    settings.remove("misc", "whatever");
    settings.save();
    EXPECT_FALSE(QFile::exists(path + ".tmp"));
    const QJsonObject root = saved(path);
    // QJsonObject returns its keys sorted. All six sections are written, even "misc", which the
    // removal has just left empty.
    EXPECT_EQ(root.keys(), (QStringList{"common", "editor", "game", "misc", "problems", "recognition"}));
    EXPECT_EQ(root.value("editor").toObject().value("zoom").toInt(), 3);
    EXPECT_TRUE(root.value("misc").toObject().isEmpty());
    EXPECT_FALSE(root.contains("language")); // flat keys now live in their sections

    // A new manager knows only what the file holds, so the value 14 proves that the update reached
    // the disk.
    SettingsManager again(path);
    EXPECT_EQ(again.get_module_settings("problems").value("problem_font"), 14);
    again.set_and_save("common", "language", "uk");
    SettingsManager third(path);
    // "recognition" has no language of its own here, so the value saved in "common" shows through.
    EXPECT_EQ(third.get("recognition", "language"), "uk");
    // The first manager still holds "en" from its own load, and takes up the "uk" saved by another
    // one only on reload.
    settings.reload();
    EXPECT_EQ(settings.get("common", "language"), "uk");
    EXPECT_THROW(settings.set("nowhere", "k", 1), KeyError);
}
