/*
 * Drives the study controller as a window would: load a game with options, check a guess, then
 * advance, and look at the position, the diagrams and the callbacks afterwards. Checking and
 * advancing are separate calls, so most tests go through Recorder, which pairs them and logs the
 * callbacks in the order they arrive. The position is the number of moves already played, which
 * makes the next move current_move_index + 1. The cases cover the full, guess_next_move and
 * sequential_memorization ways of study, both hints, and jumps to another move.
 */
#include "eklo_study/core/game_study_controller.h"
#include "study_sgf_fixture.h"

#include "eklo_core/errors.h"

#include <gtest/gtest.h>

using namespace eklo::study;
using eklo::study::testing::alternating_game;
using eklo::study::testing::game_of;

namespace {

// Holds what the move callback reports except its last argument, a double that the recorder drops.
struct Completed {
    int move_num, x, y;
    StoneColor color;
    int attempts;
    bool operator==(const Completed &) const = default;
};

// A controller whose callbacks write into a shared event list.
struct Recorder {
    std::vector<QString> events;
    std::vector<Completed> completed;
    // The callbacks capture this, so a Recorder must stay where it was built and not be copied or
    // moved. The controller is declared after both lists, so they exist before it can call back
    // and outlive it.
    GameStudyController controller{
        [this](int n, int x, int y, StoneColor c, int attempts, double) {
            completed.push_back({n, x, y, c, attempts});
            events.push_back(QStringLiteral("move %1").arg(n));
        },
        [this](int index, int total) { events.push_back(QStringLiteral("diagram %1/%2").arg(index).arg(total)); }, 99u};

    // Guesses the next move right at the first try and lets the controller advance.
    void guess_right() {
        // get_move_at counts from 1. The result is used unchecked, so this helper needs a loaded
        // game that still has a move to guess.
        const auto move = controller.diagram_renderer->get_move_at(controller.current_move_index + 1);
        const auto result = controller.check_guess(move->x, move->y);
        // A failed ASSERT leaves only this helper; the calling test goes on without the advance.
        ASSERT_TRUE(result.is_correct);
        controller.advance_move(result.x, result.y, result.color, controller.move_guesser.current_attempts, 1.5);
    }
};

StudyLoadOptions mode(const char *game_mode, const char *play_as = "both") {
    StudyLoadOptions options;
    options.game_mode = QString::fromLatin1(game_mode);
    options.play_as_color = QString::fromLatin1(play_as);
    return options;
}

} // namespace

TEST(GameStudyController, ChecksFailWithoutGameOrAfterTheEnd) {
    GameStudyController controller;
    // The inner catch checks the text and throws again, so EXPECT_THROW can still check the type.
    EXPECT_THROW(
        {
            try {
                controller.check_guess(0, 0);
            } catch (const eklo::core::RuntimeError &e) {
                EXPECT_EQ(e.message(), "No game loaded");
                throw;
            }
        },
        eklo::core::RuntimeError);
    EXPECT_FALSE(controller.get_hint_board1());
    EXPECT_FALSE(controller.auto_play_next_move());
    // Passes simply by not throwing: without a game a restore has to be harmless.
    controller.restore_to_move(3); // nothing to restore

    controller.load_game(alternating_game(2));
    EXPECT_TRUE(controller.auto_play_next_move());
    EXPECT_TRUE(controller.auto_play_next_move());
    EXPECT_FALSE(controller.auto_play_next_move());
    // FAIL leaves the test if the call returns normally; otherwise the catch compares the message.
    // Both failures share one exception type, so the text is what tells them apart.
    try {
        controller.check_guess(0, 0);
        FAIL() << "a guess after the last move";
    } catch (const eklo::core::RuntimeError &e) {
        EXPECT_EQ(e.message(), "Game already completed");
    }
}

// The guess (0, 0) lies 3 columns and 3 rows from "dd", which is (3, 3), hence distance 6. The
// result carries the real move and not the guess, and only the attempt counter changes.
TEST(GameStudyController, GuessDoesNotAdvanceAndReportsTheRealMove) {
    GameStudyController controller;
    controller.load_game(game_of({"B[dd]", "W[pp]"}));
    const auto wrong = controller.check_guess(0, 0);
    EXPECT_FALSE(wrong.is_correct);
    EXPECT_EQ(wrong.distance, 6);
    EXPECT_EQ(wrong.move_num, 1);
    EXPECT_EQ(std::make_pair(wrong.x, wrong.y), std::make_pair(3, 3));
    EXPECT_EQ(wrong.color, StoneColor::BLACK);
    EXPECT_EQ(controller.current_move_index, 0);
    EXPECT_EQ(controller.move_guesser.current_attempts, 1);
}

