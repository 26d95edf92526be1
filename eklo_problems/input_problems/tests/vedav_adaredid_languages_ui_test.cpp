// Texts per language in the window, offscreen: the language buttons, Ctrl+L, the title entry, the
// edit-all dialog with Clear All, the language settings dialog and the unsaved-changes test.
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/input_problems/tests/vedav_adaredid_window_test_peer.h"
#include "eklo_problems/input_problems/ui/language_dialogs.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace eklo::problems::input;
using eklo::problems::ProblemNode;
using eklo::toolkit::testing::DialogCall;

namespace {

// Checks that the window keeps a node's titles and comments per language while its title entry and
// comment box show one language at a time. A node also has a plain title and comment, the mirror,
// which must follow the language entries as they are edited or cleared. The tests switch
// languages, edit through the entry or the modal dialogs, and then compare the node, the mirror,
// the buttons and the editor's modified flags. Modal dialogs are answered from a timer queued just
// before the call that opens them.
struct LanguageWindow {
    QTemporaryDir dir;
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    VedavAdaredidWindow *window = nullptr;
    ProblemEditor *e = nullptr;

    explicit LanguageWindow(QVariantMap settings = {}) {
        // Inserted into the caller's map, so these two values win over the same keys passed in.
        settings.insert("ask_variant_name_on_new", false);
        settings.insert("confirm_game_save", false);
        window = new VedavAdaredidWindow(nullptr, settings,
                                         SettingsLocation{dir.filePath("data"), dir.filePath("work")});
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        e = &window->editor();
        // The root with an English comment, a move with English and Ukrainian titles.
        e->import_sgf_full("(;SZ[9]AB[aa]C[Save the corner];B[bb])");
        ProblemNode *move = e->root_node->children[0].get();
        move->titles_by_lang.set("en", "Main");
        move->titles_by_lang.set("uk", "Головна");
        move->title = "Main";
        // Loaded after the titles are set, so that the title entry shows them.
        e->load_node(move);
    }
    ~LanguageWindow() {
        if (window && !window->is_destroyed()) delete window;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QStringList shown_buttons() const {
        QStringList out;
        // isHidden() tells only whether the button itself was hidden, whatever the state of its
        // parents. A "*" marks the checked button.
        for (const auto &[code, b] : window->lang_buttons)
            if (!b->isHidden()) out << code + (b->isChecked() ? "*" : "");
        return out;
    }
};

} // namespace

TEST(ProblemEditorLanguages, ButtonsAndCtrlLSwitchTheLanguageOfTheBoxAndTheEntry) {
    LanguageWindow w;
    EXPECT_EQ(w.shown_buttons(), QStringList({"en*", "ru", "uk"})) << "the default enabled languages";
    EXPECT_EQ(w.window->lang_buttons.at("ru")->text(), "RU");
    EXPECT_EQ(w.window->title_entry->text(), "Main");
    w.window->lang_buttons.at("uk")->click();
    // One click must change three things together: the editor's language, the stored setting and
    // the text in the entry.
    EXPECT_EQ(w.e->current_language, "uk");
    EXPECT_EQ(w.e->settings.value("current_language"), "uk");
    EXPECT_EQ(w.window->title_entry->text(), "Головна");
    EXPECT_EQ(w.shown_buttons(), QStringList({"en", "ru", "uk*"}));

    w.window->canvas->setFocus();
    // The enabled order is en, ru, uk. The current language is uk, the last one, so the step wraps
    // round to en.
    QTest::keyClick(w.window->canvas, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(w.e->current_language, "en") << "from the last enabled language to the first";
    w.window->set_language("ko");
    EXPECT_EQ(w.shown_buttons(), QStringList({"en", "ru", "uk"})) << "a language without a button is accepted";
    // "ko" is not in the enabled list, so there is no next position to step to and the cycle
    // starts again at "en".
    window_peer(w.window).cycle_language();
    EXPECT_EQ(w.e->current_language, "en") << "a current language that is not enabled: the first";
    w.window->set_language("de");
    EXPECT_EQ(w.e->current_language, "en") << "a code outside the six is ignored";

    // In "ru" the root shows the English comment; leaving "ru" stores nothing under it.
    w.e->load_node(w.e->root_node.get());
    // The box falls back to the English text here. If switching away stored what the box shows,
    // that English text would become the Russian comment and the problem would count as modified.
    w.window->set_language("ru");
    EXPECT_EQ(w.window->comment_box->toPlainText(), "Save the corner");
    w.window->set_language("uk");
    EXPECT_TRUE(w.e->root_node->comments_by_lang.get("ru").isEmpty());
    EXPECT_FALSE(w.e->diagram_modified);
}

TEST(ProblemEditorLanguages, ClearingTheTitleInOneLanguageRemovesItsEntryAndMarksThatLanguage) {
    LanguageWindow w;
    w.window->set_language("uk");
    w.window->title_entry->setFocus();
    // Clearing the entry is enough to update the node: no Enter and no change of focus is needed.
    w.window->title_entry->clear();
    ProblemNode *move = w.e->current_node;
    EXPECT_TRUE(move->titles_by_lang.get("uk").isEmpty());
    // The English title is still there, so the mirror keeps it. Only the "uk" entry goes.
    EXPECT_EQ(move->title, "Main");
    // One key in the map: the edit must not mark languages whose texts did not change.
    EXPECT_EQ(w.e->texts_modified, (QMap<QString, bool>{{"uk", true}}));
    EXPECT_TRUE(w.e->diagram_modified);
    EXPECT_FALSE(w.e->structure_modified) << "a text edit rewrites only its language's texts";
    EXPECT_TRUE(w.e->has_unsaved_file_changes());
}

TEST(ProblemEditorLanguages, EditAllStoresEveryShownLanguageAndClearAllEmptiesTheFields) {
    LanguageWindow w;
    QStringList frames;
    QTimer::singleShot(0, [&] {
        auto *d = qobject_cast<EditAllLanguagesDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->size(), QSize(600, 500));
        // The fields are read before Clear All empties them. The Russian one is empty and does not
        // borrow "Main".
        for (qsizetype i = 0; i < d->titles.size(); ++i) frames << d->titles[i]->text();
        // A picture is saved only when the variable names a folder. It is taken before the edits
        // below.
        const QString folder = qEnvironmentVariable("EKLO_SCREENSHOT_DIR");
        if (!folder.isEmpty()) d->grab().save(QDir(folder).filePath("edit_all_languages.png"));
        // The answer is queued first, because the click opens the question and waits for it.
        w.boxes.expect(DialogCall::YesNo, "Clear All").answer_with(true);
        d->clear_button->click();
        // Fields follow the enabled order, so index 1 is Russian and index 2 Ukrainian. The blanks
        // around the title must be trimmed when it is stored.
        d->titles[1]->setText(" Главная ");
        d->comments[2]->setPlainText("Коментар");
        d->ok_button->click();
    });
    w.window->open_edit_all_languages();
    EXPECT_EQ(frames, QStringList({"Main", "", "Головна"})) << "each language's own title, never the mirror";
    ProblemNode *move = w.e->current_node;
    EXPECT_TRUE(move->titles_by_lang.get("en").isEmpty());
    // With the English title gone, the mirror takes the Russian one. The comment exists only in
    // Ukrainian, so its mirror comes from there.
    EXPECT_EQ(move->title, "Главная");
    EXPECT_EQ(move->comment, "Коментар");
    EXPECT_EQ(w.window->title_entry->text(), "Главная") << "the English entry shows the new mirror";
    // All three are marked: English lost its title, Russian gained one, and Ukrainian lost its
    // title and gained a comment.
    EXPECT_EQ(w.e->texts_modified, (QMap<QString, bool>{{"en", true}, {"ru", true}, {"uk", true}}));

    // Without a current node the call ends in a message and opens no edit dialog, so no timer is
    // queued.
    w.e->current_node = nullptr;
    w.boxes.expect(DialogCall::Info, "Edit All Languages");
    w.window->open_edit_all_languages();
    EXPECT_EQ(w.boxes.calls().back().message, "No node selected. Please select a position first.");
}

TEST(ProblemEditorLanguages, TheSettingsDialogHidesButtonsAndMovesOffADisabledLanguage) {
    LanguageWindow w;
    w.window->set_language("uk");
    // Opens the settings dialog and flips the boxes at the given positions. With accepted false it
    // expects Apply to be refused and then leaves through Cancel, since the open dialog would
    // otherwise block the test.
    const auto apply = [&](QList<int> toggled, bool accepted) {
        QTimer::singleShot(0, [&w, toggled, accepted] {
            auto *d = qobject_cast<LanguageSettingsDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            // The numbers are changes, not the wanted state: {0, 1, 2} unticks en, ru and uk when
            // these three are ticked.
            for (int i : toggled) d->boxes[i]->toggle();
            if (!accepted) {
                w.boxes.expect(DialogCall::Warning, "Language Settings");
                d->apply_button->click();
                EXPECT_TRUE(d->isVisible()) << "no language ticked: the dialog stays";
                d->cancel_button->click();
                return;
            }
            w.boxes.expect(DialogCall::Info, "Language Settings");
            d->apply_button->click();
        });
        w.window->open_language_settings();
    };
    apply({0, 1, 2}, false);
    // The refused Apply and the Cancel after it leave the enabled list as it was.
    EXPECT_EQ(w.window->enabled_languages, QStringList({"en", "ru", "uk"}));

    apply({2, 4}, true); // uk off, ja on
    EXPECT_EQ(w.boxes.calls().back().message,
              "Language settings updated successfully!\nRestart may be needed for full effect.");
    EXPECT_EQ(w.window->enabled_languages, QStringList({"en", "ru", "ja"}));
    EXPECT_EQ(w.e->settings.value("enabled_languages").toStringList(), QStringList({"en", "ru", "ja"}));
    EXPECT_EQ(w.e->current_language, "en") << "the current language was disabled";
    EXPECT_EQ(w.window->title_entry->text(), "Main");
    EXPECT_EQ(w.shown_buttons(), QStringList({"en*", "ru"})) << "ja gets its button at the next opening";

    // Of the three stored values only "ja" is a usable language code. The unknown "xx" and the
    // number 7 are dropped, so one button remains.
    LanguageWindow reopened(QVariantMap{{"enabled_languages", QVariantList{"ja", "xx", 7}}});
    EXPECT_EQ(reopened.shown_buttons(), QStringList({"ja"}));
    EXPECT_EQ(reopened.window->lang_buttons.at("ja")->text(), "日");
}
