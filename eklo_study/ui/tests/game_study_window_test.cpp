// The single-game study window on a real study database and a virtual clock: the session clock
// with pauses, the running figures, what is recorded, the summary, and a game that fails to load.
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/ui/game_study_window.h"
#include "eklo_study/ui/game_study_window_texts.h"
#include "eklo_study/ui/tests/game_study_test_peer.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <QTest>
#include <gtest/gtest.h>

using namespace eklo::study;
using eklo::toolkit::VirtualScheduler;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// Builds a record of count moves, Black first and colours alternating, laid along one edge. Move i
// + 1 is at column i % 19 with the second letter fixed at a, so row_game(2) holds B[aa] and W[ba].
// The tests rely on this: move n is found by click_board1(n - 1, 0). Above 19 moves the points
// would start to repeat.
QString row_game(int count, int size = 19) {
    QString sgf = QStringLiteral("(;GM[1]SZ[%1]").arg(size);
    for (int i = 0; i < count; ++i) sgf += QStringLiteral(";%1[%2a]").arg(i % 2 ? "W" : "B").arg(QChar(u'a' + i % 19));
    return sgf + ")";
}

// The players are fixed and the other three fields can be blanked one by one. An empty string
// still leaves its key in the map, which differs from the missing key used in the load failure
// test.
QVariantMap info(const char *result = "W+2.5", const char *event = "Meijin", const char *date = "2024-05-01") {
    return {{"black", "Kato"}, {"white", "Sato"}, {"result", result}, {"event", event}, {"date", date}};
}

// Pure text functions, checked without a window or a database.
TEST(SingleGameTexts, ClockCaptionFiguresAndSummary) {
    struct Clock {
        int seconds;
        const char *text;
    };
    // Minutes are not carried into hours: 4500 s is 75 * 60 and reads 75:00.
    for (const Clock &c : std::initializer_list<Clock>{
             {0, "Time: 00:00"}, {59, "Time: 00:59"}, {480, "Time: 08:00"}, {4500, "Time: 75:00"}})
        EXPECT_EQ(single_game_timer_text(c.seconds), c.text);

    struct Caption {
        QVariantMap info;
        const char *text;
    };
    // The result follows a dash, event and date a bar each. A blank field must take its separator
    // with it, so no stray dash or bar is left behind.
    for (const Caption &c :
         std::initializer_list<Caption>{{info(), "Kato (B) vs Sato (W) - W+2.5 | Meijin | 2024-05-01"},
                                        {info("", "", ""), "Kato (B) vs Sato (W)"},
                                        {info("", "Honinbo", ""), "Kato (B) vs Sato (W) | Honinbo"},
                                        {info("B+R", "", "2024"), "Kato (B) vs Sato (W) - B+R | 2024"}})
        EXPECT_EQ(single_game_caption(c.info), c.text);

    // 3 of 4 is 75.0%. With no attempts the accuracy has to read 0.0%, so the division by zero
    // needs its own case; the same holds for a session of 0 moves below.
    EXPECT_EQ(single_game_attempt_text(4, 3), "Attempts: 4 | Success: 3 | Accuracy: 75.0%");
    EXPECT_EQ(single_game_attempt_text(0, 0), "Attempts: 0 | Success: 0 | Accuracy: 0.0%");
    EXPECT_EQ(single_game_session_text(50, 200, 600), "Session: 50/200 moves, 25.0% completion, 10.0 min");
    EXPECT_EQ(single_game_session_text(0, 0, 30), "Session: 0/0 moves, 0.0% completion, 0.5 min");

    // 1.3333 is cut to two decimals, and 93 s is 1.55 minutes, printed as 1.6. The leading newline
    // and the trailing spaces belong to the expected text.
    EXPECT_EQ(single_game_summary_text(StudySessionRecord::from_json({{"Moves_Attempted", 3},
                                                                      {"Total_Moves", 8},
                                                                      {"Completion_Percent", 37.5},
                                                                      {"First_Try_Success", 2},
                                                                      {"Avg_Attempts_Per_Move", 1.3333},
                                                                      {"Duration_Seconds", 93.0}})),
              "\nSession Complete!\n\nMoves Attempted: 3 / 8\nCompletion: 37.5%\nFirst-Try Success: 2\n"
              "Average Attempts: 1.33\nTime: 1.6 minutes\n\nGreat job! Keep studying!\n            ");
    // A default record must give the complete text with zeros, not blanks.
    EXPECT_EQ(single_game_summary_text({}), "\nSession Complete!\n\nMoves Attempted: 0 / 0\nCompletion: 0.0%\n"
                                            "First-Try Success: 0\nAverage Attempts: 0.00\nTime: 0.0 minutes\n\n"
                                            "Great job! Keep studying!\n            ");
}