// With the default of 25 moves per diagram, 60 moves split into 1-25, 26-50 and 51-60. Move 25
// completes the first stretch, and the diagram callback has to arrive before the move callback, so
// that a listener to the move already finds the new diagram in place.
TEST(GameStudyController, FullStudyStepsDiagramBeforeReportingTheMove) {
    Recorder r;
    StudyLoadOptions options;
    options.diagram_mode = QStringLiteral("moves");
    r.controller.load_game(alternating_game(60), options);
    ASSERT_EQ(r.controller.diagrams.size(), 3u);
    for (int i = 0; i < 25; ++i) r.guess_right();
    ASSERT_GE(r.events.size(), 2u);
    EXPECT_EQ(r.events[r.events.size() - 2], "diagram 1/3");
    EXPECT_EQ(r.events.back(), "move 25");
    // The current diagram is the one that holds the next move, even though none of its moves has
    // been played yet.
    EXPECT_EQ(r.controller.current_diagram->start_move, 26);
    EXPECT_EQ(r.controller.current_diagram->end_move, 50);
    EXPECT_EQ(r.controller.get_all_diagrams_up_to_current().size(), 2u);
    EXPECT_EQ(r.controller.move_guesser.current_attempts, 0);
    const auto progress = r.controller.get_progress_info();
    EXPECT_EQ(progress.current_move, 25);
    // Progress counts diagrams from 1, while the callback's "diagram 1/3" and diagram_index count
    // from 0.
    EXPECT_EQ(progress.current_diagram, 2);
    EXPECT_EQ(progress.total_diagrams, 3);
    EXPECT_DOUBLE_EQ(progress.completion_percent, 25.0 / 60 * 100);
}

// Loading already plays Black's move 1, silently. After White's guess at move 2 the controller
// also plays Black's move 3, so a single callback covers two moves: it carries number 3, the
// position reached, but the point and colour of the guessed move 2.
TEST(GameStudyController, GuessNextMoveAsWhitePlaysBlackAutomatically) {
    Recorder r;
    r.controller.load_game(alternating_game(5), mode("guess_next_move", "white"));
    EXPECT_EQ(r.controller.current_move_index, 1);
    EXPECT_TRUE(r.events.empty());
    // Fetched before the guess, as a fixed reference for the point that the callback must report.
    const auto move2 = *r.controller.diagram_renderer->get_move_at(2);
    r.guess_right();
    ASSERT_EQ(r.completed.size(), 1u);
    EXPECT_EQ(r.completed[0], (Completed{3, move2.x, move2.y, StoneColor::WHITE, 1}));
    EXPECT_EQ(r.controller.current_move_index, 3);
    EXPECT_EQ(r.controller.get_played_moves().size(), 3u);
    const auto progress = r.controller.get_progress_info();
    // This mode builds no diagrams, yet the current diagram is still given as 1.
    EXPECT_EQ(progress.total_diagrams, 0);
    EXPECT_EQ(progress.current_diagram, 1);
}

// Two guesses cover four moves: each Black move pulls White's answer along. The game therefore
// ends on White's move 4 with nothing left to guess, and the last callback carries that number.
TEST(GameStudyController, GuessNextMoveAsBlackEndsWithWhitesLastMove) {
    Recorder r;
    r.controller.load_game(alternating_game(4), mode("guess_next_move", "black"));
    EXPECT_EQ(r.controller.current_move_index, 0);
    r.guess_right();
    r.guess_right();
    EXPECT_TRUE(r.controller.is_game_completed());
    EXPECT_EQ(r.completed.back().move_num, 4);
}

// The second move on "aa" replaces the first, so three moves leave two stones. This is the reverse
// of StaticDiagram::stones, which keeps the first stone on a point.
TEST(GameStudyController, BoardStonesKeepTheLastColourWithoutCaptures) {
    GameStudyController controller;
    controller.load_game(game_of({"B[aa]", "W[aa]", "B[bb]"}));
    controller.restore_to_move(3);
    const auto stones = controller.get_board2_stones();
    EXPECT_EQ(stones.size(), 2u);
    EXPECT_EQ(stones.at({0, 0}), StoneColor::WHITE);
}

