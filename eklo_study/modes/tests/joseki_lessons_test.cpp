/*
 * Drives the joseki lessons through a shown window: listing, starting and inspecting lessons, the
 * lesson form, and the direct save. The fixture builds a three-move tree file and an empty lessons
 * store in a temporary directory, then opens the window on both. Tests act through buttons, board
 * clicks and JosekiModeTestPeer, and check the last recorded dialog, the mode's state and the
 * stored rows. Closed windows go away through deferred deletion, so settle() has to run before a
 * test checks that one is gone.
 */
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_study/modes/joseki_test_window.h"
#include "eklo_study/modes/lesson_form.h"
#include "eklo_study/modes/tests/joseki_mode_test_peer.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace eklo::study;
using eklo::toolkit::VirtualScheduler;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// Order matters: a new form starts on the first level.
const QStringList LEVELS = {"25-21 kyu", "20-16 kyu", "1-3 dan"};
// A new form starts on "4-4 Point", the second entry here, so this list shows that the default
// category is not simply the first.
const QStringList CATEGORIES = {"Opening", "4-4 Point", "3-4 Point"};

// The tree: B(3,4) - W(5,3) (rated "black_better") - B(5,4).
struct LessonsFixture : public ::testing::Test {
    // Declared first and so destroyed last: the database files stay in place until the other
    // members are gone.
    QTemporaryDir dir;
    VirtualScheduler clock;
    // Tests read the newest dialog with calls().back(), so each check has to come before the next
    // action that opens one.
    ScriptedDialogs boxes;
    std::unique_ptr<JosekiTestWindow> window;
    // Taken from the window and not deleted here; it must not be used after TearDown resets the
    // window.
    JosekiMode *mode = nullptr;
    // Id of the position after W(5,3), the one node with a rating, used to check where the walker
    // stands.
    qint64 low = 0;

    void SetUp() override {
        boxes.allow_messages();
        // Set before the window is built, so that code reading the variable during construction
        // already sees the temporary directory.
        qputenv("EKLO_STUDY_HOME", dir.filePath("home").toUtf8());
        {
            // The inner scope closes this tree object before the window opens the same file.
            EkloJosekiTree tree(dir.filePath("tree.db"));
            const qint64 corner = tree.add_move(std::nullopt, "B", 3, 4);
            low = tree.add_child(corner, 5, 3, "norm", "black_better");
            tree.add_child(low, 5, 4);
        }
        JosekiModeOptions options;
        options.joseki_db_path = dir.filePath("tree.db");
        options.lessons_db_path = dir.filePath("lessons.db");
        options.settings_path = dir.filePath("settings.json");
        window = std::make_unique<JosekiTestWindow>(options);
        mode = window->mode;
        window->show();
    }
    void TearDown() override {
        // The window goes first, so its destructor still runs with the temporary home set.
        window.reset();
        qunsetenv("EKLO_STUDY_HOME");
    }
    // No event loop runs between the steps of a test, so objects passed to deleteLater() would
    // linger; this delivers their pending deletions at once.
    void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Turns a board point into canvas and then viewport coordinates, so the press takes the same
    // path as a user's. A failed ASSERT leaves just this helper; the test itself goes on.
    void click(int x, int y) {
        const auto centre = mode->board_renderer->get_canvas_coordinates(x, y);
        ASSERT_TRUE(centre);
        QTest::mouseClick(mode->board_canvas->viewport(), Qt::LeftButton, {}, mode->board_canvas->view_point(*centre));
    }
    // Writes straight to the store, past the form and save_lesson_to_db, so the title is kept as
    // given, with no "Lesson 1: " in front. Each inner list becomes one variation with its
    // evaluation left at the default.
    qint64 add_lesson(const QString &title, QList<QList<VariationMove>> variations, const QString &description = {}) {
        LessonData d;
        d.title = title;
        d.description = description;
        d.difficulty = "1-3 dan";
        d.category = "3-4 Point";
        d.creator = "Admin";
        d.tags = "approach, low";
        for (auto &moves : variations) {
            LessonVariation v;
            v.moves = moves;
            d.variations.append(v);
        }
        return mode->lessons_db->create_lesson(d);
    }
    // Null means either no list window or no such button, so a test expecting a missing button
    // first asserts that the window exists.
    QPushButton *list_button(const char *name) const {
        return mode->lessons_list_window ? mode->lessons_list_window->findChild<QPushButton *>(name) : nullptr;
    }
    // The index also serves as the table row, which relies on the table showing lessons in the
    // order of lessons_list_data. A missing title gives -1, which select_list_row cannot take.
    int row_titled(const QString &title) const {
        for (int i = 0; i < mode->lessons_list_data.size(); ++i)
            if (mode->lessons_list_data[i].title == title) return i;
        return -1;
    }
    void select_list_row(int row) {
        auto *table = mode->lessons_list_window->findChild<eklo::toolkit::TreeTable *>("lessons_table");
        table->selection_set({table->children().at(row)});
    }
    // Returns null when the mode refuses to open the form, as it does for an unknown lesson id.
    LessonForm *open_form(std::optional<qint64> id = std::nullopt, std::function<void()> refresh = {}) {
        JosekiModeTestPeer(*mode).show_lesson_form(window.get(), id, "Admin", LEVELS, CATEGORIES, std::move(refresh));
        return mode->lesson_form;
    }
    QStringList lines(LessonForm *form) const {
        QStringList out;
        for (int i = 0; i < form->variations_list->count(); ++i) out.append(form->variations_list->item(i)->text());
        return out;
    }
};

} // namespace

