/*
 * Checks the arithmetic of the eight board symmetries and the reading and writing of the joseki
 * settings file. Points count from 1 on a 19-line board, so a mirrored coordinate is 20 minus the
 * old one. The settings tests use real files in a temporary directory and compare raw text as well
 * as loaded values, since key order and escapes show only in the text.
 */
#include "eklo_core/testing/test_files.h"
#include "eklo_study/modes/joseki_settings.h"
#include "eklo_study/modes/joseki_symmetry.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::study;

TEST(JosekiSymmetry, EveryIndexMapsAndInverts) {
    const QList<QPoint> images = symmetric_positions(3, 4);
    // Indices 1 to 3 mirror x, y or both; 4 to 7 swap x and y first. Index 5 takes (3, 4) to (4,
    // 3), then to (16, 3).
    EXPECT_EQ(images, (QList<QPoint>{{3, 4}, {17, 4}, {3, 16}, {17, 16}, {4, 3}, {16, 3}, {4, 17}, {16, 17}}));
    for (int k = 0; k < 8; ++k) {
        const QPoint image = apply_symmetry(3, 4, k);
        EXPECT_EQ(apply_symmetry(image.x(), image.y(), inverse_symmetry(k)), QPoint(3, 4)) << k;
    }
    // An index past 7 leaves the point as it is; it does not wrap, as 9 taken as 1 would give (17,
    // 4).
    EXPECT_EQ(apply_symmetry(3, 4, 9), QPoint(3, 4));
    // The two quarter turns undo each other: 5 gives (16, 3), which 6 swaps to (3, 16) and mirrors
    // back to (3, 4).
    EXPECT_EQ(inverse_symmetry(5), 6);
    EXPECT_EQ(inverse_symmetry(6), 5);
    const QStringList names = {"Top-Left", "Top-Right", "Bottom-Left", "Bottom-Right",
                               "Top-Left", "Top-Right", "Bottom-Left", "Bottom-Right"};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(symmetry_corner_name(k), names[k]);
    EXPECT_EQ(sgf_letters(4, 16), "dp");
}

namespace {

using eklo::testing::read_file;

QStringList keys_of(const QByteArray &text) {
    // Keys in file order (a JSON object reader would sort them).
    QStringList keys;
    for (const QByteArray &line : text.split('\n')) {
        const int colon = line.indexOf("\": ");
        // Two spaces and a quote mark a top-level key; deeper indents fail the test. The name
        // starts at 3 and ends at the closing quote, which is where the match begins.
        if (line.startsWith("  \"") && colon > 0) keys.append(QString::fromUtf8(line.mid(3, colon - 3)));
    }
    return keys;
}

} // namespace

TEST(JosekiSettingsFile, KnownKeysInOrderThenTheFilesOwn) {
    QTemporaryDir dir;
    // The home folder does not exist yet, so saving has to create it.
    const QString path = dir.filePath("home/joseki_settings.json");
    const auto defaults = load_joseki_settings(path);
    EXPECT_FALSE(QFile::exists(path)); // nothing is written before the first change
    ASSERT_TRUE(save_joseki_settings(defaults, path));
    const QStringList known = {
        "first_move_color",   "label_style",         "show_coordinates",        "auto_next",
        "show_last_move",     "guess_mode",          "guess_play_as",           "guess_hint_region",
        "replay_mode",        "replay_play_as",      "replay_corner",           "replay_symmetry",
        "replay_hint_region", "replay_max_attempts", "replay_show_wrong_click", "replay_period"};
    EXPECT_EQ(keys_of(read_file(path)), known);
    EXPECT_TRUE(read_file(path).contains("  \"replay_max_attempts\": 3,\n"));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The unknown keys stand in reverse alphabetical order, so a writer that sorted them would be
    // caught.
    file.write("{\"zeta\": \"Ω\", \"label_style\": \"dots\", \"alpha\": 1}");
    file.close();
    auto merged = load_joseki_settings(path);
    EXPECT_EQ(setting_text(merged, "label_style"), "dots");
    EXPECT_TRUE(setting_flag(merged, "show_coordinates"));
    ASSERT_TRUE(save_joseki_settings(merged, path));
    EXPECT_EQ(keys_of(read_file(path)), (known + QStringList{"zeta", "alpha"}));
    EXPECT_TRUE(read_file(path).contains("\"zeta\": \"\\u03a9\""));
    EXPECT_EQ(QJsonDocument::fromJson(read_file(path)).object().value("zeta").toString(), "Ω");
}

TEST(JosekiSettingsFile, DamagedFilesGiveTheDefaults) {
    QTemporaryDir dir;
    const QString path = dir.filePath("joseki_settings.json");
    // The second text is valid JSON but not an object, and the third is an empty file.
    for (const QByteArray &text : {QByteArray("not json"), QByteArray("[1, 2]"), QByteArray("")}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        const auto settings = load_joseki_settings(path);
        EXPECT_EQ(settings.to_text(), default_joseki_settings().to_text()) << text.toStdString();
    }
    // The loop left a regular file at that path, so it cannot serve as a folder and the save must
    // report failure.
    EXPECT_FALSE(save_joseki_settings(default_joseki_settings(), dir.filePath("joseki_settings.json/inside")));
}
