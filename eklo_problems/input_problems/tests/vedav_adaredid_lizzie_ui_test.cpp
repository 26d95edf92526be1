// The Lizzie hand-off in the window, offscreen: the player-to-move dialog, the two menu entries,
// positions sent before the fake Lizzie connects, and its returned SGF accepted or declined.
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/input_problems/node_properties.h"
#include "eklo_problems/input_problems/tests/vedav_adaredid_window_test_peer.h"
#include "eklo_problems/input_problems/ui/lizzie_player_dialog.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_problems/lizzie_bridge/testing/fake_lizzie.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace eklo::problems::input {

namespace {

using eklo::toolkit::testing::DialogCall;
using namespace std::chrono_literals;

// Follows a position from the window's menu to a fake Lizzie and back. Opening a position first
// asks who is to move in a modal dialog; the window's bridge then holds the positions until the
// fake connects, and the SGF it returns reaches the window as a posted event that ends in a yes or
// no question. The tests answer modal dialogs from timers, queue the other answers beforehand and
// deliver the posted event by hand. The bridge belongs to the window and must be gone once the
// window is destroyed.
struct LizzieWindow {
    QTemporaryDir dir;
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    VedavAdaredidWindow *window = nullptr;
    ProblemEditor *e = nullptr;

    explicit LizzieWindow(QVariantMap settings = {}) {
        settings.insert({{"ask_variant_name_on_new", false}, {"confirm_game_save", false}});
        window = new VedavAdaredidWindow(nullptr, settings,
                                         SettingsLocation{dir.filePath("data"), dir.filePath("work")});
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        e = &window->editor();
    }
    ~LizzieWindow() {
        if (window && !window->is_destroyed()) delete window;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Finds an entry by the title of its top-level menu and its own label. Actions without a
    // submenu are skipped, and null means that nothing matched, so callers have to use the exact
    // texts.
    QAction *entry(const QString &menu_title, const QString &label) const {
        for (QAction *m : window->menu_bar->actions()) {
            if (m->text() != menu_title || !m->menu()) continue;
            for (QAction *a : m->menu()->actions())
                if (VedavAdaredidWindow::menu_entry_label(a) == label) return a;
        }
        return nullptr;
    }
};

// The dialog as the user sees it, in lines: texts with "*" for checked and "-" for disabled.
QStringList seen(const LizziePlayerDialog &d) {
    const auto mark = [](const QAbstractButton *b) {
        return b->text() + (b->isChecked() ? " *" : "") + (b->isEnabled() ? "" : " -");
    };
    // The order matters to the test below, which slices the list by position: 0 and 1 are the
    // title and the heading, 2 to 5 the choices and the detected line, 6 and 7 the two buttons.
    return {d.windowTitle(),         d.heading->text(), mark(d.black_to_play), mark(d.white_to_play),
            d.detected_line->text(), mark(d.automatic), d.open_button->text(), d.cancel_button->text()};
}

TEST(ProblemEditorLizzie, ThePlayerDialogShowsTheDetectedColourAndReturnsTheChoice) {
    LizzieWindow w;
    const QString check = "Determine automatically from the first move of an existing variation";
    const struct {
        const char *what;
        QString sgf;
        // Has to close the dialog, as the call that opened it waits until then.
        std::function<void(LizziePlayerDialog &)> act; // then the dialog's result
        QStringList shown;
        std::optional<QString> colour;
        bool automatic;
    } cases[] = {
        {"detected and taken",
         "(;SZ[9]AB[cc](;W[dd])(;W[ee]))",
         [](LizziePlayerDialog &d) { d.open_button->click(); },
         {"Black to play -", "White to play * -", "Detected from first variation move: White", check + " *"},
         "W",
         true},
        {"detected, then chosen by hand",
         "(;SZ[9]AB[cc](;W[dd])(;W[ee]))",
         [](LizziePlayerDialog &d) {
             // While automatic is ticked, both colours are disabled. Unticking it enables them, so
             // Black can replace the detected White, and Return then accepts "B" with automatic
             // false.
             d.automatic->click();
             EXPECT_TRUE(d.black_to_play->isEnabled());
             d.black_to_play->click();
             QTest::keyClick(&d, Qt::Key_Return);
         },
         {"Black to play -", "White to play * -", "Detected from first variation move: White", check + " *"},
         "B",
         false},
        {"nothing detected: the root's PL",
         "(;SZ[9]AB[cc]PL[W](;B[dd])(;W[ee]))",
         [](LizziePlayerDialog &d) { QTest::keyClick(&d, Qt::Key_Return); },
         {"Black to play", "White to play *", "Detected from first variation move: No unambiguous first move was found",
          check + " -"},
         "W",
         false},
        {"Escape",
         "(;SZ[9]AB[cc];B[dd])",
         [](LizziePlayerDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); },
         {"Black to play * -", "White to play -", "Detected from first variation move: Black", check + " *"},
         std::nullopt,
         false},
        {"Cancel",
         "(;SZ[9]AB[cc])",
         [](LizziePlayerDialog &d) { d.cancel_button->click(); },
         {"Black to play *", "White to play", "Detected from first variation move: No unambiguous first move was found",
          check + " -"},
         std::nullopt,
         false},
    };
    // White is detected when both variations start with a white move. With B[dd] and W[ee] they
    // disagree, so nothing is detected, automatic is disabled and the root's PL[W] selects White.
    // With neither a move nor a PL the choice is Black.
    for (const auto &c : cases) {
        w.e->import_sgf_full(c.sgf);
        QStringList lines;
        // The timer fires inside the dialog's event loop, while ask_lizzie_player() below is still
        // waiting. The locals captured by reference are therefore alive when it runs.
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<LizziePlayerDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr) << c.what;
            // Taken before the case acts, so the expected lines describe the dialog as it opened.
            lines = seen(*d);
            EXPECT_EQ(d->minimumSize(), d->maximumSize()) << c.what; // not resizable
            EXPECT_EQ(d->layout()->contentsMargins(), QMargins(16, 16, 16, 16)) << c.what;
            EXPECT_TRUE(d->heading->font().bold() && d->heading->font().family() == "Arial" &&
                        d->heading->font().pointSize() == 10)
                << c.what;
            // The open button has the focus from the start.
            EXPECT_EQ(d->focusWidget(), d->open_button) << c.what;
            EXPECT_EQ(d->parentWidget(), w.window) << c.what;
            const QByteArray folder = qgetenv("EKLO_SCREENSHOT_DIR");
            if (!folder.isEmpty() && QByteArray(c.what) == "detected and taken")
                d->grab().save(QDir(QString::fromUtf8(folder)).filePath("lizzie_player_dialog.png"));
            c.act(*d);
        });
        // The state is worked out from the root of the SGF imported for this case. Escape and
        // Cancel both give an empty result.
        const auto got = ask_lizzie_player(
            w.window, input_window::lizzie_player_dialog_state(w.e->root_node.get(), w.e->settings));
        EXPECT_EQ(lines.mid(2, 4), c.shown) << c.what;
        EXPECT_EQ(lines.value(0), "Player to move");
        EXPECT_EQ(lines.value(1), "Who plays next in the position sent to Lizzie?");
        EXPECT_EQ(lines.mid(6), (QStringList{"Open Lizzie", "Cancel"}));
        // Stops on a mismatch, so the expected colour can be read below whenever there is a
        // result.
        ASSERT_EQ(got.has_value(), c.colour.has_value()) << c.what;
        if (got) {
            EXPECT_EQ(got->color, *c.colour) << c.what;
            EXPECT_EQ(got->automatic, c.automatic) << c.what;
        }
    }
}