// Gives each test a database file of its own and a clock that the test moves by hand, so the times
// in the labels are exact and no test waits for real minutes.
class SingleGameWindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    VirtualScheduler clock;
    std::unique_ptr<StudyDatabase> db;
    // The window may delete itself when it closes. QPointer then turns null, which keeps the
    // delete in TearDown from hitting a window that is already gone.
    QPointer<GameStudyWindow> window;

    void SetUp() override { db = std::make_unique<StudyDatabase>(dir.filePath("games.db")); }
    // The window goes first because it was given a reference to the database; closing the database
    // earlier would leave that reference dangling while the window is destroyed.
    void TearDown() override {
        delete window.data();
        db.reset();
    }
    // The scheduler counts milliseconds and the window wants seconds. The lambda reads the
    // fixture's clock through this, so it must not outlive the fixture.
    StudyClock seconds() {
        return [this] { return clock.now() / 1000.0; };
    }
    // The pointer is assigned after the constructor returns. If the constructor throws, window
    // keeps its former value, null in a new fixture.
    void open(const QString &sgf, QVariantMap game_info = info()) {
        window = new GameStudyWindow(nullptr, 1, sgf, std::move(game_info), *db, {}, seconds());
    }
    // Made anew for each click, since it holds a reference into the current window; open() must
    // have succeeded before.
    GameStudyBoardWidgetTestPeer board() { return GameStudyBoardWidgetTestPeer(*window->study_widget); }
    // Meant for queries that return at least one row, such as COUNT(*), because the first row is
    // taken without a check.
    int count(const QString &sql) { return db->conn->execute(sql).fetchall().front()[0].toInt(); }
};

// On a 1280 x 800 screen the window's content is laid out within the window: both boards and the
// session row with its buttons are in it, none cut off at its edge.
TEST_F(SingleGameWindowTest, BothBoardsAndTheSessionButtonsLieInsideTheWindow) {
    open(row_game(8));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
    const QRect inside = window->rect();
    for (QWidget *part : std::initializer_list<QWidget *>{window->study_widget->canvas1, window->study_widget->canvas2,
                                                          window->pause_button, window->finish_button}) {
        // mapTo gives the part's corner in window coordinates, however deeply the part is nested,
        // so its whole rectangle can be compared with the window's.
        const QRect at(part->mapTo(window.data(), QPoint(0, 0)), part->size());
        EXPECT_TRUE(inside.contains(at)) << part->objectName().toStdString() << " " << at.x() << "," << at.y() << " "
                                         << at.width() << "x" << at.height() << " in " << inside.width() << "x"
                                         << inside.height();
    }
}

// Runs 3 minutes, a pause of 2, then 5 more. The clock label must show 3 + 5 = 8 minutes, while
// the session line shows all 10.
TEST_F(SingleGameWindowTest, ClockStandsStillWhilePausedAndFiguresCountWallTime) {
    open(row_game(8));
    EXPECT_EQ(window->windowTitle(), "Study Game: Kato vs Sato");
    EXPECT_EQ(window->size(), QSize(1026, 760)) << "boards of 1000 and 600 shrunk in proportion to the screen";
    EXPECT_EQ(window->timer_label->text(), "Time: 00:00");
    clock.advance(3 * 60 * 1000);
    EXPECT_EQ(window->timer_label->text(), "Time: 03:00");
    window->pause_button->click();
    EXPECT_EQ(window->pause_button->text(), "Resume");
    EXPECT_TRUE(window->study_widget->is_paused);
    clock.advance(2 * 60 * 1000);
    EXPECT_EQ(window->timer_label->text(), "Time: 03:00") << "paused time is not shown";
    window->pause_button->click();
    EXPECT_EQ(window->pause_button->text(), "Pause");
    EXPECT_FALSE(window->study_widget->is_paused);
    clock.advance(5 * 60 * 1000);
    EXPECT_EQ(window->timer_label->text(), "Time: 08:00");
    // Finds the first of 8 moves, after which the session line must read 1/8, or 12.5%.
    board().click_board1(0, 0);
    EXPECT_EQ(window->session_stats_label->text(), "Session: 1/8 moves, 12.5% completion, 10.0 min")
        << "the session figures count the pause";
}

