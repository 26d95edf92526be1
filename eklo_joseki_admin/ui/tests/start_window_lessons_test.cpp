// From the start window: a teacher makes a lesson beside the joseki board, and a student plays it
// in the lessons mode.
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_joseki_admin/ui/lessons_editor.h"
#include "eklo_study/localization/localization.h"
#include "eklo_study/modes/lesson_form.h"
#include "eklo_study/modes/lessons_mode.h"
#include "eklo_study/modes/tests/lessons_mode_test_peer.h"
#include "eklo_study/ui/main_window.h"
#include "eklo_study/utils/study_home.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace eklo::study;
using eklo::toolkit::VirtualScheduler;
using eklo::toolkit::testing::ScriptedDialogs;

// Both halves share one window and one lessons file: the student's list has exactly one entry
// because the directory starts empty and the teacher's half saved one lesson. A failure in the
// first half therefore stops the second.
TEST(StartWindowLessons, TeacherMakesALessonAndAStudentPlaysIt) {
    QTemporaryDir dir;
    VirtualScheduler clock;
    ScriptedDialogs boxes;
    boxes.allow_messages();
    qputenv(STUDY_HOME_ENV, dir.filePath(".eklo").toUtf8());
    // The assignment follows the call, so it replaces whatever language the call settled on; the
    // menu and its entry are looked up by their English texts below.
    Localization::get_language();
    Localization::current_language = "en";
    {
        // The tree holds a corner move and one reply, the same two points the teacher plays later.
        // The scope ends the tree object before the window opens its file.
        EkloJosekiTree tree(dir.filePath("tree.db"));
        const qint64 corner = tree.add_move(std::nullopt, "B", 4, 4);
        tree.add_child(corner, 3, 6);
    }
    // Installed before the menu entry is triggered, which is expected to open the admin module's
    // LessonsEditor.
    eklo::joseki_admin::install_lessons_editor_opener();
    StudyMainWindowOptions options;
    options.auth.auth_mode = "OFFLINE";
    options.joseki.joseki_db_path = dir.filePath("tree.db");
    options.joseki.lessons_db_path = dir.filePath("lessons.db");
    options.joseki.settings_path = dir.filePath("joseki_settings.json");
    options.games.games_file = dir.filePath(".eklo/games.db");
    // Declared before the window, so it is destroyed after it: the window then leaves its parent's
    // list of children and is not deleted twice.
    QWidget root;
    auto window = std::make_unique<StudyMainWindow>(&root, options);
    window->show();

    // The teacher: the joseki card, the Lessons menu's editor, a new lesson played on the board.
    window->button("start_joseki_study")->click();
    auto *joseki = dynamic_cast<JosekiMode *>(window->mode_instance.data());
    ASSERT_NE(joseki, nullptr);
    QAction *editor_entry = nullptr;
    // Actions without a submenu return null from menu(), so that is tested before the entries are
    // walked.
    for (QAction *menu : window->menuBar()->actions())
        if (menu->menu() && menu->text() == "Lessons")
            for (QAction *entry : menu->menu()->actions())
                if (entry->text() == "✏️ Lessons Editor (Teacher)") editor_entry = entry;
    ASSERT_NE(editor_entry, nullptr);
    editor_entry->trigger();
    ASSERT_TRUE(joseki->lessons_editor_window);
    auto *editor = dynamic_cast<eklo::joseki_admin::LessonsEditor *>(joseki->lessons_editor_window->centralWidget());
    ASSERT_NE(editor, nullptr);
    editor->new_lesson();
    ASSERT_TRUE(joseki->lesson_form);
    // The order of the points is the order of the moves: 4-4 first, then the reply at 3-6, which
    // the student later sees as a white stone.
    for (const QPoint p : {QPoint(4, 4), QPoint(3, 6)}) {
        const auto centre = *joseki->board_renderer->get_canvas_coordinates(p.x(), p.y());
        QTest::mouseClick(joseki->board_canvas->viewport(), Qt::LeftButton, {},
                          joseki->board_canvas->view_point(centre));
    }
    joseki->lesson_form->add_current();
    joseki->lesson_form->title_entry->setText("Star point approach");
    joseki->lesson_form->save();
    EXPECT_EQ(editor->lessons_tree->children().size(), 1);
    joseki->lessons_editor_window->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The student: back to the selector, the lessons card, the lesson through its first stages.
    window->findChild<QPushButton *>("back_to_selector")->click();
    // The joseki mode's posted deletions are done before the next mode opens; the joseki and
    // editor pointers are not used after this.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window->button("start_lessons")->click();
    auto *lessons = dynamic_cast<LessonsMode *>(window->mode_instance.data());
    ASSERT_NE(lessons, nullptr);
    ASSERT_EQ(lessons->lessons_listbox->count(), 1);
    // The difficulty was not touched in the form, so the form's initial choice appears here.
    EXPECT_EQ(lessons->lessons_listbox->item(0)->text(), "Star point approach (25-21 kyu)");
    LessonsModeTestPeer(*lessons).on_lesson_double_click(0);
    // The clock is virtual, so work due within this span runs here without real waiting.
    clock.advance(1000);
    EXPECT_EQ(lessons->board.get_stone(3, 6), "White Stone");
    LessonsModeTestPeer(*lessons).next_stage();
    LessonsModeTestPeer(*lessons).next_stage();
    ASSERT_EQ(lessons->current_stage, STAGE_PLAY_BLACK);
    const auto [colour, x, y] = lessons->expected_moves().front();
    // Turns board coordinates into canvas ones, with the first line at 30 and 26 between lines:
    // 4-4 becomes 108, 108.
    LessonsModeTestPeer(*lessons).on_canvas_click(30 + (x - 1) * 26.0, 30 + (y - 1) * 26.0);
    EXPECT_EQ(lessons->L1_counter, 1) << "the reply came by itself and the repetition is done";
    window.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qunsetenv(STUDY_HOME_ENV);
}
