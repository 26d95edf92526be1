// The problem editor window fitted around its board, offscreen.
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/split_pane.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/input_problems/tests/vedav_adaredid_window_test_peer.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace eklo::problems::input;

namespace {

// The window is not made in the constructor, because each test first writes its own settings file.
// The settings location is built from the temporary folder and must stay declared after it, since
// members are initialised in order of declaration.
struct GeometryFixture {
    QTemporaryDir dir;
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    VedavAdaredidWindow *window = nullptr;
    SettingsLocation where{dir.filePath("data"), dir.filePath("work")};

    // The board and geometry keys come from the settings file (an opener's map cannot set them).
    void open(const QVariantMap &saved) {
        // The file has to be there before the window is constructed with it, and the window shown
        // before its geometry means anything.
        EXPECT_TRUE(save_settings_file(where, saved));
        window = new VedavAdaredidWindow(nullptr, QVariantMap{}, where);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    ~GeometryFixture() {
        if (window && !window->is_destroyed()) delete window;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    int screen_height() const { return window->screen()->geometry().height(); }
};

} // namespace

TEST(ProblemEditorGeometry, AFullBoardIsFittedAndTheSashSitsRightOfTheCanvas) {
    GeometryFixture f;
    f.open({{"cell_size", 30}});
    // A 19-line board has 18 gaps: 18 * 30 + 2 * 20 of margin = 580 pixels each way.
    EXPECT_EQ(f.window->_desired_canvas_dimensions(), (PixelSize{580, 580}));
    EXPECT_EQ(f.window->_recommended_window_width(), 878);
    // Too wide and partly off the left edge on purpose, so the fitting has to correct both the
    // size and the position.
    f.window->set_geometry_string("1300x900-8+10");
    f.clock.advance(300); // the sash at 200 ms, the fitting at 280 ms
    const auto g = parse_window_geometry(f.window->geometry_string());
    ASSERT_TRUE(g);
    // 878 wide is below the minimum width of 920, which the window keeps.
    EXPECT_EQ(g->width, 920);
    EXPECT_EQ(g->height, desired_window_height(580, f.screen_height()));
    EXPECT_EQ(g->left, 40);
    // The sash aims at the canvas width plus 4, so 584. The splitter may settle a few pixels off,
    // while the remembered target is exact.
    EXPECT_NEAR(f.window->_paned->sash_position(0), 584, 6);
    EXPECT_EQ(f.window->_target_left_width, 584);
    EXPECT_TRUE(window_peer(f.window).geometry_trimmed());
    // Once fitted, the user's own size stays.
    f.window->set_geometry_string("1000x750+100+100");
    f.clock.advance(1000);
    // Only the part before the first plus sign is compared, which is the size; the position is
    // left out.
    EXPECT_EQ(f.window->geometry_string().section('+', 0, 0), "1000x750");
}

TEST(ProblemEditorGeometry, ARestoredGeometryOfTheSameCellSizeAndTypeStaysAsItWas) {
    struct Case {
        const char *name;
        int saved_cell;
        bool stays;
    };
    // The saved geometry was made for a cell of 30 in the first case and 24 in the second, while
    // the window uses 30 in both. Only the first match keeps 1000x760; the other is fitted anew.
    for (const Case &c : {Case{"same cell size", 30, true}, Case{"another cell size", 24, false}}) {
        SCOPED_TRACE(c.name);
        GeometryFixture f;
        f.open({{"cell_size", 30},
                {"input_geometry_Full_Board", "1000x760+60+50"},
                {"geometry_cell_size", c.saved_cell},
                {"geometry_board_type", "Full Board"}});
        f.clock.advance(1500);
        // Compares the outcome with the expected flag, so one line checks both staying and being
        // refitted.
        EXPECT_EQ(f.window->geometry_string().section('+', 0, 0) == "1000x760", c.stays)
            << f.window->geometry_string().toStdString();
    }
}

TEST(ProblemEditorGeometry, MovingTheWindowSavesItsGeometryOnceHalfASecondAfterTheLastMove) {
    GeometryFixture f;
    f.open({{"cell_size", 30}, {"board_type", "Corner"}});
    // Lets the fitting after opening finish, so that its own geometry changes do not mix with the
    // moves below.
    f.clock.advance(1500);
    // With the file gone, its mere existence later proves that a save took place.
    QFile::remove(f.where.path());
    for (int step = 0; step < 20; ++step) { // two seconds of dragging
        f.window->move(100 + step, 100);
        QApplication::processEvents();
        // Each step is 100 ms and every move starts the half second again, so no save comes due
        // during the 2000 ms.
        f.clock.advance(100);
    }
    EXPECT_FALSE(QFile::exists(f.where.path()));
    // The last step already let 100 ms pass, so 600 ms have gone by since the last move, past the
    // half second.
    f.clock.advance(500);
    const QVariantMap saved = load_settings_file(f.where);
    // The geometry is saved twice, under the board type's own key and under the general one.
    EXPECT_EQ(saved.value("input_geometry_Corner").toString(), f.window->geometry_string());
    EXPECT_EQ(saved.value("input_geometry").toString(), f.window->geometry_string());
}

TEST(ProblemEditorGeometry, TheMoveNumberStartAndFirstColourFollowTheirRules) {
    GeometryFixture f;
    f.open({{"cell_size", 30}, {"first_stone_color", "Black"}});
    ProblemEditor &e = f.window->editor();
    f.window->move_start_spin->setValue(5);
    EXPECT_EQ(e.settings.value("move_sequence_start_number").toInt(), 5);
    // The number is kept both as a setting and with the open document, and the spin box has to
    // update the two together.
    EXPECT_EQ(e.document_move_sequence_start_number, 5);
    QTest::keyClicks(f.window->move_start_spin, "abc");
    EXPECT_EQ(e.settings.value("move_sequence_start_number").toInt(), 5) << "letters change nothing";
    // At the root the next stone takes the first colour; away from it only the setting changes.
    f.window->first_color_box->setCurrentText("White");
    EXPECT_EQ(e.current_stone_color, "White");
    EXPECT_EQ(load_settings_file(f.where).value("first_stone_color").toString(), "White");
    // Going to the end of the one-move line leaves the root, where the first colour no longer
    // decides the next stone.
    e.import_sgf_full("(;SZ[9];B[aa])");
    e.goto_end();
    // Read before the change, so the check is that the colour stays the same and not which colour
    // it is.
    const QString next = e.current_stone_color;
    f.window->first_color_box->setCurrentText("Black");
    EXPECT_EQ(e.settings.value("first_stone_color").toString(), "Black");
    EXPECT_EQ(e.current_stone_color, next);
}
