// The study settings dialog on a real study database: what it shows, the hint fields' rules, what
// Save stores (all keys at once, or nothing) and the games window applying the changes to a run.
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/free_spin.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_games_db/data/games_database.h"
#include "eklo_study/auth/auth_manager.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/localization/localization.h"
#include "eklo_study/ui/board2_manager.h"
#include "eklo_study/ui/settings_dialog.h"
#include "eklo_study/ui/study_games_window.h"
#include "eklo_study/ui/study_settings_fields.h"
#include "eklo_study/ui/tests/study_dialogs_test_peer.h"
#include "eklo_study/ui/tests/study_games_window_test_peer.h"
#include "eklo_study/utils/study_home.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace eklo::study;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// Two levels of reading are covered: read_setting_number() throws on text that is no number, while
// loaded_setting() puts the fallback in its place and raises the damaged flag.
TEST(StudySettingsFields, NumberTextsAndStoredValues) {
    struct Number {
        const char *text;
        int value;
    };
    // Spaces around the number are ignored and fractions are cut toward zero, so -3.9 gives -3 and
    // not -4. No range is applied at this level: 2000 passes as it is.
    for (const Number &c :
         std::initializer_list<Number>{{"25", 25}, {" 7 ", 7}, {"12.7", 12}, {"-3.9", -3}, {"2000", 2000}, {"0", 0}})
        EXPECT_EQ(read_setting_number("board1_size", c.text), c.value) << c.text;
    // 1e30 is a number but does not fit an int, and it is refused like plain text.
    for (const char *bad : {"", "abc", "5px", "nan", "1e30"}) {
        try {
            read_setting_number("max_attempts", bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const eklo::core::ValueError &e) {
            // The message starts with the key, which is how the error box after a failed save can
            // tell the user which field to correct.
            EXPECT_TRUE(e.message().startsWith("max_attempts: ")) << e.what();
        }
    }

    struct Loaded {
        const char *key;
        const char *stored; // nullptr: no row
        const char *shown;
        bool damaged;
    };
    // A missing row takes the fallback without being called damaged; a row that is there but holds
    // no number, even an empty one, is. Texts of check boxes and choices pass unchanged and
    // unflagged, so "True" and "weird" reach the form as stored.
    for (const Loaded &c : std::initializer_list<Loaded>{{"view_auto_delay", nullptr, "1000", false},
                                                         {"show_wrong_click_hint", nullptr, "true", false},
                                                         {"board1_size", "1200", "1200", false},
                                                         {"board1_size", "12.5", "12", false},
                                                         {"board1_size", "big", "1000", true},
                                                         {"hint_size", "", "5", true},
                                                         {"hide_move_numbers", "True", "True", false},
                                                         {"diagram_mode", "weird", "weird", false}}) {
        QVariantMap stored;
        // Leaving the key out and storing an empty text are different cases, hence the null
        // pointer for the first.
        if (c.stored) stored.insert(c.key, c.stored);
        const LoadedSetting loaded = loaded_setting(study_setting_field(c.key), stored);
        EXPECT_EQ(loaded.text, c.shown) << c.key << " " << (c.stored ? c.stored : "(none)");
        EXPECT_EQ(loaded.damaged, c.damaged) << c.key;
    }
}

// The dialog works on a reference to db, so TearDown() deletes the dialog before the database. The
// QPointer turns null if the dialog is deleted elsewhere, which keeps the delete here from hitting
// it twice.
class SettingsDialogTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<StudyDatabase> db;
    QPointer<StudySettingsDialog> dialog;

    void SetUp() override {
        Localization::current_language = "en";
        db = std::make_unique<StudyDatabase>(dir.filePath("games.db"));
    }
    void TearDown() override {
        delete dialog.data();
        db.reset();
    }
    // Replaces any earlier dialog, so stored values are read anew on each call. A peer from a
    // previous call refers to the deleted dialog and must not be used again.
    StudySettingsDialogTestPeer open() {
        delete dialog.data();
        dialog = new StudySettingsDialog(nullptr, *db);
        return StudySettingsDialogTestPeer(*dialog);
    }
    // A closed dialog may be gone already or merely marked as destroyed. The null test comes first
    // because the second test needs a live object.
    bool closed() const { return !dialog || dialog->is_destroyed(); }
};

