/*
 * Drives a LessonsMode frame through lessons kept in a temporary database and checks its messages,
 * board stones, counters and saved statistics. Each test starts from a fixture that writes three
 * lessons, then opens the frame on the same file. Input reaches the frame as mouse clicks on the
 * board or as handler calls through the test peer. Two sources of time are faked separately: the
 * virtual scheduler releases delayed steps, while fake_now supplies the time of day behind the
 * lesson timer. Tests must therefore advance the one that the checked behaviour depends on.
 */
#include "eklo_study/modes/lessons_mode.h"

#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_study/modes/lesson_transform.h"
#include "eklo_study/modes/tests/lessons_mode_test_peer.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace eklo::study;
using eklo::toolkit::VirtualScheduler;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

LessonVariation variation_of(QList<VariationMove> moves) {
    LessonVariation v;
    v.moves = std::move(moves);
    return v;
}

// Lessons of one and of two short variations, and one without variations.
struct LessonsModeFixture : public ::testing::Test {
    // Declared first, so it is destroyed last: the frame in host, which works on lessons.db, is
    // gone before the folder is removed.
    QTemporaryDir dir;
    VirtualScheduler clock;
    ScriptedDialogs boxes;
    std::unique_ptr<QWidget> host;
    // Points into the widget tree under host, so it must not be used after host.reset().
    LessonsMode *mode = nullptr;
    qint64 two = 0, one = 0, empty = 0;
    // Stands still until a test moves it. Advancing the scheduler by many seconds adds nothing to
    // the measured lesson time.
    QDateTime fake_now = QDateTime(QDate(2026, 1, 2), QTime(10, 0));

    void SetUp() override {
        boxes.allow_messages();
        {
            // The inner scope ends this database object before open() lets the frame open the same
            // file.
            LessonsDatabase db(dir.filePath("lessons.db"));
            auto data = [](const QString &title, QList<LessonVariation> variations) {
                LessonData d;
                d.title = title;
                d.difficulty = "5-1 kyu";
                d.category = "3-4 Point";
                d.creator = "Admin";
                d.variations = std::move(variations);
                return d;
            };
            two = db.create_lesson(
                data("Two", {variation_of({{"B", 4, 4}, {"W", 3, 6}}), variation_of({{"B", 3, 4}, {"W", 5, 3}})}));
            one = db.create_lesson(data("One", {variation_of({{"B", 4, 4}, {"W", 3, 6}})}));
            empty = db.create_lesson(data("Empty", {}));
        }
        open();
    }
    void open() {
        host = std::make_unique<QWidget>();
        mode = new LessonsMode(host.get(), {}, nullptr, dir.filePath("lessons.db"));
        // A fixed seed makes the random choices of the mode the same on every run.
        mode->random_engine.seed(7);
        mode->now = [this] { return fake_now; };
        host->show();
    }
    // Gives the index in all_lessons, which the tests also use as the row of the list widget, so
    // both must keep the same order. An unknown id gives -1.
    int row_of(qint64 id) const {
        for (int i = 0; i < mode->all_lessons.size(); ++i)
            if (mode->all_lessons[i].id == id) return i;
        return -1;
    }
    QString message() const { return mode->message_text->toPlainText(); }
    // Takes board coordinates counted from 1 and turns them into canvas coordinates with a margin
    // of 30 and a spacing of 26. For example x = 4 gives 30 + 3 * 26 = 108. view_point then maps
    // the result to the viewport, where the mouse event is sent.
    void click(int x, int y) {
        const QPointF at(30 + (x - 1) * 26.0, 30 + (y - 1) * 26.0);
        QTest::mouseClick(mode->board_canvas->viewport(), Qt::LeftButton, {}, mode->board_canvas->view_point(at));
    }
    int items(const QString &tag) const { return static_cast<int>(mode->board_canvas->find_withtag(tag).size()); }
    int statistics_rows() const {
        return mode->lessons_db->conn->execute("SELECT COUNT(*) FROM lesson_statistics").fetchall().front()[0].toInt();
    }
    // Clicks the expected point of the student's next move until the repetition is done.
    void solve_repetition() {
        // The limit of 50 clicks turns a repetition that never ends into a failed assertion
        // instead of a hang.
        for (int guard = 0; mode->guess_mode_active && guard < 50; ++guard) {
            const auto expected = mode->expected_moves();
            // The number of moves already made is the index of the next one. It is read again on
            // every pass because a click can also bring the opponent's reply, which moves the
            // index by two.
            const auto &[colour, x, y] = expected[mode->current_moves.size()];
            click(x, y);
        }
        ASSERT_FALSE(mode->guess_mode_active);
    }
    // Solves repetitions until the stage moves on; returns how many it took.
    int complete_stage() {
        // Copied, because current_stage itself changes while the loop runs and the loop has to
        // notice that.
        const QString stage = *mode->current_stage;
        int repetitions = 0;
        // lesson_finished is tested as well, since the last stage has no following stage to change
        // to. The limit of 20 stops a stage that never completes.
        while (mode->current_stage == stage && !mode->lesson_finished && repetitions < 20) {
            solve_repetition();
            ++repetitions;
            // The wait after the repetition that fills the quota is longer than the wait between
            // two repetitions. With L1_current at 3, the first two passes advance 2500 ms and the
            // third advances 3500 ms.
            clock.advance(mode->L1_counter >= mode->L1_current ? 3500 : 2500);
        }
        return repetitions;
    }
    // Goes through the list's double-click handler, so a refused or unloadable lesson takes the
    // same path as it does for a student.
    void start(qint64 id) { LessonsModeTestPeer(*mode).on_lesson_double_click(row_of(id)); }
};

} // namespace