TEST(GameStudyController, DisplayNumbers) {
    struct Case {
        int moves;
        const char *mode;
        bool continue_numbering;
        bool smart;
        int move_num;
        int diagram;
        int shown;
    };
    // Diagram 1 of the 25-move split starts at 26, so move 30 shows 30 - 26 + 1 = 5 unless
    // numbering continues. In thirds of 250 diagram 1 starts at 84, so move 150 shows 67. Smart
    // digits wrap after each hundred as (n - 1) % 100 + 1: 200 shows 100, 201 would show 1, and
    // 215 shows 15.
    const std::vector<Case> cases = {
        {60, "moves", false, true, 30, 1, 5},    {60, "moves", true, true, 30, 1, 30},
        {250, "all", false, true, 215, 0, 15},   {250, "all", false, true, 100, 0, 100},
        {250, "all", false, true, 101, 0, 1},    {250, "all", false, true, 200, 0, 100},
        {250, "all", false, false, 215, 0, 215}, {250, "3", false, true, 150, 1, 67},
    };
    for (const auto &c : cases) {
        GameStudyController controller;
        StudyLoadOptions options;
        options.diagram_mode = QString::fromLatin1(c.mode);
        options.diagram_continue_numbering = c.continue_numbering;
        options.diagram_smart_digits = c.smart;
        controller.load_game(alternating_game(c.moves), options);
        // Points into the controller's own list, so it is good only until that list is rebuilt.
        // at() throws if a case names a diagram that the split does not have.
        const auto &diagram = controller.diagrams.at(static_cast<std::size_t>(c.diagram));
        EXPECT_EQ(controller.get_display_move_number(c.move_num, &diagram), c.shown)
            << c.mode << " move " << c.move_num;
    }
    GameStudyController controller;
    // 150 still becomes 50, so the wrap at a hundred applies by default and needs no loaded game.
    EXPECT_EQ(controller.get_display_move_number(150), 50); // no diagram at all: the game's number
}

TEST(GameStudyController, BoardTwoHintShrinksWithAttempts) {
    GameStudyController controller({}, {}, 5u);
    StudyLoadOptions options;
    options.hint_board2_reduce_per_attempt = 1;
    controller.load_game(game_of({"B[jj]", "W[aa]"}), options);
    // Indexed by attempts, with 0 for no hint. The square appears at the second attempt with side
    // 5 and loses one per further attempt: 5 - (6 - 2) = 1 at attempt 6, and nothing from attempt
    // 7 on.
    const std::vector<int> expected_sides = {0, 0, 5, 4, 3, 2, 1, 0, 0};
    for (std::size_t attempts = 0; attempts < expected_sides.size(); ++attempts) {
        // Set directly rather than through wrong guesses, so each side depends on this number
        // alone.
        controller.move_guesser.current_attempts = static_cast<int>(attempts);
        const auto hint = controller.get_hint_board2();
        if (expected_sides[attempts] == 0) {
            EXPECT_FALSE(hint) << attempts;
            continue;
        }
        ASSERT_TRUE(hint) << attempts;
        EXPECT_EQ(hint->size, expected_sides[attempts]);
        EXPECT_TRUE(hint->region.contains(9, 9));
        EXPECT_EQ(std::make_pair(hint->correct_x, hint->correct_y), std::make_pair(9, 9));
        // The region handed out must also be the one stored in the hint system, or the two would
        // disagree about where the hint lies.
        EXPECT_EQ(controller.hint_system.hint_region->get_bounds(), hint->region.get_bounds());
    }
    // With a threshold of 0 the full square is there before any attempt. Switching the hint off
    // afterwards wins over the threshold.
    controller.hint_board2_after = 0;
    controller.move_guesser.current_attempts = 0;
    ASSERT_TRUE(controller.get_hint_board2());
    EXPECT_EQ(controller.get_hint_board2()->size, 5);
    controller.hint_board2_enabled = false;
    EXPECT_FALSE(controller.get_hint_board2());
}

// The target "cc" is (2, 2), close enough to the corner for its 5-wide square to lie flush at 0 to
// 4. No attempt is needed here. Size 0 turns the hint off, and so does the end of the game, even
// after the size is set back to 3.
TEST(GameStudyController, BoardOneHintIgnoresAttemptsAndEndsWithTheGame) {
    GameStudyController controller({}, {}, 5u);
    controller.load_game(game_of({"B[cc]"}));
    const auto hint = controller.get_hint_board1();
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->size, 5);
    EXPECT_EQ(hint->region.get_bounds(), std::make_tuple(0, 0, 4, 4));
    controller.hint_board1_size = 0;
    EXPECT_FALSE(controller.get_hint_board1());
    controller.hint_board1_size = 3;
    controller.restore_to_move(1);
    EXPECT_FALSE(controller.get_hint_board1());
}