TEST_F(SettingsDialogTest, SaveStoresEveryKeyAndLeavesTheOthers) {
    // The keys last_game_id, sr_games_per_session and guess_auto_place_after are not touched in
    // the dialog and must keep these values after the save, while board2_size has to travel
    // through the form and back.
    db->set_setting("last_game_id", "17");
    db->set_setting("sr_games_per_session", "3");
    db->set_setting("guess_auto_place_after", "4");
    db->set_setting("board2_size", "800");
    auto peer = open();
    EXPECT_EQ(dialog->windowTitle(), "Study Settings");
    EXPECT_EQ(peer.spin("board2_size")->value_text(), "800");
    EXPECT_EQ(peer.spin("view_auto_delay")->value_text(), "1000") << "fallback of a key without a row";
    EXPECT_TRUE(peer.check("show_wrong_click_hint")->isChecked());
    EXPECT_TRUE(peer.damaged_note()->isHidden());

    peer.spin("board1_size")->set_value_text("2000"); // beyond the arrows' range: stored as typed
    peer.spin("diagram_moves_count")->set_value_text("12.7");
    // Button 2 of this group stands for sequential_memorization, the value expected in the
    // database below.
    peer.choices("game_mode")->button(2)->click();
    peer.save_settings();
    EXPECT_TRUE(closed());

    const QVariantMap stored = db->get_all_settings();
    // A save writes a row for each field, including those that had none and were showing a
    // fallback.
    for (const auto &field : study_setting_fields()) EXPECT_TRUE(stored.contains(field.key)) << field.key.toStdString();
    struct Expect {
        const char *key, *value;
    };
    for (const Expect &c : std::initializer_list<Expect>{{"board1_size", "2000"},
                                                         {"diagram_moves_count", "12"},
                                                         {"board2_size", "800"},
                                                         {"game_mode", "sequential_memorization"},
                                                         {"view_moves_limit", "0"},
                                                         {"view_auto_delay", "1000"},
                                                         {"show_wrong_click_hint", "true"},
                                                         {"hint_size", "5"},
                                                         {"show_hint_after", "2"},
                                                         {"last_game_id", "17"},
                                                         {"sr_games_per_session", "3"},
                                                         {"guess_auto_place_after", "4"}})
        EXPECT_EQ(stored.value(c.key).toString(), c.value) << c.key;
}

// Follows three odd values through load and save. An unknown choice checks no button and is
// written back as it was. "True" differs in case from "true", leaves the box unticked and is saved
// as "false". The text "many" shows the fallback 3, is named in the note and is replaced by 3 on
// saving.
TEST_F(SettingsDialogTest, OddStoredValuesAreShownAsTheyReadAndSavedBack) {
    db->set_setting("diagram_mode", "weird");
    db->set_setting("hide_move_numbers", "True");
    db->set_setting("max_attempts", "many");
    auto peer = open();
    EXPECT_EQ(peer.choices("diagram_mode")->checkedButton(), nullptr);
    EXPECT_FALSE(peer.check("hide_move_numbers")->isChecked());
    EXPECT_EQ(peer.spin("max_attempts")->value_text(), "3");
    EXPECT_FALSE(peer.damaged_note()->isHidden());
    EXPECT_TRUE(peer.damaged_note()->text().contains("max_attempts")) << peer.damaged_note()->text().toStdString();
    peer.save_settings();
    EXPECT_EQ(db->get_setting("diagram_mode"), "weird");
    EXPECT_EQ(db->get_setting("hide_move_numbers"), "false");
    EXPECT_EQ(db->get_setting("max_attempts"), "3");
}

TEST_F(SettingsDialogTest, AFieldThatIsNoNumberStoresNothingAndKeepsTheDialog) {
    db->set_setting("board1_size", "1100");
    const QVariantMap before = db->get_all_settings();
    auto peer = open();
    // A valid change placed ahead of the bad field: if values were written one by one as they were
    // read, 700 would already be in the database when the error came up.
    peer.spin("board1_size")->set_value_text("700");
    peer.spin("hint_board2_reduce_per_attempt")->set_value_text(""); // row 17: rows 1-16 come first
    // Has to exist before the save, as the error box opens inside that call.
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Error");
    peer.save_settings();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_TRUE(boxes.calls()[0].message.startsWith("Failed to save settings: hint_board2_reduce_per_attempt: "))
        << boxes.calls()[0].message.toStdString();
    EXPECT_FALSE(closed());
    // The whole map is compared, so a row added for a field that had none would show up as well.
    EXPECT_EQ(db->get_all_settings(), before) << "not one key written";
}