// The start button is not created at all for an empty store, while close still is.
TEST_F(LessonsFixture, ListWindowWithoutLessonsShowsOnlyTheMessage) {
    JosekiModeTestPeer(*mode).show_lessons_list();
    ASSERT_TRUE(mode->lessons_list_window);
    EXPECT_EQ(mode->lessons_list_window->windowTitle(), "Joseki Lessons");
    EXPECT_EQ(mode->lessons_list_window->findChild<QLabel *>("no_lessons")->text(),
              "No lessons available yet\n\nTeacher can create lessons using Create New Lesson button");
    EXPECT_EQ(list_button("start"), nullptr);
    list_button("close")->click();
    settle();
    EXPECT_FALSE(mode->lessons_list_window);
}

TEST_F(LessonsFixture, StartReadsTheWholeLessonAndMeetsTheTree) {
    // With two lessons stored, the row has to be looked up by title; the second serves the case
    // outside the tree below.
    add_lesson("Low approach", {{{"B", 3, 4}, {"W", 5, 3}}}, "Calm and solid.");
    const qint64 away = add_lesson("Elsewhere", {{{"B", 16, 16}}});
    JosekiModeTestPeer(*mode).show_lessons_list();
    // Nothing is selected yet: start only shows a message, and the list stays open for the
    // selection that follows.
    list_button("start")->click();
    EXPECT_EQ(boxes.calls().back().message, "Please select a lesson to start!");
    select_list_row(row_titled("Low approach"));
    list_button("start")->click();
    settle();
    EXPECT_FALSE(mode->lessons_list_window);
    EXPECT_EQ(boxes.calls().back().title, "Lesson Started");
    EXPECT_EQ(boxes.calls().back().message,
              "📚 Low approach\n📊 Difficulty: 1-3 dan\n📂 Category: 3-4 Point\n✍️ "
              "Creator: Admin\n\nCalm and solid.\n\n▶ Click to play through 1 "
              "variation(s)");
    EXPECT_EQ(mode->current_moves, (MoveList{{"B", 3, 4}, {"W", 5, 3}}));
    EXPECT_EQ(mode->board.get_stone(5, 3), "White Stone");
    // The walker stands at the variation's position, and its continuation is offered.
    EXPECT_EQ(mode->db->get_current_position(), low);
    EXPECT_EQ(mode->available_next_moves, (MoveList{{"B", 5, 4}}));
    // One step back leaves B(3,4), whose single child in the tree is W(5,3), hence one move played
    // and one offered.
    JosekiModeTestPeer(*mode).prev_move();
    EXPECT_EQ(mode->current_moves.size(), 1);
    EXPECT_EQ(mode->available_next_moves.size(), 1);

    // A variation the tree does not hold leaves the walker at the root.
    JosekiModeTestPeer(*mode).start_lesson_by_data(*mode->lessons_db->get_lesson(away));
    EXPECT_EQ(mode->board.get_stone(16, 16), "Black Stone");
    EXPECT_FALSE(mode->db->get_current_position());
    EXPECT_EQ(mode->current_lesson->title, "Elsewhere");
}

TEST_F(LessonsFixture, DetailsListTheVariationsAndCutTheDates) {
    const qint64 id = add_lesson("Low approach", {{{"B", 3, 4}, {"W", 17, 4}}, {{"B", 4, 4}}});
    // Notes and a fixed creation time are set by SQL, so the expected text does not depend on the
    // clock; the dialog shows only the day part.
    mode->lessons_db->conn->execute("UPDATE lessons SET notes = 'Mind the ladder', created_date = "
                                    "'2026-03-04T05:06:07.123456' WHERE id = ?",
                                    {id});
    JosekiModeTestPeer(*mode).show_lessons_list();
    list_button("details")->click();
    EXPECT_EQ(boxes.calls().back().message, "Please select a lesson!");
    select_list_row(0);
    list_button("details")->click();
    EXPECT_EQ(boxes.calls().back().title, "Lesson Details");
    const QString text = boxes.calls().back().message;
    EXPECT_TRUE(
        text.startsWith("📚 Low approach\n\n📊 Difficulty: 1-3 dan\n📂 Category: 3-4 Point\n✍️ Creator: "
                        "Admin\n📅 Created: 2026-03-04\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("\n\n🏷️ Tags: approach, low\n\n📝 Notes:\nMind the ladder\n\n📊 Variations: "
                              "2\n\nVariations:\n  1. B(C,4) → W(Q,4)\n  2. B(D,4)"))
        << text.toStdString();
    EXPECT_TRUE(mode->lessons_list_window) << "the list stays open";
}