// 250 moves make ten diagrams, so restoring to 1000 stops at move 250 and at the last index, 9,
// instead of running past the list. A restore also clears the attempts made on the move it leaves.
TEST(GameStudyController, RestoreClampsAndPicksTheDiagram) {
    GameStudyController controller;
    StudyLoadOptions options;
    options.diagram_mode = QStringLiteral("moves");
    controller.load_game(alternating_game(250), options);
    controller.move_guesser.current_attempts = 2;
    controller.restore_to_move(1000);
    EXPECT_EQ(controller.current_move_index, 250);
    EXPECT_TRUE(controller.is_game_completed());
    EXPECT_EQ(controller.diagram_index, 9);
    EXPECT_EQ(controller.current_diagram->end_move, 250);
    EXPECT_EQ(controller.move_guesser.current_attempts, 0);
    controller.restore_to_move(-3);
    EXPECT_EQ(controller.current_move_index, 0);
    EXPECT_TRUE(controller.get_board2_stones().empty());
    EXPECT_EQ(controller.diagram_index, 0);
    // Move 50 ends the second diagram, and the restore picks the third, which holds move 51, the
    // next to be played.
    controller.restore_to_move(50);
    EXPECT_EQ(controller.current_diagram->start_move, 51);
}

// 25 moves in chunks of 10 start at 0, 10 and 20. The tenth guess opens the second chunk with
// nothing placed in it and its numbers hidden.
TEST(GameStudyController, SequentialChunksAdvanceAndGoBack) {
    Recorder r;
    auto options = mode("sequential_memorization");
    options.sequential_chunk_size = 10;
    r.controller.load_game(alternating_game(25), options);
    ASSERT_EQ(r.controller.diagrams.size(), 3u);
    for (int i = 0; i < 10; ++i) r.guess_right();
    auto chunk = *r.controller.get_current_sequential_chunk();
    EXPECT_EQ(chunk.chunk_start, 10);
    EXPECT_EQ(chunk.placed_count, 0);
    EXPECT_FALSE(chunk.show_numbers);
    EXPECT_EQ(r.controller.diagram_index, 1);
    EXPECT_EQ(r.controller.current_diagram->start_move, 11);

    for (int i = 0; i < 3; ++i) r.guess_right();
    // Inside a chunk, going back returns only to that chunk's start, here from 13 to 10, and turns
    // the numbers on.
    r.controller.sequential_go_back_chunk();
    EXPECT_EQ(r.controller.current_move_index, 10);
    chunk = *r.controller.get_current_sequential_chunk();
    EXPECT_EQ(chunk.chunk_start, 10);
    EXPECT_TRUE(chunk.show_numbers);

    // Already at the start of a chunk, the same call steps to the one before, from 10 to 0. A
    // third call has nowhere to go and must not produce a negative position.
    r.controller.sequential_go_back_chunk();
    EXPECT_EQ(r.controller.current_move_index, 0);
    EXPECT_EQ(r.controller.diagram_index, 0);
    r.controller.sequential_go_back_chunk();
    EXPECT_EQ(r.controller.current_move_index, 0);
    EXPECT_EQ(r.controller.get_current_sequential_chunk()->chunk_start, 0);
}

TEST(GameStudyController, SequentialRestoreAndOutsideSequential) {
    GameStudyController controller;
    auto options = mode("sequential_memorization");
    options.sequential_chunk_size = 0; // raised to one move per chunk
    controller.load_game(alternating_game(4), options);
    EXPECT_EQ(controller.sequential_chunk_size, 1);
    EXPECT_EQ(controller.diagrams.size(), 4u);
    options.sequential_chunk_size = 10;
    controller.load_game(alternating_game(25), options);
    // Restoring into the middle of a chunk finds its start by rounding down, 13 to 10, and counts
    // the 3 moves since as placed. Unlike going back, it leaves the numbers hidden.
    controller.restore_to_move(13);
    const auto chunk = *controller.get_current_sequential_chunk();
    EXPECT_EQ(chunk.chunk_start, 10);
    EXPECT_EQ(chunk.placed_count, 3);
    EXPECT_FALSE(chunk.show_numbers);
    EXPECT_EQ(controller.diagram_index, 1);

    // In the default mode there is no chunk to report, and going back must leave the position
    // alone.
    GameStudyController full;
    full.load_game(alternating_game(3));
    EXPECT_FALSE(full.get_current_sequential_chunk());
    full.sequential_go_back_chunk();
    EXPECT_EQ(full.current_move_index, 0);
}

// The controller passes the split size on, and a step of 0 could never get through the game. One
// move per diagram gives three diagrams for three moves.
TEST(GameStudyController, MovesPerDiagramBelowOneIsRaised) {
    GameStudyController controller;
    StudyLoadOptions options;
    options.diagram_mode = QStringLiteral("moves");
    options.moves_per_diagram = 0;
    controller.load_game(alternating_game(3), options);
    EXPECT_EQ(controller.diagrams.size(), 3u);
}
