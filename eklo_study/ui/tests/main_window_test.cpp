/*
 * Drives the start window through its buttons: the mode selector in two languages, the login line,
 * entering a mode and coming back, and the separate games window. Each test works in a temporary
 * study folder with offline login, then opens the window and clicks. Widgets that the window
 * replaces are deleted later through the event queue, so the tests flush those deletions before
 * they look widgets up again.
 */
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_study/localization/localization.h"
#include "eklo_study/modes/lessons_mode.h"
#include "eklo_study/modes/placeholder_modes.h"
#include "eklo_study/modes/tests/joseki_mode_test_peer.h"
#include "eklo_study/ui/main_window.h"
#include "eklo_study/utils/study_home.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace eklo::study;
using eklo::toolkit::VirtualScheduler;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// Members are destroyed in reverse order, so the window goes before its parent widget, the dialogs
// and the folder its files are in.
class StartWindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    VirtualScheduler clock;
    ScriptedDialogs boxes;
    QWidget root;
    std::unique_ptr<StudyMainWindow> window;

    // The variable is set first so that files looked up through the study home land in the
    // temporary folder. The saved language is read before English is forced; otherwise a later
    // first read could replace the test's choice.
    void SetUp() override {
        qputenv(STUDY_HOME_ENV, dir.filePath(".eklo").toUtf8());
        Localization::get_language();
        Localization::current_language = "en";
        boxes.allow_messages();
    }
    void TearDown() override { qunsetenv(STUDY_HOME_ENV); }
    // All database paths point into the temporary folder, and offline mode keeps login free of a
    // server.
    StudyMainWindowOptions options() const {
        StudyMainWindowOptions o;
        o.auth.auth_mode = "OFFLINE";
        o.joseki.joseki_db_path = dir.filePath("tree.db");
        o.joseki.lessons_db_path = dir.filePath("lessons.db");
        o.games.games_file = dir.filePath(".eklo/games.db");
        return o;
    }
    void open() {
        window = std::make_unique<StudyMainWindow>(&root, options());
        window->show();
    }
    // Looks the label up on each call, because a pointer kept from before a language change or a
    // logout could refer to a deleted one. The label must exist.
    QString user_line() const { return window->findChild<QLabel *>("user_line")->text(); }
    // Carries out pending deleteLater calls at once, without running an event loop. Without it,
    // findChild could still return widgets of the previous screen.
    static void settle() { QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

} // namespace

TEST_F(StartWindowTest, SelectorInBothLanguages) {
    open();
    EXPECT_EQ(window->windowTitle(), "Eklo Study v2.0 - Universal Go Study Tool");
    EXPECT_EQ(window->size(), QSize(850, 780));
    EXPECT_EQ(user_line(), "Not logged in");
    struct Card {
        const char *frame, *button_en, *button_uk;
    };
    const Card cards[] = {
        {"professional_games", "start_games_study", nullptr},
        {"joseki_patterns", "start_joseki_study", nullptr},
        {"joseki_lessons", "start_lessons", nullptr},
        {"fuseki_opening", "start_fuseki_study", nullptr},
    };
    for (const auto &card : cards) {
        ASSERT_TRUE(window->findChild<QGroupBox *>(card.frame)) << card.frame;
        ASSERT_TRUE(window->button(card.button_en)) << card.button_en;
        // The expected text comes from tr() in the current language, English here, so changing the
        // wording of a translation does not break this check.
        EXPECT_EQ(window->button(card.button_en)->text(), tr(card.button_en));
    }
    EXPECT_EQ(window->findChild<QGroupBox *>("joseki_patterns")->title(), "Joseki Patterns");
    EXPECT_EQ(window->findChild<QLabel *>("coming_soon")->text(), "Coming Soon");
    // With nobody logged in, login and register are offered and logout is absent.
    EXPECT_TRUE(window->button("login") && window->button("register") && !window->button("logout"));

    const QByteArray folder = qgetenv("EKLO_SCREENSHOT_DIR");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The picture is saved only when the environment names a folder; the wait for the window to be
    // exposed applies either way.
    if (!folder.isEmpty()) window->grab().save(QDir(QString::fromUtf8(folder)).filePath("mode_selector.png"));

    // One button toggles the language: the first click must give Ukrainian and write the choice to
    // its file, the second must return to English.
    window->button("language")->click();
    settle();
    EXPECT_EQ(Localization::get_language(), "uk");
    EXPECT_EQ(user_line(), "Не увійшли");
    EXPECT_EQ(window->findChild<QGroupBox *>("joseki_patterns")->title(), "Дзьосекі патерни");
    EXPECT_EQ(window->button("start_joseki_study")->text(), "▶ Почати вивчення дзьосекі");
    EXPECT_TRUE(QFile::exists(Localization::language_file_path()));
    window->button("language")->click();
    settle();
    EXPECT_EQ(Localization::get_language(), "en");
    EXPECT_EQ(window->button("start_joseki_study")->text(), "▶ Start Joseki Study");
}