TEST_F(SettingsDialogTest, ResetShowsTheFallbacksAndCancelWritesNothing) {
    // Each of the three values differs from its fallback (1000, true and numeric_alpha), so the
    // reset is visible in the form. The database must still hold them after Cancel.
    db->set_setting("board1_size", "1300");
    db->set_setting("hint_board1_enabled", "false");
    db->set_setting("coordinate_style", "standard_letters");
    const QVariantMap before = db->get_all_settings();
    auto peer = open();
    peer.reset_to_defaults();
    EXPECT_EQ(peer.spin("board1_size")->value_text(), "1000");
    EXPECT_EQ(peer.choice_value("coordinate_style"), "numeric_alpha");
    // Resetting bypasses the hint rules: board-1 hints on beside a board-2 start of 2.
    EXPECT_TRUE(peer.check("hint_board1_enabled")->isChecked());
    EXPECT_EQ(peer.spin("hint_board2_after")->value_text(), "2");
    dialog->findChild<QAbstractButton *>("cancel_button")->click();
    EXPECT_TRUE(closed());
    EXPECT_EQ(db->get_all_settings(), before);
}

// Board 1 hints and the board 2 start are coupled: a start above 0 unticks board 1, a start of 0
// ticks it, and ticking board 1 sets the start to 0. Unticking it has no effect on the start. The
// rules act on edits alone, so a stored pair that breaks them, such as ticked with 3, is loaded as
// it is.
TEST_F(SettingsDialogTest, HintFieldsFollowEachOther) {
    struct Case {
        const char *name;
        bool board1_before;
        const char *after_before;
        std::function<void(StudySettingsDialogTestPeer &)> act;
        bool board1_after;
        const char *after_after;
    };
    // Arrow steps and typed text reach the field by different calls, and both have to trigger the
    // rule. The inner lambda copies its argument because it runs after the outer one has returned.
    const auto arrow = [](int steps) {
        return [steps](StudySettingsDialogTestPeer &p) { p.spin("hint_board2_after")->stepBy(steps); };
    };
    const auto typed = [](const char *text) {
        return [text](StudySettingsDialogTestPeer &p) { p.spin("hint_board2_after")->set_value_text(text); };
    };
    const auto tick = [](StudySettingsDialogTestPeer &p) { p.check("hint_board1_enabled")->click(); };
    for (const Case &c :
         std::initializer_list<Case>{{"arrow 0 -> 1 turns board 1 off", true, "0", arrow(1), false, "1"},
                                     {"arrow 1 -> 0 turns board 1 on", false, "1", arrow(-1), true, "0"},
                                     {"typed 4 turns board 1 off", true, "0", typed("4"), false, "4"},
                                     {"text that is no number changes nothing", true, "0", typed("x"), true, "x"},
                                     {"ticking board 1 on sets the start to 0", false, "3", tick, true, "0"},
                                     {"ticking board 1 off changes nothing else", true, "3", tick, false, "3"}}) {
        // Stored before open(), since the dialog reads its starting state from the database.
        db->set_setting("hint_board1_enabled", c.board1_before ? "true" : "false");
        db->set_setting("hint_board2_after", c.after_before);
        auto peer = open();
        ASSERT_EQ(peer.check("hint_board1_enabled")->isChecked(), c.board1_before)
            << c.name << ": loading applies no rule";
        c.act(peer);
        EXPECT_EQ(peer.check("hint_board1_enabled")->isChecked(), c.board1_after) << c.name;
        EXPECT_EQ(peer.spin("hint_board2_after")->value_text(), c.after_after) << c.name;
    }
}

// Builds an SGF coordinate, column letter first: point(3, 0) is "da".
QString point(int x, int y) { return QString(QChar(u'a' + x)) + QChar(u'a' + y); }

