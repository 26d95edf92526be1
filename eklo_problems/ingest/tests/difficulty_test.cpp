#include "eklo_problems/ingest/difficulty.h"

#include "eklo_core/errors.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::problems;

namespace {

template <typename F>
QString error_of(F &&f) {
    try {
        f();
    } catch (const eklo::core::ValueError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

TEST(Difficulty, RatingsAndRanks) {
    const std::pair<int, const char *> ranks[] = {{0, "Undefined"}, {1, "30k"},   {100, "30k"}, {101, "29k"},
                                                  {3000, "1k"},     {3001, "1d"}, {3900, "9d"}};
    for (const auto &[rating, rank] : ranks) EXPECT_EQ(rating_to_rank(rating), rank) << rating;
    EXPECT_EQ(error_of([] { rating_to_rank(3901); }), "rating must be between 0 and 3900");
    EXPECT_EQ(error_of([] { rating_to_rank(-1); }), "rating must be between 0 and 3900");

    const std::pair<const char *, int> ratings[] = {
        {"0 \u2014 Undefined", 0},
        {" unknown ", 0},
        {"12 kyu?", 1850},
        {"3K+", 2750},
        {"4D", 3350},
        {"15k", 1550},
        {"30k", 50},
        {"1k", 2950},
        {"1d", 3050},
        {"9 dan", 3850},
    };
    for (const auto &[rank, rating] : ratings) EXPECT_EQ(rank_to_rating(QString::fromUtf8(rank)), rating) << rank;
    EXPECT_EQ(rank_to_rating("15k", false), 1501);

    EXPECT_EQ(error_of([] { rank_to_rating("31k"); }), "kyu rank out of range: '31k'");
    EXPECT_EQ(error_of([] { rank_to_rating("10 dan"); }), "dan rank out of range: '10 dan'");
    EXPECT_EQ(error_of([] { rank_to_rating("99999999999k"); }), "kyu rank out of range: '99999999999k'");
    EXPECT_EQ(error_of([] { rank_to_rating("strong"); }), "unrecognized rank: 'strong'");
    EXPECT_EQ(error_of([] { rank_to_rating("12kyuu"); }), "unrecognized rank: '12kyuu'");
}

TEST(Difficulty, Groups) {
    const std::pair<int, const char *> groups[] = {
        {0, "Unknown"},         {1000, "Beginner"},           {1001, "Elementary"},
        {2300, "Intermediate"}, {2301, "Upper Intermediate"}, {3100, "Advanced"},
        {3101, "Expert"},       {3501, "Professional"}};
    for (const auto &[rating, group] : groups) EXPECT_EQ(difficulty_group_for_rating(rating), group) << rating;
    EXPECT_EQ(rating_for_difficulty_group("  upper intermediate "), 2550);
    EXPECT_EQ(error_of([] { rating_for_difficulty_group("Hard"); }), "unknown difficulty group: 'Hard'");

    const NormalizedRating r = normalize_rating(std::nullopt, QStringLiteral("5k"));
    EXPECT_EQ(r.rating, 2550);
    EXPECT_EQ(r.rank, "5k");
    EXPECT_EQ(r.group, "Upper Intermediate");
    EXPECT_EQ(normalize_rating(3200).group, "Expert");
    EXPECT_EQ(error_of([] { normalize_rating(std::nullopt); }), "unrecognized rank: ''");
}

TEST(Difficulty, OutsideSourceRules) {
    EXPECT_FALSE(rating_is_uncertain("goproblems", QStringLiteral("12 kyu")));
    EXPECT_TRUE(rating_is_uncertain("goproblems", QStringLiteral("12 kyu?")));
    EXPECT_TRUE(rating_is_uncertain("goproblems", std::nullopt));
    EXPECT_TRUE(rating_is_uncertain("goproblems", QStringLiteral("  ")));
    EXPECT_TRUE(rating_is_uncertain("101weiqi", QStringLiteral("5k")));

    const QString no_moves = QStringLiteral("(;SZ[19]AB[aa])");
    EXPECT_TRUE(external_record_has_answers("goproblems", no_moves));
    EXPECT_FALSE(external_record_has_answers("101weiqi", no_moves));
    EXPECT_TRUE(external_record_has_answers("101weiqi", QStringLiteral("(;SZ[19]AB[aa];B[bb])")));
    EXPECT_FALSE(external_record_has_answers("goproblems", QStringLiteral(" ")));
    EXPECT_FALSE(external_record_has_answers("goproblems", std::nullopt));
}