TEST_F(LessonsFixture, FormCreatesALessonFromTheBoard) {
    int refreshed = 0;
    LessonForm *form = open_form(std::nullopt, [&] { ++refreshed; });
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), "Create New Lesson");
    EXPECT_EQ(form->difficulty_combo->currentText(), "25-21 kyu");
    EXPECT_EQ(form->category_combo->currentText(), "4-4 Point");
    EXPECT_TRUE(mode->teacher_input_mode);
    // With no moves on the board there is nothing to take, so the form answers with a message and
    // adds no line.
    form->add_current();
    EXPECT_EQ(boxes.calls().back().title, "No Variation");
    click(3, 4);
    click(17, 4); // not in the tree: played for the form only
    form->add_current();
    EXPECT_EQ(lines(form), QStringList{"1. [even] B(C,4) → W(Q,4)"});
    // Back to the empty board, so the next clicks form a separate variation; the lines already in
    // the form stay.
    JosekiModeTestPeer(*mode).go_to_start();
    click(3, 4);
    click(5, 3);
    form->add_current(); // the tree holds this position: its evaluation
    JosekiModeTestPeer(*mode).go_to_start();
    click(4, 4);
    form->add_current();
    EXPECT_EQ(lines(form)[1], "2. [black_better] B(C,4) → W(E,3)");
    // Row 1 is the second line. Removing it renumbers the rest, so B(D,4) moves from 3 to 2.
    form->variations_list->setCurrentRow(1);
    form->remove_selected();
    EXPECT_EQ(lines(form), (QStringList{"1. [even] B(C,4) → W(Q,4)", "2. [even] B(D,4)"}));

    form->save();
    EXPECT_EQ(boxes.calls().back().message, "Please enter a title");
    // The outer spaces must be trimmed before storing, as the checks on the stored title and tags
    // show.
    form->title_entry->setText("  Low approach  ");
    form->tags_entry->setText(" corner ");
    form->save();
    ASSERT_EQ(boxes.calls().back().title, "Success");
    EXPECT_TRUE(boxes.calls().back().message.startsWith("Lesson created successfully! (ID: "));
    EXPECT_FALSE(mode->teacher_input_mode);
    // Exactly one call: the earlier save refused for its empty title must not refresh the caller.
    EXPECT_EQ(refreshed, 1);
    settle();
    EXPECT_FALSE(mode->lesson_form);
    const auto stored = mode->lessons_db->get_all_lessons();
    ASSERT_EQ(stored.size(), 1);
    const auto lesson = *mode->lessons_db->get_lesson(stored[0].id);
    EXPECT_EQ(lesson.title, "Low approach");
    EXPECT_EQ(lesson.tags, "corner");
    EXPECT_EQ(lesson.creator, "Admin");
    ASSERT_EQ(lesson.variations.size(), 2);
    EXPECT_EQ(lesson.variations[0].moves, (QList<VariationMove>{{"B", 3, 4}, {"W", 17, 4}}));
    // Later clicks are view clicks again: a point the tree does not hold plays nothing.
    JosekiModeTestPeer(*mode).go_to_start();
    // The same kind of click placed W(17,4) while the form was open; now that teacher input has
    // ended it leaves the move list empty.
    click(10, 10);
    EXPECT_TRUE(mode->current_moves.isEmpty());
}

TEST_F(LessonsFixture, FormRefusesAndKeepsEverythingOnErrors) {
    LessonForm *form = open_form();
    form->title_entry->setText("Kept");
    form->save();
    EXPECT_EQ(boxes.calls().back().message, "Please add at least one variation");
    click(3, 4);
    form->add_current();
    // The trigger makes SQLite abort any insert into lessons with this text, which gives a store
    // failure at a chosen moment and a known message to look for.
    mode->lessons_db->conn->execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON lessons BEGIN SELECT RAISE(ABORT, 'lessons file is read-only'); END");
    form->save();
    EXPECT_EQ(boxes.calls().back().kind, DialogCall::Error);
    EXPECT_EQ(boxes.calls().back().message, "Failed to save lesson:\nlessons file is read-only");
    settle();
    ASSERT_TRUE(mode->lesson_form);
    // A failed save must not close or clear the form, so the user can try again without retyping.
    EXPECT_EQ(form->title_entry->text(), "Kept");
    EXPECT_EQ(form->variations.size(), 1);
    EXPECT_TRUE(mode->teacher_input_mode);
    // Cancel ends teacher input with the form.
    form->cancel();
    settle();
    EXPECT_FALSE(mode->lesson_form);
    EXPECT_FALSE(mode->teacher_input_mode);
}

