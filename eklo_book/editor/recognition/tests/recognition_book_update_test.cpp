/*
 * Runs the shared book update checks on SQLite, one fresh shelf per test, then tests the SGF
 * helpers directly on literal strings. The merge tests compare whole results, line breaks
 * included, and exact error texts; the last test covers which SGFs count as having a move.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/recognition/recognition_book_update.h"
#include "eklo_book/editor/recognition/tests/recognition_book_update_checks.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

QString error_of(const std::function<void()> &f) {
    return eklo::testing::error_message<eklo::core::ValueError>(f, "no error");
}

} // namespace

TEST(RecognitionBookUpdate, AnswersTasksAndSharedRows) {
    fx::SqliteTestShelf s;
    fx::check_answers_tasks_and_shared_rows(s.shelf);
}

TEST(RecognitionBookUpdate, AFailingPairWritesNothing) {
    fx::SqliteTestShelf s;
    fx::check_a_failing_pair_writes_nothing(s.shelf);
}

TEST(RecognitionBookUpdate, AFailingTocLookUpIsHarmless) {
    fx::SqliteTestShelf s;
    fx::check_a_failing_toc_lookup_is_harmless(s.shelf);
}

TEST(RecognitionBookUpdate, OddTaskPagesPairWithEvenAnswerPages) {
    fx::SqliteTestShelf s;
    fx::check_odd_task_pages_pair_with_even_answer_pages(s.shelf);
}

TEST(RecognitionBookUpdate, ARowOfAnotherBookIsRefused) {
    fx::SqliteTestShelf s;
    fx::check_a_row_of_another_book_is_refused(s.shelf);
}

TEST(RecognitionBookUpdate, Merges) {
    const QString task = "(;GM[1]AB[aa]\n(;B[bb])(;B[cc]))";
    // The answer's root node, AB[aa]MN[3], is left out; what follows it, W[dd];B[ee], joins as the
    // last variation after B[bb] and B[cc].
    EXPECT_EQ(_merge_recognized_answer_variation(task, "(;AB[aa]MN[3];W[dd];B[ee])", 2),
              "(;GM[1]AB[aa]\n(;B[bb])\n(;W[dd];B[ee]))\n");
    // The last argument is 3 while the task has one variation: the answer still lands right after
    // it, with no filler between.
    EXPECT_EQ(_merge_recognized_answer_variation("(;GM[1]AB[aa](;B[bb]))", "(;AB[aa];W[dd])", 3),
              "(;GM[1]AB[aa]\n(;B[bb])\n(;W[dd]))\n");
    // The escaped bracket in the comment does not end its value, and both variations of the answer
    // are added in their order.
    EXPECT_EQ(_merge_recognized_answer_variation("  (;GM[1]C[a\\]b])", "(;(;W[dd])(;W[ee]))", 0),
              "(;GM[1]C[a\\]b]\n(;W[dd])\n(;W[ee]))\n");
    // Here the recognised root replaces the old one and its move B[rr] is dropped, while the old
    // variations stay.
    EXPECT_EQ(_merge_recognized_task_position(task, "(;GM[1]AB[ss];B[rr])"), "(;GM[1]AB[ss]\n(;B[bb])\n(;B[cc]))\n");
    EXPECT_EQ(_merge_recognized_task_position("(;GM[1])", "(;AB[ss])"), "(;AB[ss])\n");

    EXPECT_EQ(error_of([] { _merge_recognized_answer_variation("(;GM[1])", "(;AB[aa])", 1); }),
              "recognized answer SGF has no move branch");
    EXPECT_EQ(error_of([] { _merge_recognized_answer_variation("(x)", "(;W[aa])", 1); }),
              "task or answer SGF has no root node");
    EXPECT_EQ(error_of([] { _merge_recognized_task_position("(;GM[1])", "()"); }),
              "existing or recognized task SGF has no root node");
    EXPECT_EQ(error_of([] { _merge_recognized_task_position("(;GM[1]", "(;AB[aa])"); }), "Unbalanced SGF collection");
}

TEST(RecognitionBookUpdate, MovesOnAPoint) {
    // Set-up stones are no move, nor is a pass, written as B[] or as tt; a move in the root node
    // beside a comment counts.
    for (const auto &[sgf, move] :
         {std::pair{"(;AB[aa])", false}, std::pair{"(;AB[aa];B[])", false}, std::pair{"(;AW[aa]C[x];W[])", false},
          std::pair{"(;GM[1]; B [ab])", true}, std::pair{"(;C[x]W[ss])", true}, std::pair{"(;B[tt])", false}})
        EXPECT_EQ(recognized_sgf_has_move(sgf), move) << sgf;
}