TEST_F(StartWindowTest, StoredSessionShowsTheUserAndLogoutClearsIt) {
    {
        // This manager is gone before the window opens, so the window can know about maria only
        // from what the login stored.
        AuthManager::Options o = options().auth;
        AuthManager auth(o);
        ASSERT_TRUE(auth.login_offline("maria").success);
    }
    open();
    EXPECT_EQ(user_line(), "User: maria");
    EXPECT_TRUE(window->button("logout") && !window->button("login") && !window->button("register"));
    window->button("logout")->click();
    settle();
    EXPECT_EQ(user_line(), "Not logged in");
    // A new manager reads the stored state again, which shows that logout cleared it and not
    // merely the label.
    EXPECT_FALSE(AuthManager(options().auth).get_current_user());
}

TEST_F(StartWindowTest, JosekiFrameAndBackByButtonMenuAndCloseButton) {
    open();
    window->button("start_joseki_study")->click();
    EXPECT_EQ(window->current_mode, "joseki");
    // 950x720, held at the window's minimum height of 730.
    EXPECT_EQ(window->size(), QSize(950, 730));
    EXPECT_EQ(window->findChild<QLabel *>("mode_title")->text(), "Joseki Study Mode");
    // The cast gives null for a frame of another class, so the assertion after it checks the type
    // as well as the presence.
    auto *mode = dynamic_cast<JosekiMode *>(window->mode_instance.data());
    ASSERT_TRUE(mode);
    // The menu bar has three entries in this mode and must be empty again on the selector.
    ASSERT_TRUE(window->menuBar()->actions().size() == 3);
    // Back by the header button.
    window->findChild<QPushButton *>("back_to_selector")->click();
    settle();
    EXPECT_FALSE(window->current_mode);
    EXPECT_EQ(window->size(), QSize(850, 780));
    EXPECT_TRUE(window->menuBar()->actions().isEmpty());
    EXPECT_EQ(window->mode_instance, nullptr);

    // Back by the close button: the selector, and the next close ends the window.
    window->button("start_joseki_study")->click();
    // Inside a mode, close() leads back to the selector and the window has to survive it.
    window->close();
    settle();
    EXPECT_FALSE(window->current_mode);
    EXPECT_FALSE(window->is_destroyed());
    EXPECT_TRUE(window->button("start_joseki_study"));

    // Back by the mode's own menu entry.
    window->button("start_joseki_study")->click();
    // Fetched again, since the earlier frame was deleted on the way back and the old pointer is
    // dangling.
    mode = dynamic_cast<JosekiMode *>(window->mode_instance.data());
    JosekiModeTestPeer(*mode).back_to_main();
    settle();
    EXPECT_FALSE(window->current_mode);
    // On the selector, the same call really ends the window.
    window->close();
    EXPECT_TRUE(window->is_destroyed());
    window.release(); // deleted by its own close
    settle();
}

// Fuseki and lessons are built inside this window, while the games card opens a second one. All
// three must lead back to the selector.
TEST_F(StartWindowTest, HostedFramesAndTheGamesCardAndItsReturn) {
    open();
    struct Case {
        const char *button;
        const char *mode;
        const char *title;
        bool (*built)(QWidget *); // the mode's frame is of its class
    };
    // The lambdas capture nothing, so they convert to the plain function pointer in Case.
    for (const Case &c : {Case{"start_fuseki_study", "fuseki", "Fuseki Study Mode",
                               [](QWidget *w) { return dynamic_cast<FusekiMode *>(w) != nullptr; }},
                          Case{"start_lessons", "lessons", "📚 Режим уроків",
                               [](QWidget *w) { return dynamic_cast<LessonsMode *>(w) != nullptr; }}}) {
        window->button(c.button)->click();
        EXPECT_EQ(window->current_mode, c.mode);
        EXPECT_EQ(window->size(), QSize(850, 780));
        EXPECT_EQ(window->findChild<QLabel *>("mode_title")->text(), c.title);
        EXPECT_TRUE(c.built(window->mode_instance.data())) << c.mode;
        ASSERT_TRUE(window->mode_instance);
        // The frame must sit in the container below the header, not directly in the window.
        EXPECT_EQ(window->mode_instance->parentWidget()->objectName(), "mode_container");
        window->findChild<QPushButton *>("back_to_selector")->click();
        settle();
    }
    // The header button belongs to the mode screen and must not be left on the selector.
    EXPECT_EQ(window->findChild<QPushButton *>("back_to_selector"), nullptr);

    window->button("start_games_study")->click();
    ASSERT_TRUE(window->games_window);
    // The start window is hidden but not closed, and the games window does not count as a current
    // mode.
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->current_mode);
    // Both windows share one manager, so a login made through either is known to the other.
    EXPECT_EQ(window->games_window->auth_manager, window->auth_manager.get());
    // Signing in inside the games window shows on the start window when it comes back.
    ASSERT_TRUE(window->auth_manager->login_offline("olena").success);
    window->games_window->close();
    // The closed games window may still await deletion; flushing it lets the pointer turn null
    // before the check.
    settle();
    EXPECT_FALSE(window->games_window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(user_line(), "User: olena");
}
