// The translator's settings dialog over the window: what a save stores, refuses and clears.
#include "eklo_book/editor/translator/tests/translator_window_fixture.h"
#include "eklo_book/editor/translator/translator_model_selectors.h"
#include "eklo_book/editor/translator/translator_settings_dialog.h"

#include <QFile>

using namespace eklo::book;
using namespace eklo::book::translator;
namespace fx = eklo::book::testing;
using fx::DialogCall;
using fx::TranslatorWindow;

namespace {

// Reads the journal file as one JSON object per line and returns the "event" values in file order.
// A file that cannot be opened gives an empty list, and blank lines, such as the one after a final
// newline, are skipped.
QStringList log_events(const TranslatorDialog &w) {
    QStringList out;
    QFile file(w.journal->path);
    if (!file.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty()) out << QJsonDocument::fromJson(line).object().value("event").toString();
    return out;
}

} // namespace

TEST_F(TranslatorWindow, SettingsAreStoredForTheBookAndTheSaveClearsAPause) {
    TranslatorDialog w(viewer);
    // Leaves the journal as a failed run would, so that the dialog has a pause to describe and the
    // save has one to clear.
    JsonRecord pause;
    pause.set("paused", true);
    pause.set("pause_reason", "run_error");
    w.journal->update(pause);
    JsonRecord stored_range = w.options;
    // The editing scope stays on "Automatic" in this test, so the save must carry 2 to 3 over from
    // the options rather than read the page fields.
    w.options.set("auto_edit_from", 2);
    w.options.set("auto_edit_to", 3);
    TranslatorSettingsDialog d(w);
    EXPECT_EQ(d.windowTitle(), "Translator settings");
    EXPECT_EQ(d.tabs->currentIndex(), 0) << "autostart is off";
    EXPECT_EQ(d.run_state->text(), "Paused after an error. Save with On enabled to resume.");
    EXPECT_TRUE(d.key_note->text().startsWith("Keys are saved encrypted for this user.\n"));
    EXPECT_EQ(d.gemini_model->currentText(), "gemini-3.5-flash-lite");
    EXPECT_EQ(d.translate_to->text(), "7") << "the last page";
    EXPECT_FALSE(d.translate_from->isEnabled());
    d.translate_scope->setCurrentText("Range");
    EXPECT_TRUE(d.translate_from->isEnabled());
    d.translate_from->setText("3");
    d.edit_from->setText("not looked at"); // the editing stage stays "Automatic"
    d.request_seconds->setText("2.5");
    // The surrounding spaces are there to be trimmed by the save.
    d.endpoint->setText("  https://agents.example/v1 ");
    d.preserve_variants->setChecked(true);
    d.gemini->setText("");
    // Writes a picture only when the variable names a folder; the checks do not depend on it.
    if (const char *dir = std::getenv("EKLO_SCREENSHOTS")) {
        d.show();
        d.grab().save(QString(dir) + "/translator_settings.png");
    }
    // An ASSERT, because everything below reads what this save wrote.
    ASSERT_TRUE(d.save());
    const JsonRecord o = w.store->get("@options").value();
    EXPECT_EQ(o.text("endpoint"), "https://agents.example/v1");
    EXPECT_EQ(o.value("auto_request_seconds").toDouble(), 2.5);
    EXPECT_EQ(o.value("auto_quota_minutes").toDouble(), 60);
    EXPECT_EQ(o.value("auto_translate_from").toInt(), 3);
    EXPECT_EQ(o.value("auto_translate_to").toInt(), 7);
    EXPECT_EQ(o.value("auto_edit_from").toInt(), 2) << "an automatic stage keeps its interval";
    EXPECT_EQ(o.text("auto_engine"), "Gemini API");
    EXPECT_EQ(o.text("auto_editor_engine"), "Agent API");
    EXPECT_TRUE(o.value("preserve_term_variants").toBool());
    EXPECT_FALSE(o.value("gemini_auto_resume").toBool());
    // The pause goes away even though autostart is off, which is why the reopened dialog says
    // "Off" and not "Paused".
    EXPECT_FALSE(w.journal->state().value("paused").toBool()) << "cleared with autostart off";
    EXPECT_TRUE(w.journal->state().value("pause_reason").isNull());
    EXPECT_EQ(log_events(w).last(), "settings");
    // Stored as an entry rather than left out, so provider_key() will not fall back to the
    // environment for it.
    EXPECT_EQ(w.secrets->load().value("gemini"), "") << "an empty key is stored empty";
    EXPECT_EQ(w.keys.value("gemini"), "");

    // A second dialog on the same window shows that the fields are filled from the saved options,
    // including the enabled state that follows from the scope.
    TranslatorSettingsDialog again(w);
    EXPECT_EQ(again.request_seconds->text(), "2.5");
    EXPECT_EQ(again.translate_scope->currentText(), "Range");
    EXPECT_TRUE(again.translate_from->isEnabled()) << "switched when the dialog opens";
    EXPECT_EQ(again.run_state->text(), "Off");
}

