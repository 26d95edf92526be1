/*
 * Runs the shared book update checks on a PostgreSQL schema, one test for each check. Every test
 * builds its own PgTestShelf and hands its shelf to the check, so the assertions live in the
 * shared functions and the SQLite tests run the same ones.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/recognition/tests/recognition_book_update_checks.h"

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

TEST(RecognitionBookUpdatePg, AnswersTasksAndSharedRows) {
    fx::PgTestShelf s;
    // GTEST_SKIP returns from the test body, so the check below runs only when the shelf is
    // usable.
    if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_answers_tasks_and_shared_rows(s.shelf);
}

TEST(RecognitionBookUpdatePg, AFailingPairWritesNothing) {
    fx::PgTestShelf s;
    if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_a_failing_pair_writes_nothing(s.shelf);
}

TEST(RecognitionBookUpdatePg, AFailingTocLookUpIsHarmless) {
    fx::PgTestShelf s;
    if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_a_failing_toc_lookup_is_harmless(s.shelf);
}

TEST(RecognitionBookUpdatePg, OddTaskPagesPairWithEvenAnswerPages) {
    fx::PgTestShelf s;
    if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_odd_task_pages_pair_with_even_answer_pages(s.shelf);
}

TEST(RecognitionBookUpdatePg, ARowOfAnotherBookIsRefused) {
    fx::PgTestShelf s;
    if (!s.ok()) GTEST_SKIP() << "no PostgreSQL test server";
    fx::check_a_row_of_another_book_is_refused(s.shelf);
}
