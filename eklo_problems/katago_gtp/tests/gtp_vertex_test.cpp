/*
 * Fixes the mapping between board points and GTP vertices. Points count rows from the top and
 * vertices from the bottom, so the board height is needed both ways, while the width only bounds
 * what may be read. Columns are single letters without I, which gives 25 of them; whatever has no
 * place in that scheme or on the board raises ValueError.
 */
#include "eklo_core/errors.h"
#include "eklo_problems/katago_gtp/gtp_vertex.h"

#include <gtest/gtest.h>

namespace eklo::problems::katago {
namespace {

struct VertexCase {
    go::Point point;
    int height;
    const char *vertex;
};

class VertexBothWays : public ::testing::TestWithParam<VertexCase> {};

TEST_P(VertexBothWays, PointToVertexAndBack) {
    const VertexCase &c = GetParam();
    EXPECT_EQ(point_to_vertex(c.point, c.height), c.vertex);
    // The height is passed as the width too, so a case must have a column no greater than its
    // height.
    EXPECT_EQ(vertex_to_point(QString(c.vertex), c.height, c.height), c.point);
}

// The row flips as height + 1 - y: on 19 rows y = 4 gives 16, and y = 19 gives 1.
INSTANTIATE_TEST_SUITE_P(Boards, VertexBothWays,
                         ::testing::Values(VertexCase{{4, 4}, 19, "D16"}, VertexCase{{1, 19}, 19, "A1"},
                                           VertexCase{{9, 1}, 19, "J19"},    // "I" is left out
                                           VertexCase{{19, 1}, 19, "T19"},   // the top right corner
                                           VertexCase{{1, 1}, 13, "A13"},    // 9 x 13: rows from the bottom
                                           VertexCase{{25, 25}, 25, "Z1"})); // the last column there is

TEST(GtpVertex, ReadingTakesAnyCaseAndStrayBlanks) {
    EXPECT_EQ(vertex_to_point(u"d16", 19, 19), (go::Point{4, 4}));
    EXPECT_EQ(vertex_to_point(u" Q3 ", 19, 19), (go::Point{16, 17}));
}

TEST(GtpVertex, UnreadableVerticesAndColumnsPastTheAlphabetFail) {
    // Empty, half a vertex, the left-out letter I, two letters, a word and a non-Latin letter all
    // fail alike.
    for (const char *bad : {"", "D", "16", "I5", "AB12", "PASS", "Ω4"})
        EXPECT_THROW(vertex_to_point(QString::fromUtf8(bad), 19, 19), core::ValueError) << bad;
    // Column 26 has no letter left and column 0 lies before A.
    EXPECT_THROW(point_to_vertex({26, 1}, 26), core::ValueError);
    EXPECT_THROW(point_to_vertex({0, 1}, 19), core::ValueError);
}

// A vertex the alphabet knows but the board has not is no move: "Z9" on 19 x 19 is not (25, 11).
TEST(GtpVertex, VerticesOffTheBoardFail) {
    const struct {
        const char *vertex;
        int width;
        int height;
    } cases[] = {{"Z9", 19, 19}, {"U1", 19, 19}, {"A20", 19, 19}, {"A0", 19, 19},
                 {"K5", 9, 13},  {"A14", 9, 13}, {"E 99", 9, 9}};
    // Width and height are checked apart: K is column 10 and fails on 9 columns, while A14 fails
    // on 13 rows.
    for (const auto &c : cases) {
        EXPECT_THROW(vertex_to_point(QString::fromUtf8(c.vertex), c.width, c.height), core::ValueError) << c.vertex;
    }
    EXPECT_EQ(vertex_to_point(u"J13", 9, 13), (go::Point{9, 1}));
    EXPECT_EQ(vertex_to_point(u"A1", 9, 13), (go::Point{1, 13}));
}

TEST(GtpVertex, TokenPairGivesTheFlippedAndTheDirectRow) {
    // The second token keeps the row number as it is: y = 4 gives D16 flipped and D4 direct.
    EXPECT_EQ(coord_token_pair({4, 4}, 19), (std::pair<QString, QString>{"D16", "D4"}));
    EXPECT_EQ(coord_token_pair({1, 1}, 13), (std::pair<QString, QString>{"A13", "A1"}));
}

TEST(GtpVertex, PassAndResignAreScreenedInAnyCase) {
    EXPECT_TRUE(is_pass_or_resign(u"pass"));
    EXPECT_TRUE(is_pass_or_resign(u"RESIGN"));
    EXPECT_FALSE(is_pass_or_resign(u"P4"));
}

} // namespace
} // namespace eklo::problems::katago