TEST(ProblemEditorLizzie, TheIntegrationEntryStoresItsChoicesInTheSettingsFile) {
    LizzieWindow w;
    lizzie::testing::FakeLizzieFolder lizzie;
    // The entry asks for the JAR, the Java program and the working folder in this order within one
    // trigger, so the answers are queued in advance.
    w.boxes.expect(DialogCall::OpenFile, "Select Lizzie JAR").answer_with(lizzie.jar());
    // An answer of blanks only is stored as "java", as checked at the end of this test.
    w.boxes.expect(DialogCall::String, "Lizzie integration").answer_with(QString("  "));
    w.boxes.expect(DialogCall::Directory, "Select Lizzie working folder (config.txt and engines)")
        .answer_with(lizzie.dir.path());
    w.entry("Settings", "Lizzie integration…")->trigger();
    ASSERT_EQ(w.boxes.calls().size(), 3u);
    EXPECT_EQ(w.boxes.calls()[1].message, "Java executable:");
    EXPECT_EQ(w.boxes.calls()[2].file.initial_dir, lizzie.dir.path()); // where Lizzie would start: its config's folder
    // Read back from the settings file instead of the editor's map, which shows that the choices
    // were really written.
    const QVariantMap stored = load_settings_file(SettingsLocation{w.dir.filePath("data"), w.dir.filePath("work")});
    EXPECT_EQ(stored.value("lizzie_jar_path"), lizzie.jar());
    EXPECT_EQ(stored.value("lizzie_java_path"), "java");
    EXPECT_EQ(stored.value("lizzie_working_directory"), lizzie.dir.path());
}

