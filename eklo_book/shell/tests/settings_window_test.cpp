/*
 * Tests the settings window on settings objects whose files lie in a temporary folder. Each test
 * fills the controls, calls the save or reset step directly and compares the JSON on disk, so a
 * change that stays in memory does not pass for a saved one. Saving checks the input, writes the
 * file, reports the result in a scripted dialog and closes the window only on success.
 */
#include "eklo_book/shell/settings_window.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

class SettingsWindowUnderTest : public BookEditorSettingsWindow {
public:
    using BookEditorSettingsWindow::_reset_defaults;
    using BookEditorSettingsWindow::_save;
    using BookEditorSettingsWindow::BookEditorSettingsWindow;
};

// Reads the file afresh instead of asking the settings object. A file that is missing or is not
// JSON gives an empty object, so lookups then fall back to their defaults.
QJsonObject file_object(const QString &path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace

TEST(SettingsWindow, RefusesBadNumbersAndWritesNothing) {
    eklo::toolkit::VirtualScheduler clock;
    QTemporaryDir dir;
    const QString path = dir.filePath("config.json");
    BookEditorSettings settings(path);
    struct Case {
        const char *field;
        const char *text;
        const char *message;
    };
    // Each row spoils one field and leaves the others at their loaded values. The "4.5" for the
    // width gets the message for invalid numbers, not the one for too small, so the text must
    // parse as a whole number before its range is checked. For the zoom step 0 is refused, while a
    // later test accepts 1.
    const Case cases[] = {
        {"min_width", "4", "Minimum diagram size must be at least 5x5 pixels"},
        {"min_width", "4.5", "Please enter valid numbers for numeric fields"},
        {"zoom_step", "1.5", "Zoom step must be between 0 and 1"},
        {"zoom_step", "0", "Zoom step must be between 0 and 1"},
        {"max_zoom", "0.1", "Invalid zoom range"},
        {"min_zoom", "0", "Invalid zoom range"},
        {"max_zoom", "x", "Please enter valid numbers for numeric fields"},
    };
    for (const Case &c : cases) {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Error, "Error");
        // A new window for each case, so the bad text of one case cannot carry over into the next.
        SettingsWindowUnderTest window(nullptr, &settings);
        // Field names without a branch of their own end at min_zoom_entry, so a case for another
        // field needs a branch here too.
        QLineEdit *edit = QString(c.field) == "min_width"   ? window.min_width_entry
                          : QString(c.field) == "zoom_step" ? window.zoom_step_entry
                          : QString(c.field) == "max_zoom"  ? window.max_zoom_entry
                                                            : window.min_zoom_entry;
        edit->setText(c.text);
        EXPECT_FALSE(window._save()) << c.field << "=" << c.text;
        EXPECT_EQ(boxes.calls().back().message, QString(c.message)) << c.text;
        // The window has to stay open, so that the user can correct the entry.
        EXPECT_FALSE(window.is_destroyed());
    }
    // The file did not exist at the start, so its absence shows that none of the refused saves
    // wrote even part of the settings.
    EXPECT_FALSE(QFile::exists(path));
}