// Runs the real games window on a temporary home holding a single short game. As the window keeps
// a raw pointer to auth, it is declared after it and reset first in TearDown().
class GamesWindowSettingsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    eklo::toolkit::VirtualScheduler clock;
    std::unique_ptr<AuthManager> auth;
    std::unique_ptr<StudyGamesMainWindow> window;

    void SetUp() override {
        qputenv(STUDY_HOME_ENV, dir.filePath(".eklo").toUtf8());
        Localization::current_language = "en";
        qint64 game_id = 0;
        {
            // The inner block destroys this database object before the window is built on the same
            // file.
            eklo::games::GamesDatabase games(dir.filePath(".eklo/games.db"));
            QString sgf = QStringLiteral("(;GM[1]SZ[19]PB[B]PW[W]");
            // Eight moves along one edge with Black on the even indexes: ;B[aa];W[ba];B[ca] and so
            // on up to ;W[ha].
            for (int i = 0; i < 8; ++i) sgf += QString(i % 2 ? ";W[%1]" : ";B[%1]").arg(point(i, 0));
            game_id = games.add_game(sgf + ")");
        }
        AuthManager::Options options;
        options.auth_mode = "OFFLINE";
        auth = std::make_unique<AuthManager>(options);
        StudyGamesWindowOptions window_options;
        window_options.games_file = dir.filePath(".eklo/games.db");
        window_options.hint_seed = 5;
        window = std::make_unique<StudyGamesMainWindow>(nullptr, auth.get(), window_options);
        // If this assertion fails, the test body is skipped, but TearDown() still runs and clears
        // the environment variable.
        ASSERT_TRUE(StudyGamesMainWindowTestPeer(*window).select_game_by_id(game_id));
    }
    void TearDown() override {
        window.reset();
        qunsetenv(STUDY_HOME_ENV);
    }
    // Opens the settings from the Game menu, lets `edit` change the dialog and presses `button`.
    void edit_settings(const std::function<void(StudySettingsDialogTestPeer &)> &edit, bool save = true) {
        // open_settings() blocks while its dialog is open, so the edit is queued first and runs
        // from the dialog's event loop. Capturing edit and save by reference relies on this: both
        // are gone once edit_settings() returns.
        QTimer::singleShot(0, [&] {
            for (auto *widget : QApplication::topLevelWidgets()) {
                auto *dialog = dynamic_cast<StudySettingsDialog *>(widget);
                // A dialog from an earlier call can still be among the top-level widgets after
                // closing; it is passed over so that the edit reaches the open one.
                if (!dialog || dialog->is_destroyed()) continue;
                StudySettingsDialogTestPeer peer(*dialog);
                edit(peer);
                if (save) peer.save_settings();
                else dialog->findChild<QAbstractButton *>("cancel_button")->click();
                // Leaves after the first match, so the failure below is recorded only when no open
                // dialog was found.
                return;
            }
            ADD_FAILURE() << "no settings dialog open";
        });
        StudyGamesMainWindowTestPeer(*window).open_settings();
    }
};

TEST_F(GamesWindowSettingsTest, ChangesDuringARunActAtOnce) {
    StudyGamesMainWindowTestPeer(*window).quick_start_mode("guess_next_move");
    ASSERT_TRUE(window->game_controller && window->board2_manager);
    // Board 2 of 600 with the rows around it needs more than the 800 pixels of this screen.
    EXPECT_EQ(window->settings.board2_size, 600);
    EXPECT_LT(window->board2_canvas->width(), 600);
    EXPECT_GT(window->board2_canvas->width(), 450);
    EXPECT_EQ(window->board2_manager->margin, 20);
    // Nineteen lines have 18 gaps, and a margin of 20 on each side takes 40 pixels. The division
    // drops the remainder: a width of 500 would give 460 / 18 = 25.
    EXPECT_EQ(window->board2_manager->cell_size, (window->board2_canvas->width() - 40) / 18);

    edit_settings([](StudySettingsDialogTestPeer &p) {
        p.spin("board2_size")->set_value_text("400");
        p.spin("max_attempts")->set_value_text("1");
        p.spin("hint_board1_size")->set_value_text("7");
        p.choices("game_mode")->button(2)->click(); // acts from the next start only
    });
    EXPECT_EQ(window->settings.board2_size, 400);
    EXPECT_EQ(window->board2_canvas->width(), 400);
    EXPECT_EQ(window->board2_manager->margin, 20);
    // (400 - 40) / 18 is exactly 20.
    EXPECT_EQ(window->board2_manager->cell_size, 20);
    EXPECT_EQ(window->game_controller->max_attempts, 1);
    // The move guesser has its own limit beside the controller's, so a change during a run must
    // reach both.
    EXPECT_EQ(window->game_controller->move_guesser.max_attempts, 1);
    EXPECT_EQ(window->game_controller->hint_board1_size, 7);
    // The stored mode and the mode being played may differ: the controller keeps the one it was
    // started with while the settings already hold the next.
    EXPECT_EQ(window->game_controller->game_mode, "guess_next_move");
    EXPECT_EQ(window->settings.game_mode, "sequential_memorization");

    // Cancel must leave the values of the previous save in force. With the first layout, wider
    // than 450 pixels, the cell size would be at least 22, so the 20 below shows that the saved
    // size is still used.
    edit_settings([](StudySettingsDialogTestPeer &) {}, false);
    EXPECT_EQ(window->board2_manager->cell_size, 20) << "a cancelled dialog reloads the same values";
    EXPECT_EQ(window->game_controller->max_attempts, 1);
}

} // namespace
