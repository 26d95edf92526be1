// The board views of the problem editor window (fitted, forced whole board, restored), the board
// pane's width held while the whole board is forced, and the corner window's prefill; offscreen.
#include "eklo_core/data_dirs.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/split_pane.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/corner_db/corner_problem_db.h"
#include "eklo_problems/input_problems/tests/vedav_adaredid_window_test_peer.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace eklo::problems::input;
using eklo::toolkit::testing::DialogCall;

namespace {
// The per-user data folder pointed at a test's folder while it lives.
struct DataHome {
    explicit DataHome(const QString &path) { qputenv(eklo::core::DATA_HOME_ENV, path.toUtf8()); }
    ~DataHome() { qunsetenv(eklo::core::DATA_HOME_ENV); }
};

struct ViewFixture {
    QTemporaryDir dir;
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    VedavAdaredidWindow *window = nullptr;
    ViewFixture() {
        window = new VedavAdaredidWindow(nullptr, QVariantMap{},
                                         SettingsLocation{dir.filePath("data"), dir.filePath("work")});
        // The user's own view: a corner.
        QVariantMap &own = window->editor().settings;
        own["board_type"] = "Corner";
        own["board_part"] = "Top Right";
        own["corner_size"] = QVariantList{10, 10};
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    ~ViewFixture() {
        if (window && !window->is_destroyed()) delete window;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QVariantMap &render() { return *window->editor().render_settings; }
};
} // namespace

TEST(ProblemEditorViews, ForcingRemembersTheUsersViewOnceAndRestoringPrefersTheFittedView) {
    ViewFixture f;
    // An empty root has no fitted view.
    EXPECT_FALSE(f.window->apply_diagram_view());
    f.window->force_full_board_view(std::pair{19, 19});
    EXPECT_TRUE(f.window->editor().full_board_forced);
    EXPECT_EQ(f.render().value("board_type"), "Full Board");
    ASSERT_TRUE(window_peer(f.window).original_view_settings());
    EXPECT_EQ(window_peer(f.window).original_view_settings()->board_part, "Top Right");
    // A second force while forced keeps the first snapshot.
    f.window->editor().settings["board_part"] = "Bottom Left";
    f.window->force_full_board_view(std::pair{19, 19});
    EXPECT_EQ(window_peer(f.window).original_view_settings()->board_part, "Top Right");
    // Still empty: restoring brings back the user's view.
    f.window->restore_original_board_view();
    EXPECT_FALSE(f.window->editor().full_board_forced);
    EXPECT_EQ(f.render().value("board_type"), "Corner");
    EXPECT_EQ(f.render().value("board_part"), "Top Right");

    // With stones in the top-left corner the restore shows them fitted.
    f.window->editor().import_sgf_full("(;SZ[19]AB[aa][da]AW[ac])");
    f.window->force_full_board_view(std::pair{19, 19});
    f.window->restore_original_board_view();
    EXPECT_EQ(f.render().value("board_type"), "Corner");
    EXPECT_EQ(f.render().value("board_part"), "Top Left");
    EXPECT_EQ(f.render().value("corner_size").toList(), (QVariantList{6, 5}));
    EXPECT_EQ(f.window->editor().settings.value("board_part"), "Bottom Left") << "the user's settings stay";
}

TEST(ProblemEditorViews, TheBoardPaneKeepsItsWidthWhileTheWholeBoardIsForced) {
    ViewFixture f;
    f.window->force_full_board_view(std::pair{19, 19});
    window_peer(f.window).saved_left_pane_width() = 600;
    window_peer(f.window).hold_full_board_width();
    EXPECT_TRUE(window_peer(f.window).sash_monitor_active());
    f.window->_paned->set_sash_position(0, 300);
    f.clock.advance(100);
    EXPECT_GE(f.window->_paned->sash_position(0), 595);
    // Leaving the forced board ends the monitor.
    f.window->editor().full_board_forced = false;
    f.clock.advance(100);
    EXPECT_FALSE(window_peer(f.window).sash_monitor_active());
}

TEST(ProblemEditorViews, ThePrefillNamesTheSourceAndFillsOnlyAnEmptyRootComment) {
    ViewFixture f;
    f.window->apply_prefill_meta(); // none: nothing happens
    EXPECT_TRUE(f.window->source_var.isEmpty());
    f.window->prefill_meta = QVariantMap{{"source_name", "Gokyo Shumyo"}, {"question", "Black to live"}};
    f.window->apply_prefill_meta();
    EXPECT_EQ(f.window->source_var, "Source: Gokyo Shumyo");
    EXPECT_EQ(f.window->editor().root_node->comment, "Black to live");
    f.window->prefill_meta = QVariantMap{{"question", "White to kill"}};
    f.window->apply_prefill_meta();
    EXPECT_EQ(f.window->editor().root_node->comment, "Black to live");

    // The duplicate check does nothing while its status-bar check is off.
    f.window->auto_check_duplicates();
    EXPECT_TRUE(f.window->dup_status_text.isEmpty());
    // Turning the status-bar check on stores it and checks the root against the corner problem
    // database the corner saves write, in the per-user folder; off clears the label.
    const DataHome home(f.dir.filePath("home"));
    f.window->auto_dup_var->setChecked(true);
    EXPECT_TRUE(f.window->editor().settings.value("auto_check_duplicates").toBool());
    EXPECT_EQ(f.window->dup_status_label->text(), "Unique");
    const QString db_path = f.dir.filePath("home/eklo/problems_db/corner_probs.sqlite");
    EXPECT_TRUE(QFileInfo::exists(db_path));
    {
        eklo::problems::corner::CornerProblemDB db(db_path);
        db.insert_problem({{3, 3}, {4, 3}}, {{3, 4}});
    }
    f.window->editor().import_sgf_full("(;SZ[19]AB[cc][dc]AW[cd])");
    f.window->auto_check_duplicates();
    EXPECT_EQ(f.window->dup_status_label->text(), "Duplicate");
    f.window->auto_dup_var->setChecked(false);
    EXPECT_TRUE(f.window->dup_status_label->text().isEmpty());
    // A database that cannot be opened.
    f.window->auto_dup_var->setChecked(true);
    QFile::remove(db_path);
    QDir().mkpath(db_path); // a folder where the file should be
    f.window->auto_check_duplicates();
    EXPECT_EQ(f.window->dup_status_label->text(), "DB error");
}