TEST(ProblemEditorLizzie, PositionsSentBeforeLizzieConnectsComeBackAsATreeAcceptedOrDeclined) {
    for (const bool accept : {true, false}) {
        // Declared before the window, so at the end of each round the window goes first and the
        // fake's folder after it.
        lizzie::testing::FakeLizzieFolder lizzie;
        // The loop below opens the position three times, the number given here. Keep the two in
        // step.
        qputenv("FAKE_LIZZIE_EXPECT", "3");
        qputenv("FAKE_LIZZIE_WAIT", "1");
        // One JSON message per line. The path [0,0] selects the first child of the root, W[dd],
        // and then its first child, B[ee], so an accepted return must end on ee.
        lizzie.reply(
            R"J({"type":"status","message":"Analysing"})J"
            "\n"
            R"J({"type":"return_sgf","sgf":"(;SZ[9]AB[cc](;W[dd];B[ee])(;W[ef]))","session_id":"@session_id","selected_path":[0,0],"to_play":"W"})J"
            "\n");
        LizzieWindow w({{"lizzie_jar_path", lizzie.jar()}});
        w.e->import_sgf_full("(;SZ[9]AB[cc];W[dd])");
        QAction *open = w.entry("Navigation", "Open Current Position in Lizzie");
        ASSERT_NE(open, nullptr);
        for (int i = 0; i < 3; ++i) {
            // A new timer for each opening, since the player dialog comes up each time and
            // trigger() returns only after it has closed.
            QTimer::singleShot(0, [] {
                auto *d = qobject_cast<LizziePlayerDialog *>(QApplication::activeModalWidget());
                ASSERT_NE(d, nullptr);
                d->open_button->click();
            });
            open->trigger();
            // The fake has not been released yet, so the status stays at starting through all
            // three openings.
            EXPECT_EQ(w.window->status_line->text().contains("Starting Lizzie…"), true)
                << w.window->status_line->text().toStdString();
        }
        // Taken before the fake is let go. It serves twice: as the text that the fake must have
        // received, and as the state that a declined return must leave unchanged.
        const QString sent = VedavAdaredidWindowTestPeer::lizzie_sgf(*w.window);
        lizzie.go();
        lizzie::LizzieBridgeServer *bridge = VedavAdaredidWindowTestPeer::bridge(*w.window);
        ASSERT_NE(bridge, nullptr);
        // The exchange runs outside this thread, so the test waits up to 20 seconds for one
        // finished connection before it looks at what was received.
        ASSERT_TRUE(bridge->wait_for_finished_connections(1, lizzie::Clock::now() + 20s));
        // Three openings, but a single start: positions sent while Lizzie is starting wait for
        // that one connection.
        EXPECT_EQ(lizzie.calls(), 1);
        for (int n = 1; n <= 3; ++n) EXPECT_EQ(lizzie.received(n)["to_play"], "W") << n; // the detected colour
        EXPECT_EQ(lizzie.received(1)["sgf"].toString(), sent);

        // Queued before the event is delivered, because the question opens inside the next call.
        w.boxes.expect(DialogCall::YesNo, "Return from Lizzie").answer_with(accept);
        QApplication::sendPostedEvents(w.window); // what the bridge's thread handed over
        ASSERT_EQ(w.boxes.count(DialogCall::YesNo), 1);
        EXPECT_EQ(w.boxes.calls().back().message, "Import the SGF modified in Lizzie?");
        if (accept) {
            // The returned tree has two variations, W[dd] and W[ef], where the problem had one
            // before.
            EXPECT_EQ(w.e->root_node->children.size(), 2u);
            EXPECT_EQ(w.e->current_node->move_pt.value_or(""), "ee");
            // The message's to_play is stored as PL on the selected node, not on the root.
            EXPECT_EQ(*node_property(*w.e->current_node, "PL"), QStringList{"W"});
            EXPECT_TRUE(w.e->diagram_modified);
        } else {
            EXPECT_EQ(VedavAdaredidWindowTestPeer::lizzie_sgf(*w.window), sent);
        }
        EXPECT_TRUE(w.window->status_line->text().contains("Lizzie disconnected"))
            << w.window->status_line->text().toStdString();
        // The object can still be read after destroy(), as the next check does. The fixture's
        // destructor then sees the window as destroyed and does not delete it again.
        w.window->destroy(); // closes the bridge
        EXPECT_EQ(VedavAdaredidWindowTestPeer::bridge(*w.window), nullptr);
    }
}

} // namespace
} // namespace eklo::problems::input
