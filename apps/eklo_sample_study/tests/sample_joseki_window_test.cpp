/*
 * Drives the joseki mode through its real window: sample databases are written into a temporary
 * study home, the window opens on them, and one line is played with mouse clicks. Checks alternate
 * between the mode's move lists and the letters painted on the canvas. The environment variable
 * and both files come before the window, so that the mode finds them when it is built.
 */
#include "apps/eklo_sample_study/sample_joseki.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_study/modes/joseki_symmetry.h"
#include "eklo_study/modes/joseki_test_window.h"
#include "eklo_study/modes/tests/joseki_mode_test_peer.h"
#include "eklo_study/utils/study_home.h"

#include <QDir>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace eklo::study;

namespace {

// The letters drawn at a board point.
QStringList labels_at(JosekiMode &mode, int x, int y) {
    QStringList letters;
    // The point must have canvas coordinates, since the optional is dereferenced directly.
    const auto centre = *mode.board_renderer->get_canvas_coordinates(x, y);
    for (int id : mode.board_canvas->find_withtag("move_label")) {
        const auto box = mode.board_canvas->bbox(QString::number(id));
        auto *text = dynamic_cast<QGraphicsSimpleTextItem *>(mode.board_canvas->item(id));
        // A label belongs to the point when its bounding box covers the point's centre; tagged
        // items that are not text are passed over.
        if (box && box->contains(centre) && text) letters.append(text->text());
    }
    // A letter drawn by several overlapping items counts once.
    letters.removeDuplicates();
    return letters;
}

void click(JosekiMode &mode, QPoint point) {
    const auto centre = mode.board_renderer->get_canvas_coordinates(point.x(), point.y());
    // A failed ASSERT leaves only this helper; the calling test records the failure and goes on.
    ASSERT_TRUE(centre);
    QTest::mouseClick(mode.board_canvas->viewport(), Qt::LeftButton, {}, mode.board_canvas->view_point(*centre));
}

// EKLO_STUDY_SCREENSHOTS names a folder for pictures of the run, to look at by eye.
void screenshot(QWidget &widget, const QString &name) {
    const QString folder = qEnvironmentVariable("EKLO_STUDY_SCREENSHOTS");
    if (!folder.isEmpty()) widget.grab().save(QDir(folder).filePath(name + ".png"));
}

} // namespace

// The files as the start script puts them into the study folder, opened by the joseki mode the
// program starts with "--joseki".
TEST(SampleJosekiWindow, TheModeOffersTheSampleTreesFirstMovesAndWalksItsTenukiLine) {
    QTemporaryDir dir;
    const QString home = dir.filePath(".eklo");
    qputenv(STUDY_HOME_ENV, home.toUtf8());
    eklo::sample::write_sample_joseki(EKLO_SAMPLE_STUDY_SOURCES, QDir(home).filePath("eklo_joseki_v2.db"),
                                      QDir(home).filePath("joseki_lessons.db"));
    // Declared before the window, so it is destroyed after it.
    eklo::toolkit::VirtualScheduler clock;
    JosekiTestWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    JosekiMode &mode = *window.mode;
    ASSERT_TRUE(mode.db);
    ASSERT_TRUE(mode.lessons_db);
    EXPECT_EQ(mode.lessons_db->get_all_lessons().size(), 2);

    struct Choice {
        QPoint point;
        QString letter;
    };
    const Choice first_moves[] = {{{4, 4}, "A"}, {{3, 4}, "B"}, {{5, 3}, "C"}, {{3, 3}, "D"}};
    // The order matters too: letters A to D follow this list.
    EXPECT_EQ(mode.available_next_moves, (MoveList{{"B", 4, 4}, {"B", 3, 4}, {"B", 5, 3}, {"B", 3, 3}}));
    for (const auto &choice : first_moves)
        EXPECT_EQ(labels_at(mode, choice.point.x(), choice.point.y()), QStringList{choice.letter});
    screenshot(window, "joseki_first_moves");

    // The 4-4 point in the top-right corner: the tree turns with it.
    click(mode, {16, 4});
    // The board holds the clicked point, while current_moves below lists the same stone as (4, 4):
    // moves are kept in the tree's orientation, and clicks go through apply_symmetry().
    EXPECT_EQ(mode.board.get_stone(16, 4), "Black Stone");
    const int turn = mode.current_symmetry;
    EXPECT_EQ(labels_at(mode, apply_symmetry(3, 6, turn).x(), apply_symmetry(3, 6, turn).y()), QStringList{"A"});
    EXPECT_EQ(labels_at(mode, apply_symmetry(3, 3, turn).x(), apply_symmetry(3, 3, turn).y()), QStringList{"B"});
    click(mode, apply_symmetry(3, 6, turn));
    // Tenuki has no point on the board: it is offered as (0, 0) and recorded as (-1, -1) once
    // played, which is why the peer plays it instead of a click.
    EXPECT_EQ(mode.available_next_moves, (MoveList{{"B", 6, 3}, {"B", 0, 0}}));
    JosekiModeTestPeer(mode).tenuki();
    EXPECT_EQ(mode.current_moves.back(), (JosekiEntry{"B", -1, -1}));
    EXPECT_EQ(mode.available_next_moves, (MoveList{{"W", 6, 3}}));
    click(mode, apply_symmetry(6, 3, turn));
    click(mode, apply_symmetry(3, 3, turn));
    EXPECT_EQ(mode.current_moves, (MoveList{{"B", 4, 4}, {"W", 3, 6}, {"B", -1, -1}, {"W", 6, 3}, {"B", 3, 3}}));
    EXPECT_EQ(mode.stats_label->text(), "🏁 End of variant");
    screenshot(window, "joseki_tenuki_line");
    clock.advance(5000);
    qunsetenv(STUDY_HOME_ENV);
}
