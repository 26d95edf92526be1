/*
 * Runs the lessons editor as a teacher would: through its window, its filter, its list and the
 * lesson form, with clicks on the real board widget. The fixture writes a tree and a lessons
 * database into a temporary directory, then builds the host over those files and opens the editor
 * from its button. Dialogs are answered from a script, so answers have to be queued before the
 * call that asks. The tests compare the listed titles with the database and with the window and
 * form that the mode holds.
 */
#include "eklo_joseki_admin/ui/lessons_editor.h"

#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_joseki_admin/ui/joseki_admin_editor.h"
#include "eklo_study/modes/lesson_form.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <QScreen>
#include <algorithm>
#include <gtest/gtest.h>

using namespace eklo::study;
using namespace eklo::joseki_admin;
using eklo::toolkit::VirtualScheduler;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// The teacher's host with its lessons editor window open over a lessons file of three lessons,
// one of them inactive.
struct EditorFixture : public ::testing::Test {
    // Members are destroyed in reverse order, so the directory outlives the host whose database
    // files lie in it.
    QTemporaryDir dir;
    VirtualScheduler clock;
    ScriptedDialogs boxes;
    std::unique_ptr<JosekiAdminEditor> host;
    // Borrowed pointers into the host's widgets: they are set by SetUp and must not be used once
    // the host is gone, nor the editor after its window is deleted.
    JosekiMode *mode = nullptr;
    LessonsEditor *editor = nullptr;
    qint64 kyu = 0, dan = 0, hidden = 0;

    // A failed ASSERT here skips the test body, but TearDown still runs, so it has to cope with a
    // host that was never built.
    void SetUp() override {
        boxes.allow_messages();
        qputenv("EKLO_STUDY_HOME", dir.filePath("home").toUtf8());
        {
            // The scope ends both database objects before the host opens the same files.
            EkloJosekiTree tree(dir.filePath("tree.db"));
            tree.add_move(std::nullopt, "B", 3, 4);
            LessonsDatabase lessons(dir.filePath("lessons.db"));
            // The lessons differ only in title and difficulty; each has one variation of the
            // single move that the tree holds too. The new id is returned for later lookups.
            const auto add = [&](const QString &title, const QString &difficulty) {
                LessonData d;
                d.title = title;
                d.difficulty = difficulty;
                d.category = "3-4 Point";
                d.creator = "Admin";
                LessonVariation v;
                v.moves = {{"B", 3, 4}};
                d.variations = {v};
                return lessons.create_lesson(d);
            };
            kyu = add("Kyu lesson", "5-1 kyu");
            dan = add("Dan lesson", "1-3 dan");
            hidden = add("Hidden lesson", "1-3 dan");
            // The flag is set by direct SQL after creation, and the commit makes it visible to the
            // connection that the host opens later.
            lessons.conn->execute("UPDATE lessons SET is_active = 0 WHERE id = ?", {hidden});
            lessons.conn->commit();
        }
        JosekiModeOptions options;
        options.joseki_db_path = dir.filePath("tree.db");
        options.lessons_db_path = dir.filePath("lessons.db");
        options.settings_path = dir.filePath("settings.json");
        host = std::make_unique<JosekiAdminEditor>(nullptr, options);
        mode = host->mode;
        host->show();
        host->lessons_button->click();
        ASSERT_TRUE(mode->lessons_editor_window);
        editor = dynamic_cast<LessonsEditor *>(mode->lessons_editor_window->centralWidget());
        ASSERT_NE(editor, nullptr);
    }
    void TearDown() override {
        // The host goes first and the deletions it posted are then carried out, all while the home
        // variable still points into the temporary directory.
        host.reset();
        settle();
        qunsetenv("EKLO_STUDY_HOME");
    }
    // No event loop runs between the steps of a test, so deleteLater() takes effect only when
    // these events are sent by hand.
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Sorted, so the expectations do not depend on the order of the rows.
    QStringList titles() const {
        QStringList out;
        for (const QString &iid : editor->lessons_tree->children())
            out.append(editor->lessons_tree->value(iid, "title"));
        out.sort();
        return out;
    }
    // A title that is not listed leaves the selection as it was, so a test has to name a visible
    // lesson.
    void select(const QString &title) {
        for (const QString &iid : editor->lessons_tree->children())
            if (editor->lessons_tree->value(iid, "title") == title) editor->lessons_tree->selection_set({iid});
    }
    // Goes from board coordinates to canvas to viewport, as a real mouse event would need. The
    // result is dereferenced at once, so x and y must be a point the renderer can place.
    void click(int x, int y) {
        const auto centre = mode->board_renderer->get_canvas_coordinates(x, y);
        QTest::mouseClick(mode->board_canvas->viewport(), Qt::LeftButton, {}, mode->board_canvas->view_point(*centre));
    }
};

} // namespace