TEST_F(SingleGameWindowTest, FoundMovesAreCountedAndRecordedShownOnesAreNot) {
    open(row_game(8));
    board().click_board1(0, 0);                             // 1 attempt
    // (9, 9) is not on the record's row, so it is a miss; (1, 0) then finds move 2 on the second
    // attempt.
    board().click_board1(9, 9), board().click_board1(1, 0); // 2 attempts
    // Skipping moves the game past (2, 0), so the next move to find is at (3, 0).
    window->study_widget->skip_button->click();             // move 3 shown, not counted
    board().click_board1(3, 0);                             // 1 attempt
    // 1 + 2 + 1 attempts for three found moves gives 3/4. Two of them, the moves at (0, 0) and (3,
    // 0), were found on the first try.
    EXPECT_EQ(window->attempt_stats_label->text(), "Attempts: 4 | Success: 3 | Accuracy: 75.0%");
    EXPECT_EQ(window->first_try_success, 2);
    EXPECT_EQ(window->moves_guessed, 3);
    const auto rows = db->conn
                          ->execute(QStringLiteral("SELECT Move_Number, Attempt_Number FROM Guess_Attempts "
                                                   "WHERE Session_ID = ? ORDER BY Attempt_ID"),
                                    {*window->session_id})
                          .fetchall();
    QList<std::pair<int, int>> recorded;
    for (const auto &row : rows) recorded.append({row[0].toInt(), row[1].toInt()});
    // One row per found move, holding the attempt that found it. The game's fourth move is stored
    // as number 3 because the skipped one does not advance the count.
    EXPECT_EQ(recorded, (QList<std::pair<int, int>>{{1, 1}, {2, 2}, {3, 1}})) << "numbered by moves completed here";
}

TEST_F(SingleGameWindowTest, FinishCompletesTheSessionShowsTheSummaryAndCloses) {
    open(row_game(4));
    board().click_board1(0, 0);
    // Read before finishing, since the window may no longer exist afterwards.
    const qint64 session = *window->session_id;
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Info, "Session Complete");
    window->finish_button->click();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_TRUE(boxes.calls()[0].message.startsWith(
        "\nSession Complete!\n\nMoves Attempted: 1 / 4\nCompletion: 25.0%\nFirst-Try Success: 1\n"))
        << boxes.calls()[0].message.toStdString();
    // Deletion may still be pending at this point, so either a null pointer or a window marked as
    // destroyed is accepted.
    EXPECT_TRUE(window.isNull() || window->is_destroyed());
    const auto row = db->get_session_stats(session);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->completed_at.isEmpty());
}

// Both cases share one database, so a row left by the first would also show up in the second's
// count.
TEST_F(SingleGameWindowTest, AGameThatFailsToLoadLeavesNoSession) {
    struct Case {
        const char *name;
        QString sgf;
        QVariantMap game_info;
    };
    QVariantMap without_date = info();
    without_date.remove("date");
    for (const Case &c : {Case{"a 13-line record", row_game(5, 13), info()},
                          Case{"game info without its date", row_game(5), without_date}}) {
        // Covers a failure in the record and one in the game info. Either way the constructor must
        // throw and leave no session row that could later be offered for continuing.
        EXPECT_THROW(open(c.sgf, c.game_info), eklo::core::Error) << c.name;
        EXPECT_TRUE(window.isNull()) << c.name;
        EXPECT_EQ(count("SELECT COUNT(*) FROM Study_Sessions"), 0) << c.name;
        EXPECT_FALSE(db->get_latest_session_to_continue()) << c.name << ": nothing for Continue Session";
    }
}

} // namespace