// The save is all or nothing: one invalid field on the Automatic tab must keep the options, the
// keys and the log as they were.
TEST_F(TranslatorWindow, ARefusedSettingsSaveStoresNothing) {
    TranslatorDialog w(viewer);
    // This choice reaches the dialog's automatic editor and is refused there until the test
    // selects "Gemini API".
    w.options.set("editor_engine", "Codex files");
    w.options.set("gemini_auto_resume", true);
    const std::optional<JsonRecord> before = w.store->get("@options");
    TranslatorSettingsDialog d(w);
    EXPECT_EQ(d.tabs->currentIndex(), 1) << "opens on Automatic with autostart on";
    EXPECT_EQ(d.run_state->text(), "Enabled: runs when the book editor is open.");
    // Valid by itself, so its absence from the keys at the end shows that the refusal held back
    // unrelated fields too.
    d.deepl->setText("new-key");
    // Scripted before the call because save() shows the error before it returns.
    dialogs.expect(DialogCall::Error, "Automatic tasks");
    EXPECT_FALSE(d.save());
    EXPECT_EQ(dialogs.calls().back().message, "Select a direct provider for automatic translation and editing.");
    d.auto_editor->setCurrentText("Gemini API");
    d.edit_scope->setCurrentText("Range");
    // Pages count from 1, so 0 falls just below the allowed 1 to 7. The provider had to be
    // corrected first for the save to get as far as this message.
    d.edit_from->setText("0");
    dialogs.expect(DialogCall::Error, "Automatic tasks");
    EXPECT_FALSE(d.save());
    EXPECT_EQ(dialogs.calls().back().message, "Edit: enter pages from 1 to 7, with From <= To.");
    EXPECT_EQ(w.store->get("@options"), before);
    EXPECT_NE(w.keys.value("deepl"), "new-key");
    EXPECT_FALSE(log_events(w).contains("settings"));
}

// With no run to stop, the button still sets the stop flag and writes the journal. The dialog
// takes its wording from the journal's reason: "manual" gives a plain "Paused", while "run_error"
// gives "Paused after an error".
TEST_F(TranslatorWindow, PauseWithoutARunStillRecordsAManualPause) {
    TranslatorDialog w(viewer);
    w.pause_button->click();
    EXPECT_TRUE(w.stop->is_set());
    EXPECT_TRUE(w.journal->state().value("paused").toBool());
    EXPECT_EQ(w.journal->state().text("pause_reason"), "manual");
    TranslatorSettingsDialog d(w);
    EXPECT_EQ(d.run_state->text(), "Paused. Save with On enabled to resume.");
}

TEST_F(TranslatorWindow, OptionsOfWrongTypesOpenWithTheirDefaultsOrAsTyped) {
    TranslatorDialog w(viewer);
    // The switches are read loosely: the text "true" counts as on, and the number 0 below as off.
    w.options.set("gemini_auto_resume", "true");
    w.options.set("auto_translate", 0);
    // Text that is not a number is shown as it stands, so the user can see and correct it; it is
    // refused only on save.
    w.options.set("auto_request_seconds", "abc");
    // From here on the values cannot be shown in their fields, so defaults appear: 60 minutes for
    // null, "Automatic" for 5, the last page 7 for the array and the default model for the object.
    w.options.set("auto_quota_minutes", QJsonValue::Null);
    w.options.set("auto_translate_scope", 5);
    w.options.set("auto_translate_to", QJsonArray{1});
    w.options.set("gemini_model", QJsonObject{{"x", 1}});
    TranslatorSettingsDialog d(w);
    EXPECT_TRUE(d.autostart->isChecked());
    EXPECT_FALSE(d.auto_translate->isChecked());
    EXPECT_EQ(d.request_seconds->text(), "abc");
    EXPECT_EQ(d.quota_minutes->text(), "60");
    EXPECT_EQ(d.translate_scope->currentText(), "Automatic");
    EXPECT_EQ(d.translate_to->text(), "7");
    EXPECT_EQ(d.gemini_model->currentText(), "gemini-3.5-flash-lite");
    dialogs.expect(DialogCall::Error, "Automatic tasks");
    EXPECT_FALSE(d.save());
    EXPECT_EQ(dialogs.calls().back().message, "Request delay must be a number of seconds.");
}

// Gathers the labels of disabled buttons and actions into one list instead of checking them one by
// one, so a single failure names them all. The repeat button is the one exception allowed.
TEST_F(TranslatorWindow, EveryActionOfTheWindowIsBuilt) {
    TranslatorDialog w(viewer);
    QStringList disabled;
    for (const QPushButton *b : w.findChildren<QPushButton *>())
        if (!b->isEnabled() && b != w.repeat_button) disabled << b->text();
    for (auto it = w.draft_actions.begin(); it != w.draft_actions.end(); ++it)
        if (!it.value()->isEnabled()) disabled << it.key();
    // Each text view gets its own menu, so both are built and checked.
    for (TranslationText *view : {w.original, w.translation})
        for (const QAction *a : w.view_menu(view)->actions())
            if (!a->isEnabled()) disabled << a->text();
    for (const QAction *a : w.list_menu()->actions())
        if (!a->isEnabled()) disabled << a->text();
    disabled.sort();
    // Comparing with an empty list, rather than asking whether it is empty, makes a failure print
    // the labels.
    EXPECT_EQ(disabled, QStringList());
}
