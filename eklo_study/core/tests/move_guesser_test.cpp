/*
 * Checks the counting of guesses and the measure of distance. The attempts of the current move are
 * reset between moves, while the totals behind the averages run on for the guesser's whole life.
 */
#include "eklo_study/core/move_guesser.h"

#include <gtest/gtest.h>

using eklo::study::MoveGuesser;

TEST(MoveGuesser, CountsAttemptsAndSuccesses) {
    MoveGuesser guesser;
    // Three misses use up the default limit, but the limit only reports: a fourth guess is still
    // judged and counted.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(guesser.check_guess(1, 1, 5, 5).first);
    EXPECT_FALSE(guesser.has_attempts_left());
    EXPECT_EQ(guesser.check_guess(5, 5, 5, 5), std::make_pair(true, 0));
    auto stats = guesser.get_statistics();
    EXPECT_EQ(stats.current_attempts, 4);
    EXPECT_EQ(stats.success_count, 1);
    EXPECT_EQ(stats.first_try_count, 0);
    EXPECT_EQ(stats.total_moves_attempted, 4);
    EXPECT_DOUBLE_EQ(stats.avg_attempts, 4.0);
    EXPECT_DOUBLE_EQ(stats.first_try_rate, 0.0);

    guesser.reset_attempts();
    EXPECT_TRUE(guesser.has_attempts_left());
    EXPECT_TRUE(guesser.check_guess(2, 2, 2, 2).first);
    // Five guesses over two successes average 2.5, and one of the two came at the first try, hence
    // 50%.
    stats = guesser.get_statistics();
    EXPECT_EQ(stats.first_try_count, 1);
    EXPECT_EQ(stats.total_moves_attempted, 5);
    EXPECT_DOUBLE_EQ(stats.first_try_rate, 50.0);
    EXPECT_DOUBLE_EQ(stats.avg_attempts, 2.5);
}

// Both rates divide by the successes, so a lone miss must give 0 and not a division by zero.
TEST(MoveGuesser, StatisticsAreZeroWithoutSuccess) {
    MoveGuesser guesser(1);
    guesser.check_guess(0, 0, 1, 0);
    const auto stats = guesser.get_statistics();
    EXPECT_DOUBLE_EQ(stats.first_try_rate, 0.0);
    EXPECT_DOUBLE_EQ(stats.avg_attempts, 0.0);
    EXPECT_FALSE(guesser.has_attempts_left());
}

TEST(MoveGuesser, FeedbackFollowsTheDistance) {
    struct Case {
        int gx, gy, cx, cy;
        QString text;
    };
    // The wording changes at 1, 2, 4 and 6 steps, counted as columns plus rows: (3, 3) to (9, 8)
    // is 6 + 5 = 11.
    const std::vector<Case> cases = {
        {4, 4, 4, 4, QStringLiteral("Correct! \u2713")},     {4, 4, 4, 5, "Very close! (1 intersection away)"},
        {4, 4, 5, 5, "Close! (2 intersections away)"},       {3, 3, 5, 4, "Close! (3 intersections away)"},
        {0, 0, 4, 0, "Not quite... (4 intersections away)"}, {0, 0, 2, 3, "Not quite... (5 intersections away)"},
        {0, 0, 6, 0, "Far off! (6 intersections away)"},     {3, 3, 9, 8, "Far off! (11 intersections away)"},
    };
    for (const auto &c : cases) {
        MoveGuesser guesser;
        const auto [correct, distance] = guesser.check_guess(c.gx, c.gy, c.cx, c.cy);
        EXPECT_EQ(correct, distance == 0);
        EXPECT_EQ(MoveGuesser::get_feedback_message(distance), c.text) << distance;
    }
}

TEST(MoveGuesser, DistanceKinds) {
    // The default adds both offsets, 3 + 4 = 7; the Euclidean kind takes the root of 9 + 16.
    EXPECT_DOUBLE_EQ(MoveGuesser::calculate_distance(0, 0, 3, 4), 7.0);
    EXPECT_DOUBLE_EQ(MoveGuesser::calculate_distance(0, 0, 3, 4, QStringLiteral("euclidean")), 5.0);
}
