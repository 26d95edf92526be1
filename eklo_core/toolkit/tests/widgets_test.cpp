// Notebook, split pane, menus and keys.
#include "eklo_core/toolkit/keys.h"
#include "eklo_core/toolkit/labels.h"
#include "eklo_core/toolkit/menu_builder.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/split_pane.h"

#include "eklo_core/toolkit/tests/qt_printers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QShortcut>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace eklo::toolkit;

TEST(Notebook, LabelsShowVerbatimAndChangesAreReported) {
    Notebook nb;
    nb.add(new QLabel("1"), "Default Text && Styles");
    nb.add(new QLabel("2"), "Notices (0)");
    // Qt draws "&&" as one ampersand and takes a single one as a mnemonic, so each is doubled: two
    // in the label become four in tabText(), and tab_label() gives back two.
    EXPECT_EQ(nb.tabText(0), "Default Text &&&& Styles");
    EXPECT_EQ(nb.tab_label(0), "Default Text && Styles");
    std::vector<int> seen;
    // Registered after both tabs are added, because the first tab added to an empty tab widget
    // becomes current. Only select(1) is then recorded; relabelling a tab must not count as a
    // change.
    nb.on_tab_changed(&nb, [&seen](int i) { seen.push_back(i); });
    nb.select(1);
    nb.set_tab_label(1, "Notices (3)");
    EXPECT_EQ(nb.tab_label(1), "Notices (3)");
    EXPECT_EQ(nb.current_index(), 1);
    EXPECT_EQ(seen, std::vector<int>{1});
}

TEST(SplitPane, WeightsSashesAndRelease) {
    SplitPane split(Qt::Horizontal);
    split.add(new QLabel("left"), 3, 100);
    split.add(new QLabel("right"), 1, 50);
    split.resize(800, 300);
    split.show();
    // Sash positions depend on real pane sizes, which are settled once the window has been shown
    // and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&split));
    split.set_sash_position(0, 500);
    EXPECT_EQ(split.sash_position(0), 500);
    // At 790 the right pane would get under 10 pixels, so the sash must stop at 750 less the
    // handle width.
    split.set_sash_position(0, 790); // the right pane keeps its minimum
    EXPECT_LE(split.sash_position(0), 800 - 50 - split.handleWidth());
    int released = 0;
    split.on_sash_released(&split, [&released] { ++released; });
    // QSplitter's handle 0 is always hidden; handle 1 lies between the two panes and corresponds
    // to sash 0.
    QSplitterHandle *h = split.handle(1);
    QTest::mousePress(h, Qt::LeftButton);
    QTest::mouseRelease(h, Qt::LeftButton);
    EXPECT_EQ(released, 1);
    // Moving the sash from code is not a release, so the count stays at 1.
    split.set_sash_position(0, 400);
    EXPECT_EQ(released, 1);
}

TEST(MenuBuilder, EntriesByLabelAcceleratorsAreOnlyShown) {
    QMainWindow w;
    MenuBuilder file = MenuBuilder::add_to(w.menuBar(), "File");
    int saves = 0;
    QAction *save = file.command(
        "Save && Close", [&saves] { ++saves; }, "Ctrl+S");
    file.separator();
    BoolVar autosave(false);
    file.check("Auto Save", autosave);
    StringVar lang("en");
    MenuBuilder langs = file.submenu("Content Language");
    langs.radio("English", lang, "en");
    langs.radio("中文", lang, "cn");
    file.label("Not signed in");
    // The accelerator follows a tab, which makes QMenu draw it in the shortcut column. The
    // action's own shortcut stays empty, so the key press does nothing unless it is bound
    // elsewhere.
    EXPECT_EQ(save->text(), "Save &&&& Close\tCtrl+S");
    EXPECT_TRUE(save->shortcut().isEmpty());
    EXPECT_EQ(file.entry("Save && Close"), save);
    // A separator counts as an empty label and a submenu appears under its title, so positions
    // match the menu's entries.
    EXPECT_EQ(file.labels(), (QStringList{"Save && Close", "", "Auto Save", "Content Language", "Not signed in"}));
    EXPECT_FALSE(file.entry("Not signed in")->isEnabled());
    file.set_enabled("Save && Close", false);
    EXPECT_FALSE(save->isEnabled());
    file.entry("Auto Save")->trigger();
    EXPECT_TRUE(autosave.get());
    langs.entry("中文")->trigger();
    EXPECT_EQ(lang.get(), "cn");
    EXPECT_FALSE(langs.entry("English")->isChecked());
    EXPECT_FALSE(file.menu()->isTearOffEnabled());
}

TEST(MenuBuilder, MenusRefilledWhenTheyOpen) {
    QMenu menu;
    MenuBuilder recent(&menu);
    QStringList paths;
    recent.on_open([&paths](MenuBuilder &m) {
        if (paths.isEmpty()) m.label("(No recent files)");
        for (const QString &p : paths) m.command(p, [] {});
    });
    // Emitting the signal by hand runs the refill without opening a popup.
    emit menu.aboutToShow();
    EXPECT_EQ(recent.labels(), QStringList{"(No recent files)"});
    paths = {"/b/two.db", "/a/one.db"};
    emit menu.aboutToShow();
    EXPECT_EQ(recent.labels(), paths);
    // Refilling many times leaves no entries or submenus behind.
    recent.on_open([](MenuBuilder &m) { m.submenu("More").command("x", [] {}); });
    for (int i = 0; i < 20; ++i) {
        emit menu.aboutToShow();
        // Objects given to deleteLater() go only when their DeferredDelete event is delivered. The
        // test never returns to an event loop, so it delivers those events itself.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A leak of even one object per refill would leave 20 or more after the loop, well over this
    // bound.
    EXPECT_LE(menu.findChildren<QObject *>().size(), 12);
}

TEST(Keys, WindowKeysFiltersAndTextInputs) {
    QWidget window;
    auto *edit = new QLineEdit(&window);
    auto *board = new QLabel("board", &window);
    board->setFocusPolicy(Qt::StrongFocus);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    int closes = 0;
    bind_key(&window, QKeySequence("Ctrl+W"), [&closes] { ++closes; });
    // Focus goes to the child, which shows that a key bound on the window also works from inside
    // it.
    board->setFocus();
    QTest::keyClick(board, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(closes, 1);
    QStringList keys;
    on_key(
        board,
        [&keys](QKeyEvent &e) {
            keys << QString("%1 %2")
                        .arg(e.type() == QEvent::KeyPress ? "press" : "release")
                        .arg(e.key() == Qt::Key_Left ? "Left" : "other");
            return e.key() == Qt::Key_Left;
        },
        true);
    QTest::keyClick(board, Qt::Key_Left);
    EXPECT_EQ(keys, (QStringList{"press Left", "release Left"}));
    EXPECT_TRUE(is_text_input(edit));
    EXPECT_FALSE(is_text_input(board));
    QTextEdit ro;
    ro.setReadOnly(true);
    EXPECT_FALSE(is_text_input(&ro));
    // A text edit's viewport is a separate widget, so it is checked as well as the edit itself.
    EXPECT_FALSE(is_text_input(ro.viewport()));
    QSpinBox spin;
    EXPECT_TRUE(is_text_input(&spin));
}

TEST(Labels, AmpersandsRoundTrip) {
    EXPECT_EQ(verbatim_label("A & B"), "A && B");
    // Existing pairs must survive: "&&x&" becomes "&&&&x&&" and is halved back.
    EXPECT_EQ(from_verbatim_label(verbatim_label("&&x&")), "&&x&");
}
