/*
 * Checks SGF points and move values against a table, then writes and rereads points on a 52x52
 * board, 1-based and 0-based.
 */
#include "eklo_shared/go/sgf_codec.h"

#include <gtest/gtest.h>

using namespace eklo::go;

namespace {

TEST(SgfCodec, ReadsPointsAndPassesOnEveryBoardSize) {
    struct Case {
        const char *value;
        BoardSize size;
        sgf::MoveValueKind kind;
        Point point;
    };
    using K = sgf::MoveValueKind;
    // "tt" is point (20, 20) where the board has it and a pass otherwise: a play on 20x20, but a
    // pass on 25x19, which has no row 20. Other points off the board are Invalid, such as "ja",
    // column 10, on 9x9.
    const Case cases[] = {
        {"aa", {19, 19}, K::Play, {1, 1}},   {"sa", {19, 19}, K::Play, {19, 1}},  {"", {19, 19}, K::Pass, {}},
        {"tt", {19, 19}, K::Pass, {}},       {"tt", {9, 9}, K::Pass, {}},         {"tt", {20, 20}, K::Play, {20, 20}},
        {"tt", {25, 19}, K::Pass, {}},       {"zz", {26, 26}, K::Play, {26, 26}}, {"AZ", {52, 52}, K::Play, {27, 52}},
        {"ZZ", {52, 52}, K::Play, {52, 52}}, {"ja", {9, 9}, K::Invalid, {}},      {"a", {19, 19}, K::Invalid, {}},
        {"abc", {19, 19}, K::Invalid, {}},   {"a1", {19, 19}, K::Invalid, {}},    {"aA", {19, 19}, K::Invalid, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const sgf::MoveValue v = sgf::parse_move_value(QString::fromLatin1(c.value), c.size);
        EXPECT_EQ(v.kind, c.kind);
        if (c.kind == K::Play) {
            EXPECT_EQ(v.point, c.point);
        }
    }
}

TEST(SgfCodec, WritesWhatItReadsInBothCountings) {
    const BoardSize big(52, 52);
    for (int x = 1; x <= 52; ++x) {
        // Steps of 17 give rows 1, 18, 35 and 52: both ends, and both lower-case and capital
        // letters.
        for (int y = 1; y <= 52; y += 17) {
            const QString text = sgf::point_text({x, y});
            ASSERT_EQ(sgf::parse_point(text, big), (Point{x, y}));
            ASSERT_EQ(sgf::point_text_zero_based(x - 1, y - 1), text);
            ASSERT_EQ(sgf::parse_point_zero_based(text, 52, 52), QPoint(x - 1, y - 1));
        }
    }
    EXPECT_EQ(sgf::point_text({27, 1}), "Aa");
    // Coordinates out of range give empty text, which parse_move_value would read as a pass.
    EXPECT_EQ(sgf::point_text({0, 1}), "");
    EXPECT_EQ(sgf::point_text({53, 1}), "");
    EXPECT_EQ(sgf::move_text(Move::pass(Color::White)), "");
    EXPECT_EQ(sgf::move_text({Color::Black, Point{4, 16}}), "dp");
}

} // namespace