TEST(SettingsWindow, SavesEveryFieldAndTheBooksLanguage) {
    eklo::toolkit::VirtualScheduler clock;
    QTemporaryDir dir;
    const QString path = dir.filePath("config.json");
    BookEditorSettings settings(path);
    // Two overrides, so the test can change book 5 and see that book 6 keeps its own.
    settings.set("text_window_languages_by_book", QJsonObject{{"5", "ja"}, {"6", "ko"}});
    int reapplied = 0;
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Info, "Success");
    SettingsWindowUnderTest window(nullptr, &settings, 5, [&] { ++reapplied; });
    // The combo shows a language by its own name while the file holds its code: "ja" appears as
    // 日本語, and Українська is stored as "uk".
    EXPECT_EQ(window.book_language_combo->currentText(), QStringLiteral("日本語"));
    EXPECT_EQ(window.default_language_combo->currentText(), QStringLiteral("Book primary language"));
    window.zoom_step_entry->setText("1"); // the top of the range is allowed
    window.min_zoom_entry->setText("0.5");
    window.max_zoom_entry->setText("3");
    window.viewer_mode_combo->setCurrentText("editor_based");
    window.reuse_window_check->setChecked(false);
    window.default_language_combo->setCurrentText(QStringLiteral("Українська"));
    window.book_language_combo->setCurrentText(QStringLiteral("Use default"));
    ASSERT_TRUE(window._save());
    EXPECT_EQ(boxes.calls().back().message, QStringLiteral("Settings saved successfully!"));
    const QJsonObject stored = file_object(path);
    EXPECT_DOUBLE_EQ(stored.value("zoom_step").toDouble(), 1.0);
    EXPECT_EQ(stored.value("diagram_viewer_mode").toString(), QStringLiteral("editor_based"));
    EXPECT_FALSE(stored.value("diagram_viewer_reuse_window").toBool(true));
    EXPECT_EQ(stored.value("text_window_language").toString(), QStringLiteral("uk"));
    // Choosing "Use default" takes the book's key out of the object instead of storing a value for
    // it.
    EXPECT_EQ(stored.value("text_window_languages_by_book").toObject(), (QJsonObject{{"6", "ko"}}));
    // The callback passed to the window must run once for a successful save.
    EXPECT_EQ(reapplied, 1);
    EXPECT_TRUE(window.is_destroyed());
}

TEST(SettingsWindow, WithoutABookTheOverridesStayAndAFailedWriteIsReported) {
    eklo::toolkit::VirtualScheduler clock;
    QTemporaryDir dir;
    {
        const QString path = dir.filePath("config.json");
        BookEditorSettings settings(path);
        settings.set("text_window_languages_by_book", QJsonObject{{"5", "ja"}});
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Info, "Success");
        SettingsWindowUnderTest window(nullptr, &settings);
        // Without a book id there is no override to edit, so the control is disabled and saving
        // must leave the stored overrides as they were.
        EXPECT_FALSE(window.book_language_combo->isEnabled());
        window._save();
        EXPECT_EQ(file_object(path).value("text_window_languages_by_book").toObject(), (QJsonObject{{"5", "ja"}}));
    }
    // A folder at the path of the settings file makes writing fail without depending on file
    // permissions.
    QDir(dir.path()).mkdir("a_folder");
    BookEditorSettings blocked(dir.filePath("a_folder"));
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Error");
    SettingsWindowUnderTest window(nullptr, &blocked);
    EXPECT_FALSE(window._save());
    EXPECT_TRUE(boxes.calls().back().message.startsWith("Failed to save settings: "))
        << boxes.calls().back().message.toStdString();
    EXPECT_FALSE(window.is_destroyed());
}

TEST(SettingsWindow, ResetPutsTheDefaultsIntoTheControlsOnly) {
    eklo::toolkit::VirtualScheduler clock;
    QTemporaryDir dir;
    const QString path = dir.filePath("config.json");
    BookEditorSettings settings(path);
    // set() writes to the file at once, which is why the last check finds 0.5 there although
    // nothing was saved from the window.
    settings.set("zoom_step", 0.5);
    ScriptedDialogs boxes;
    SettingsWindowUnderTest window(nullptr, &settings, 2);
    window.reuse_window_check->setChecked(false);
    // Puts defaults into the controls without touching the file; storing them would take a save.
    window._reset_defaults();
    EXPECT_EQ(window.zoom_step_entry->text(), QStringLiteral("0.1"));
    EXPECT_EQ(window.max_zoom_entry->text(), QStringLiteral("5.0"));
    EXPECT_TRUE(window.reuse_window_check->isChecked());
    EXPECT_EQ(window.book_language_combo->currentText(), QStringLiteral("Use default"));
    EXPECT_DOUBLE_EQ(file_object(path).value("zoom_step").toDouble(), 0.5);
}
