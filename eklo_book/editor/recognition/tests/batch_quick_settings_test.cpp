/*
 * Drives BatchQuickSettingsWindow through one long test, from its opening to each of its three
 * answers. The window works on the caller's settings map, so the outcome is read both from the
 * fields and from that map. Profiles are JSON files put into a temporary folder before the first
 * window opens. The order of the steps counts, because the later windows share one map that skip
 * and stop must leave as it was.
 */
#include "eklo_book/editor/recognition/batch_quick_settings.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

void put(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QPushButton *button(QWidget &window, const QString &text) {
    for (QPushButton *b : window.findChildren<QPushButton *>())
        if (b->text() == text) return b;
    return nullptr;
}

} // namespace

TEST(BatchQuickSettings, FieldsAndAnswers) {
    QTemporaryDir dir;
    put(dir.filePath("profiles/Tesuji.json"),
        R"({"content_type":"numbered","region_width":9,"_profile_name":"Tesuji book"})");
    put(dir.filePath("profiles/Broken.json"), "{not json");

    // Neither content_type nor region_width is set and region_height is no number, so the fields
    // fall back: content to auto, width to the 11 of board_width, height to 8.
    QVariantMap settings{
        {"board_type", "side"}, {"side_position", "right"}, {"board_width", 11}, {"region_height", "x"}};
    BatchQuickSettingsWindow window(settings, "", dir.path());
    EXPECT_EQ(window.windowTitle(), "Batch Quick Settings - diagram");
    EXPECT_EQ(window.content()->currentText(), "auto");
    EXPECT_EQ(window.width()->value(), 11);
    EXPECT_EQ(window.height()->value(), 8);
    EXPECT_EQ(window.profile()->currentText(), "Custom preferences");
    EXPECT_EQ(window.profile()->count(), 3);

    {
        // A profile that cannot be parsed must leave both the fields and the map as they were; the
        // box is announced before the call that raises it.
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Error, "Profile");
        window.choose_profile("Broken");
        EXPECT_TRUE(boxes.calls().back().message.startsWith("Could not load profile 'Broken':\n"));
        EXPECT_EQ(window.content()->currentText(), "auto");
        EXPECT_FALSE(settings.contains("current_profile"));
    }
    window.choose_profile("Tesuji");
    EXPECT_EQ(window.content()->currentText(), "numbered");
    EXPECT_EQ(window.width()->value(), 9);
    EXPECT_EQ(settings.value("_profile_name"), "Tesuji book");

    window.recognize();
    EXPECT_EQ(window.answer(), "recognize");
    EXPECT_EQ(settings.value("board_size"), "arbitrary");
    EXPECT_EQ(settings.value("corner_position"), "bottom-left");
    EXPECT_EQ(settings.value("side_position"), "right");
    EXPECT_EQ(settings.value("region_width").toInt(), 9);
    // The single width of 9 is written under region_width and board_width alike, replacing the old
    // 11.
    EXPECT_EQ(settings.value("board_width").toInt(), 9);
    EXPECT_EQ(settings.value("move_number_digits"), "1-2");
    EXPECT_EQ(settings.value("current_profile"), "Tesuji");
    // Recognising replaces the name read from the file, "Tesuji book", by the name the profile was
    // chosen under.
    EXPECT_EQ(settings.value("_profile_name"), "Tesuji");

    QVariantMap untouched{{"content_type", "full"}};
    BatchQuickSettingsWindow skipped(untouched, "d", dir.path());
    skipped.skip();
    EXPECT_EQ(skipped.answer(), "skip");
    EXPECT_EQ(untouched, (QVariantMap{{"content_type", "full"}}));
    // The buttons themselves: Stop Batch cancels and writes nothing.
    BatchQuickSettingsWindow shown(untouched, "book_3_p004_01", dir.path());
    shown.show();
    EXPECT_EQ(shown.size(), QSize(560, 520));
    if (const QString shots = qEnvironmentVariable("EKLO_SCREENSHOT_DIR"); !shots.isEmpty())
        shown.grab().save(QDir(shots).filePath("batch_quick_settings.png"));
    for (const char *text : {"Recognize", "Skip Diagram", "Stop Batch"}) EXPECT_TRUE(button(shown, text)) << text;
    button(shown, "Stop Batch")->click();
    EXPECT_EQ(shown.answer(), "cancel");
    EXPECT_FALSE(shown.isVisible());
    EXPECT_EQ(untouched, (QVariantMap{{"content_type", "full"}}));
    BatchQuickSettingsWindow clicked(untouched, "d", dir.path());
    clicked.show();
    // This click writes into the shared map, so it has to follow the checks that skip and stop
    // changed nothing.
    button(clicked, "Recognize")->click();
    EXPECT_EQ(clicked.answer(), "recognize");
    EXPECT_EQ(untouched.value("board_size"), "arbitrary");

    // Closing the window without a button counts as cancel, even though the map already holds
    // recognised settings.
    BatchQuickSettingsWindow closed(untouched, "d", dir.path());
    closed.show();
    closed.close();
    EXPECT_EQ(closed.answer(), "cancel");
    EXPECT_EQ(show_profile_settings_for_item(false, untouched, "d"), "recognize");
}