TEST_F(LessonsModeFixture, ListsLessonsAndRefusesUnplayableOnes) {
    ASSERT_EQ(mode->lessons_listbox->count(), 3);
    EXPECT_EQ(mode->lessons_listbox->item(row_of(two))->text(), "Two (5-1 kyu)");
    // No row has been chosen yet, so this has to show the hint and start nothing.
    LessonsModeTestPeer(*mode).standard_lesson();
    EXPECT_EQ(message(), "Виберіть урок зі списку нижче");
    LessonsModeTestPeer(*mode).final_lesson();
    EXPECT_EQ(boxes.calls().back().title, "Підсумковий урок");
    EXPECT_EQ(boxes.calls().back().message, "Функція в розробці.\nБуде готово найближчим часом!");
    start(empty);
    EXPECT_EQ(boxes.calls().back().kind, DialogCall::Warning);
    EXPECT_EQ(boxes.calls().back().message, "Урок не містить варіантів!");
    EXPECT_FALSE(mode->current_lesson);
    // Deleted directly in the database, while the frame's list still holds the lesson. Its row is
    // still found, and the failure comes only when the lesson is loaded.
    mode->lessons_db->delete_lesson(one);
    start(one);
    EXPECT_EQ(boxes.calls().back().kind, DialogCall::Error);
    EXPECT_EQ(boxes.calls().back().message, "Не вдалося завантажити урок");
    // Without a lesson the stage buttons and the navigation do nothing.
    LessonsModeTestPeer(*mode).next_stage();
    LessonsModeTestPeer(*mode).nav_end();
    EXPECT_FALSE(mode->current_stage);
}

// With a lesson selected in the list, "Стандартний урок" starts it as a double click would; the hint
// to choose one is left for an empty choice (the test above).
TEST_F(LessonsModeFixture, StandardLessonStartsTheSelectedLesson) {
    mode->lessons_listbox->setCurrentRow(row_of(two));
    LessonsModeTestPeer(*mode).standard_lesson();
    ASSERT_TRUE(mode->current_lesson);
    EXPECT_EQ(mode->current_lesson->id, two);
    EXPECT_EQ(mode->current_stage, STAGE_SHOW_VARIATION);
}

// Every button of the frame shows its whole text, in the start window's frame as it opens.
TEST_F(LessonsModeFixture, EveryButtonShowsItsWholeText) {
    host->resize(850, 780);
    // Lets the new size pass through the layouts before any width is measured.
    QApplication::processEvents();
    for (QPushButton *button : mode->findChildren<QPushButton *>()) {
        // Hidden buttons take no part in the layout, so their width says nothing.
        if (!button->isVisible()) continue;
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString() << " is cut";
    }
}