TEST_F(LessonsFixture, FormEditsAStoredLessonAndRefusesAMissingOne) {
    const qint64 id = add_lesson("Low approach", {{{"B", 3, 4}, {"W", 17, 4}}}, "Calm.");
    // The store holds a single lesson, so id 99 is free. The refusal must also leave teacher input
    // off, or later clicks would be taken as input for a form that does not exist.
    open_form(99);
    EXPECT_EQ(boxes.calls().back().message, "Lesson ID 99 not found");
    EXPECT_FALSE(mode->lesson_form);
    EXPECT_FALSE(mode->teacher_input_mode);
    LessonForm *form = open_form(id);
    EXPECT_EQ(form->windowTitle(), "Edit Lesson");
    EXPECT_EQ(form->title_entry->text(), "Low approach");
    EXPECT_EQ(form->description_text->toPlainText(), "Calm.");
    EXPECT_EQ(form->difficulty_combo->currentText(), "1-3 dan");
    EXPECT_EQ(lines(form), QStringList{"1. [even] B(C,4) → W(Q,4)"});
    // Swaps the stored two-move variation for a one-move one; the check after saving finds the new
    // moves in front, so the old ones did not survive there.
    form->variations_list->setCurrentRow(0);
    form->remove_selected();
    click(3, 4);
    form->add_current();
    form->save();
    EXPECT_EQ(boxes.calls().back().message, "Lesson updated successfully!");
    EXPECT_EQ(mode->lessons_db->get_lesson(id)->variations.front().moves, (QList<VariationMove>{{"B", 3, 4}}));
    // Saving a lesson that was removed meanwhile is refused, not reported as updated.
    form = open_form(id);
    // Deleted behind the open form, which still holds the id and a variation.
    mode->lessons_db->delete_lesson(id);
    form->save();
    EXPECT_EQ(boxes.calls().back().message, QString("Failed to save lesson:\nLesson ID %1 not found").arg(id));
    // Zero rows shows two things: deleting the lesson took its variations along, and the refused
    // save left none without a lesson.
    EXPECT_EQ(mode->lessons_db->conn->execute("SELECT COUNT(*) FROM lesson_variations").fetchall()[0][0].toInt(), 0);
}

// An absent and an empty user both fall back to "Teacher". A title that already starts with
// "Lesson 9:" is kept; others get a number. The third save gets 3 although the title before it
// says 9, so the number is not read from earlier titles.
TEST_F(LessonsFixture, DirectSaveNamesTheLessonAndItsCreator) {
    struct Case {
        std::optional<QString> user;
        QString title, stored_title, creator;
    };
    LessonVariation v;
    v.moves = {{"B", 3, 4}};
    int n = 0;
    for (const Case &c : {Case{std::nullopt, "Low approach", "Lesson 1: Low approach", "Teacher"},
                          Case{QString("olena"), "Lesson 9: Kept", "Lesson 9: Kept", "olena"},
                          Case{QString(), "Third", "Lesson 3: Third", "Teacher"}}) {
        // Copied so that the lambda, which the mode keeps beyond this pass of the loop, does not
        // refer to the loop's case.
        const auto user = c.user;
        mode->signed_in_user = [user] { return user; };
        LessonData d;
        d.title = c.title;
        d.difficulty = "1-3 dan";
        d.category = "Other";
        d.variations = {v};
        ASSERT_TRUE(JosekiModeTestPeer(*mode).save_lesson_to_db(d));
        ++n;
        const auto newest = mode->lessons_db->get_all_lessons();
        ASSERT_EQ(newest.size(), n);
        // Searches the whole list, so the test does not depend on the order in which lessons are
        // returned.
        bool found = false;
        for (const auto &l : newest)
            if (l.title == c.stored_title && l.creator == c.creator) found = true;
        EXPECT_TRUE(found) << c.stored_title.toStdString();
    }
    // The lookup now throws. The save has to report failure through its return value, since an
    // exception leaving it would fail the test.
    mode->signed_in_user = []() -> std::optional<QString> { throw std::runtime_error("no account file"); };
    LessonData d;
    d.title = "Fourth";
    d.variations = {v};
    EXPECT_FALSE(JosekiModeTestPeer(*mode).save_lesson_to_db(d)) << "no difficulty: the store refuses";
}