TEST_F(EditorFixture, WindowBesideTheBoardAndTheDifficultyFilter) {
    EXPECT_EQ(mode->lessons_editor_window->windowTitle(), "Lessons Editor (Teacher)");
    // Beside the board window, as far as the screen lets it: the frame stays on the screen.
    const QRect screen = mode->lessons_editor_window->screen()->availableGeometry();
    // QRect::right() is the last column inside, hence the + 1. With a screen of 1920 columns from
    // 0, a host at 100 that is 1000 wide and a frame of 900, the choice is between 1110 and 1020,
    // and the window sits at 1020.
    EXPECT_EQ(mode->lessons_editor_window->x(),
              std::min(host->x() + host->width() + 10,
                       screen.right() + 1 - mode->lessons_editor_window->frameGeometry().width()));
    EXPECT_TRUE(screen.contains(mode->lessons_editor_window->frameGeometry()));
    EXPECT_EQ(mode->lessons_editor_window->y(), host->y());
    EXPECT_EQ(editor->difficulty_filter->currentText(), "All");
    EXPECT_EQ(editor->difficulty_filter->count(), 8);
    EXPECT_EQ(titles(), (QStringList{"Dan lesson", "Kyu lesson"})) << "an inactive lesson is never listed";
    // The inactive lesson has this difficulty too, so the single title also shows that filtering
    // does not bring it back.
    editor->difficulty_filter->setCurrentText("1-3 dan");
    EXPECT_EQ(titles(), QStringList{"Dan lesson"});
    editor->difficulty_filter->setCurrentText("4-7 dan");
    EXPECT_TRUE(titles().isEmpty());
}

TEST_F(EditorFixture, EditAndDeleteAskForASelectionAndAConfirmation) {
    editor->edit_lesson();
    EXPECT_EQ(boxes.calls().back().message, "Please select a lesson to edit");
    editor->delete_lesson();
    EXPECT_EQ(boxes.calls().back().message, "Please select a lesson to delete");
    EXPECT_FALSE(mode->lesson_form);

    select("Kyu lesson");
    // Queued before delete_lesson(), which asks and acts on the answer within the same call.
    // Declining must leave both the row and the stored lesson.
    boxes.expect(DialogCall::YesNo, "Confirm Delete").answer_with(false);
    editor->delete_lesson();
    EXPECT_EQ(boxes.calls().back().message, "Delete lesson:\n\nKyu lesson\n\nThis cannot be undone!");
    EXPECT_EQ(titles().size(), 2);
    EXPECT_TRUE(editor->lessons_db->get_lesson(kyu));

    select("Kyu lesson");
    boxes.expect(DialogCall::YesNo, "Confirm Delete").answer_with(true);
    editor->delete_lesson();
    EXPECT_EQ(boxes.calls().back().message, "Lesson deleted");
    EXPECT_EQ(titles(), QStringList{"Dan lesson"});
    EXPECT_FALSE(editor->lessons_db->get_lesson(kyu));

    // A failed removal says so and leaves the list.
    editor->lessons_db->conn->execute(
        "CREATE TRIGGER refuse BEFORE DELETE ON lessons BEGIN SELECT RAISE(ABORT, 'kept'); END");
    select("Dan lesson");
    boxes.expect(DialogCall::YesNo, "Confirm Delete").answer_with(true);
    editor->delete_lesson();
    // The trigger aborts the delete with the text 'kept', and that text has to reach the message
    // after the prefix.
    EXPECT_EQ(boxes.calls().back().message, "Failed to delete: kept");
    EXPECT_EQ(titles(), QStringList{"Dan lesson"});
}

TEST_F(EditorFixture, NewLessonFromTheFormShowsWithoutRefresh) {
    editor->new_lesson();
    ASSERT_TRUE(mode->lesson_form);
    LessonForm *form = mode->lesson_form;
    EXPECT_EQ(form->creator, "Admin");
    EXPECT_EQ(form->difficulty_combo->currentText(), "25-21 kyu");
    EXPECT_EQ(form->category_combo->currentText(), "4-4 Point");
    // The form is already open, so these clicks are the moves of the new lesson; add_current()
    // then takes them as a variation, before save().
    click(3, 4);
    click(17, 4);
    form->add_current();
    form->title_entry->setText("Approach");
    // Pictures are written only when the variable names a folder; unset and empty both read as
    // empty. They show the form filled in, before it is saved.
    const QByteArray folder = qgetenv("EKLO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        form->grab().save(QDir(QString::fromUtf8(folder)).filePath("lesson_form.png"));
        host->grab().save(QDir(QString::fromUtf8(folder)).filePath("lesson_form_board.png"));
    }
    form->save();
    EXPECT_EQ(titles(), (QStringList{"Approach", "Dan lesson", "Kyu lesson"}));

    select("Dan lesson");
    editor->edit_lesson();
    ASSERT_TRUE(mode->lesson_form);
    EXPECT_EQ(mode->lesson_form->windowTitle(), "Edit Lesson");
}

TEST_F(EditorFixture, ClosingTheEditorWindowEndsTeacherInput) {
    select("Dan lesson");
    editor->edit_lesson();
    ASSERT_TRUE(mode->teacher_input_mode);
    mode->lessons_editor_window->close();
    // Deletions posted by the close have to be carried out before the pointers below are read.
    settle();
    EXPECT_FALSE(mode->lessons_editor_window);
    EXPECT_FALSE(mode->lesson_form);
    EXPECT_FALSE(mode->teacher_input_mode);
    click(10, 10); // a view click: nothing the tree does not hold is played
    EXPECT_TRUE(mode->current_moves.isEmpty());
}