TEST_F(LessonsModeFixture, TwoVariationLessonThroughEveryStageWithOnePenalty) {
    start(two);
    // The first move is on the board as soon as the lesson starts. The second needs 500 ms, and
    // the closing message another 500 ms.
    EXPECT_EQ(mode->current_stage, STAGE_SHOW_VARIATION);
    EXPECT_EQ(mode->board.get_stone(4, 4), "Black Stone");
    EXPECT_EQ(mode->board.get_stone(3, 6), "");
    clock.advance(500);
    EXPECT_EQ(mode->board.get_stone(3, 6), "White Stone");
    EXPECT_EQ(message(), "Варіант 1");
    clock.advance(500);
    EXPECT_EQ(message(), "Варіант 1\n\nВаріант показано.\nНатисніть '⏭ Наступний крок' для продовження.");

    LessonsModeTestPeer(*mode).next_stage();
    EXPECT_EQ(mode->current_stage, STAGE_PRACTICE_MOVES);
    LessonsModeTestPeer(*mode).next_stage();
    EXPECT_EQ(mode->current_stage, STAGE_PLAY_BLACK);
    EXPECT_EQ(message(), "Варіант 1\n\nГрайте за чорних\nСпроба 1 з 3\nПомилок у варіанті: 0");
    solve_repetition();
    EXPECT_EQ(message(), "✅ Успіх!\n\nСпроба 1 з 3 завершена\nПомилок у варіанті: 0");
    // Starts the second repetition, so the wrong click below falls into attempt 2.
    clock.advance(2500);
    // One wrong click: tengen is no image of any move of the lesson.
    click(10, 10);
    EXPECT_EQ(mode->errors_count, 1);
    // The error raises the quota from 3 to 4 at once, so the same attempt now reads 2 of 4.
    EXPECT_EQ(message(), "❌ Помилка!\n\nСпроба 2 з 4\nПомилок у варіанті: 1\n\nДодано 1 штрафне повторення!");
    EXPECT_EQ(mode->board.get_stone(10, 10), "");
    // With the variable set, the frame is saved as a picture at this point. The checks do not
    // depend on it.
    const QByteArray folder = qgetenv("EKLO_SCREENSHOT_DIR");
    if (!folder.isEmpty()) host->grab().save(QDir(QString::fromUtf8(folder)).filePath("lessons_mode.png"));
    // Four repetitions are needed and one was done before the error, so three remain. The attempt
    // with the wrong click is still completed and counts as one of them.
    EXPECT_EQ(complete_stage(), 3);
    // The penalty belongs to the variation: White and both colours need four as well.
    EXPECT_EQ(mode->current_stage, STAGE_PLAY_WHITE);
    EXPECT_EQ(complete_stage(), 4);
    EXPECT_EQ(mode->current_stage, STAGE_PLAY_BOTH);
    EXPECT_EQ(complete_stage(), 4);
    EXPECT_EQ(mode->current_stage, STAGE_SHOW_VARIATION);
    EXPECT_EQ(mode->current_variation_index, 1);
    // The penalty ends with its variation: the quota is back at 3, and the error stays recorded
    // under the first variation.
    EXPECT_EQ(mode->L1_current, 3);
    EXPECT_EQ(mode->variation_errors, QList<int>{1});

    // The time moves only now, inside the second variation. That is why the summary gives 00:00 to
    // the first, 01:05 to the second and 01:05 in total.
    fake_now = fake_now.addSecs(65);
    LessonsModeTestPeer(*mode).next_stage();
    LessonsModeTestPeer(*mode).next_stage();
    for (const QString &stage : {STAGE_PLAY_BLACK, STAGE_PLAY_WHITE, STAGE_PLAY_BOTH}) {
        EXPECT_EQ(mode->current_stage, stage);
        EXPECT_EQ(complete_stage(), 3);
    }
    // With two variations the random stages follow once the last variation is done. A lesson of
    // one variation ends without them.
    for (const QString &stage : {STAGE_RANDOM_BLACK, STAGE_RANDOM_WHITE, STAGE_RANDOM_BOTH}) {
        EXPECT_EQ(mode->current_stage, stage);
        EXPECT_EQ(complete_stage(), 3);
    }
    EXPECT_TRUE(mode->lesson_finished);
    EXPECT_EQ(message(), "✅ Урок закінчено!\n\n⏱ Загальний час: 01:05\n❌ Всього помилок: 1\n\nСтатистика по "
                         "варіантах:\n  1. 00:00 - 1 помилок\n  2. 01:05 - 0 помилок\n\n🎉 Вітаємо!");
    const auto row = mode->lessons_db->conn
                         ->execute("SELECT lesson_id, user_name, errors_count, total_repetitions, time_spent_seconds, "
                                   "variations_completed FROM lesson_statistics")
                         .fetchall();
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0][0].toLongLong(), two);
    EXPECT_EQ(row[0][1].toString(), "Student");
    EXPECT_EQ(row[0][2].toInt(), 1);
    EXPECT_EQ(row[0][3].toInt(), 6);
    EXPECT_EQ(row[0][4].toInt(), 65);
    EXPECT_EQ(row[0][5].toInt(), 2);
    // After the finish the stage buttons wait for a new start: no second statistics row.
    LessonsModeTestPeer(*mode).next_stage();
    LessonsModeTestPeer(*mode).prev_stage();
    EXPECT_EQ(statistics_rows(), 1);
    EXPECT_EQ(mode->timer_running, false);
}

TEST_F(LessonsModeFixture, SymmetricImagesCountAsRightAndAWrongClickShowsTheCross) {
    struct Case {
        QPoint click;
        bool right;
    };
    // The first move is (4, 4), and its images in the other corners come from 20 - 4 = 16: (16,
    // 4), (4, 16) and (16, 16). The point (5, 4) is none of these. Each case starts the lesson
    // again, so counters and penalties do not carry over.
    for (const Case &c : {Case{{16, 4}, true}, Case{{4, 16}, true}, Case{{16, 16}, true}, Case{{5, 4}, false}}) {
        start(one);
        LessonsModeTestPeer(*mode).next_stage();
        LessonsModeTestPeer(*mode).next_stage();
        // Symmetry 0 and corner 0 leave a point unchanged, so the expected first move is (4, 4)
        // itself. They are set after the stage has begun, to replace what was chosen for this
        // repetition.
        mode->guess_corner = 0;
        mode->guess_symmetry = 0;
        click(c.click.x(), c.click.y());
        if (c.right) {
            // The stone appears on the expected point, not on the image that was clicked, so the
            // later moves of the variation still fit the board.
            EXPECT_EQ(mode->board.get_stone(4, 4), "Black Stone") << c.click.x();
            EXPECT_EQ(mode->board.get_stone(c.click.x(), c.click.y()), "");
            // The reply came by itself and the repetition is done; the symmetric message came before.
            EXPECT_FALSE(mode->guess_mode_active);
            EXPECT_EQ(mode->L1_counter, 1);
        } else {
            EXPECT_EQ(message(), "❌ Помилка!\n\nСпроба 1 з 4\nПомилок у варіанті: 1\n\nДодано 1 штрафне повторення!");
            EXPECT_EQ(items("cross"), 2);
            // Checks both sides of the limit: the two items of the cross are still there after
            // 1499 ms and gone at 1500 ms.
            clock.advance(1499);
            EXPECT_EQ(items("cross"), 2);
            clock.advance(1);
            EXPECT_EQ(items("cross"), 0);
        }
    }
    // The message of a symmetric first move, seen before the repetition completes: a lesson
    // whose student move is followed by another student move.
    start(one);
    LessonsModeTestPeer(*mode).next_stage();
    LessonsModeTestPeer(*mode).next_stage();
    LessonsModeTestPeer(*mode).next_stage(); // White
    LessonsModeTestPeer(*mode).next_stage(); // both colours
    mode->guess_corner = 0;
    mode->guess_symmetry = 0;
    // In this stage the student plays both colours, so no reply follows and the message stays
    // visible.
    click(4, 16);
    EXPECT_EQ(message(), "✓ Правильно! (Інший кут)\n\nСпроба 1 з 3\nПомилок: 0");
    // An occupied point does nothing and counts nothing.
    click(4, 4);
    EXPECT_EQ(mode->errors_count, 0);
    EXPECT_EQ(mode->current_moves.size(), 1);
}

TEST_F(LessonsModeFixture, RandomBothColoursPlacesEveryThirdClick) {
    start(two);
    // The lesson has variations 0 and 1, so index 2 lies past the last one, and start_variation
    // goes on to the random stages. Two steps then lead from Black through White to both colours.
    mode->current_variation_index = 2;
    LessonsModeTestPeer(*mode).start_variation();
    LessonsModeTestPeer(*mode).next_stage();
    LessonsModeTestPeer(*mode).next_stage();
    ASSERT_EQ(mode->current_stage, STAGE_RANDOM_BOTH);
    // Taken before the clicks, so the move that is placed can be compared with what was expected
    // at the start.
    const auto expected = mode->expected_moves();
    click(10, 10);
    click(10, 11);
    EXPECT_TRUE(mode->current_moves.isEmpty());
    click(10, 12); // third click: the expected move, wherever the click was
    ASSERT_EQ(mode->current_moves.size(), 1);
    EXPECT_EQ(mode->current_moves[0], expected[0]);
    EXPECT_EQ(mode->board.get_stone(10, 12), "");
}

TEST_F(LessonsModeFixture, SettingsDialogSetsTheRepetitions) {
    LessonsModeTestPeer(*mode).show_settings_dialog();
    ASSERT_TRUE(mode->settings_dialog);
    EXPECT_EQ(mode->settings_dialog->windowTitle(), "Налаштування уроків");
    auto *spin = mode->settings_dialog->findChild<QSpinBox *>("repetitions");
    EXPECT_EQ(spin->value(), 3);
    EXPECT_EQ(spin->maximum(), 10);
    spin->setValue(5);
    mode->settings_dialog->findChild<QPushButton *>("save")->click();
    EXPECT_EQ(boxes.calls().back().message, "Налаштування збережено!\nКількість повторень = 5");
    // Lets the closing of the dialog take effect. Afterwards the pointer may be null or the dialog
    // merely hidden, and the check below accepts both.
    QCoreApplication::processEvents();
    EXPECT_FALSE(mode->settings_dialog && mode->settings_dialog->isVisible());
    start(one);
    LessonsModeTestPeer(*mode).next_stage();
    LessonsModeTestPeer(*mode).next_stage();
    // The saved number shows up in the lesson started afterwards, whose quota is 5 instead of 3.
    EXPECT_EQ(message(), "Варіант 1\n\nГрайте за чорних\nСпроба 1 з 5\nПомилок у варіанті: 0");
    // Cancel keeps the value.
    LessonsModeTestPeer(*mode).show_settings_dialog();
    mode->settings_dialog->findChild<QSpinBox *>("repetitions")->setValue(2);
    mode->settings_dialog->findChild<QPushButton *>("cancel")->click();
    EXPECT_EQ(mode->L1, 5);
}

TEST_F(LessonsModeFixture, OneVariationEndsAfterBothColoursAndStageChangesDropPendingSteps) {
    start(one);
    // Next during the playback: the rest of the playback never comes.
    LessonsModeTestPeer(*mode).next_stage();
    // The whole playback takes 1000 ms, so 2000 ms would have shown both stones if its steps were
    // still pending.
    clock.advance(2000);
    EXPECT_EQ(mode->current_stage, STAGE_PRACTICE_MOVES);
    EXPECT_EQ(mode->board.get_stone(4, 4), "");
    EXPECT_EQ(mode->board.get_stone(3, 6), "");
    // Practice: the clicked stones stay shown and the pointer follows them.
    click(10, 10);
    click(11, 11);
    EXPECT_EQ(mode->board.get_stone(10, 10), "Black Stone");
    EXPECT_EQ(mode->board.get_stone(11, 11), "White Stone");
    EXPECT_EQ(mode->current_move, 2);
    // Stepping back shows the variation and not the practice stones: from position 2 it goes to 1,
    // draws the lesson's first move at (4, 4) and drops the stone at (10, 10).
    LessonsModeTestPeer(*mode).nav_prev();
    EXPECT_EQ(message(), "Хід 1 з 2");
    EXPECT_EQ(mode->board.get_stone(4, 4), "Black Stone");
    EXPECT_EQ(mode->board.get_stone(10, 10), "");
    LessonsModeTestPeer(*mode).nav_end();
    EXPECT_EQ(message(), "Перейшли в кінець варіанту");
    EXPECT_EQ(mode->board.get_stone(3, 6), "White Stone");
    LessonsModeTestPeer(*mode).nav_start();
    EXPECT_EQ(message(), "Повернулися на початок варіанту");
    EXPECT_EQ(mode->board.get_stone(4, 4), "");

    LessonsModeTestPeer(*mode).next_stage();
    solve_repetition();
    // Back to practice while the next repetition is pending: it never starts.
    LessonsModeTestPeer(*mode).prev_stage();
    // Longer than both waits used in complete_stage, so a repetition still pending would have
    // started by now.
    clock.advance(5000);
    EXPECT_EQ(mode->current_stage, STAGE_PRACTICE_MOVES);
    EXPECT_FALSE(mode->guess_mode_active);
    LessonsModeTestPeer(*mode).next_stage();
    // One pass each for Black, White and both colours. With a single variation the lesson is then
    // finished.
    for (int i = 0; i < 3; ++i) complete_stage();
    EXPECT_TRUE(mode->lesson_finished);
    EXPECT_EQ(statistics_rows(), 1);
    EXPECT_EQ(mode->variation_times.size(), 1);
}

TEST_F(LessonsModeFixture, TheClockCountsWholeSecondsAndEndsWithTheFrame) {
    start(one);
    EXPECT_EQ(mode->timer_label->text(), "⏱ 00:00");
    // 61 * 60 + 5 is 3665 seconds. Minutes run on past 59 instead of turning into hours, so the
    // label reads 61:05.
    fake_now = fake_now.addSecs(61 * 60 + 5);
    // A single second of the scheduler is enough to refresh the label. The label shows the
    // difference between two readings of now, not a count of ticks.
    clock.advance(1000);
    EXPECT_EQ(mode->timer_label->text(), "⏱ 61:05");
    // Destroys the frame while its timer is running. A callback left in the scheduler would then
    // reach a deleted object during the next advance.
    host.reset();
    clock.advance(10000); // nothing runs on the gone frame
    SUCCEED();
}
