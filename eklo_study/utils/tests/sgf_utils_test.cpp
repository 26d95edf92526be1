/*
 * Checks the text form of a variation in both directions: the exact strings the writers give,
 * values that survive writing and reading back, and what the readers do with missing or odd parts.
 * Points are pairs of letters counted from 1, so 4 is "d" and 19 is "s", and comments are keyed by
 * the 0-based index of their move.
 */
#include "eklo_study/utils/sgf_utils.h"

#include <gtest/gtest.h>

using namespace eklo::study;

TEST(VariationSgf, WrittenFormIsExact) {
    EXPECT_EQ(create_variation_sgf({{"B", 4, 4}, {"W", 16, 16}}, "Main line", {{1, "Good"}}, "joseki"),
              "(;FF[4]GM[1]SZ[19]C[Main line]SF[joseki];B[dd];W[pp]C[Good])");
    EXPECT_EQ(create_variation_sgf({}), "(;FF[4]GM[1]SZ[19]SF[joseki])");
    EXPECT_EQ(moves_to_sgf({}), "");
    // A move at -1, -1 is written as "__". A comment that is present but empty still gives C[],
    // while a move without an entry gets no C at all.
    EXPECT_EQ(moves_to_sgf({{"B", -1, -1}, {"W", 1, 19}}, {{0, ""}}), ";B[__]C[];W[as]");
    EXPECT_EQ(create_variation_sgf({{"B", 4, 4}}, "a]b", {{0, "c]d"}}),
              "(;FF[4]GM[1]SZ[19]C[a\\]b]SF[joseki];B[dd]C[c\\]d])");
}

TEST(VariationSgf, CommentsRoundTrip) {
    const QStringList texts = {"plain",
                               "with ] bracket",
                               "with ; and ( )",
                               "ends with backslash \\",
                               "backslash before \\] bracket",
                               "Русский текст",
                               "two\nlines",
                               ""};
    for (const QString &text : texts) {
        // One text serves as the comment of the variation and of the second move, so its escaping
        // is tried in the root node and in a move node.
        const QString sgf = create_variation_sgf({{"B", 4, 4}, {"W", -1, -1}}, text, {{1, text}}, "better_white");
        const VariationSgf read = parse_variation_sgf(sgf);
        EXPECT_EQ(read.variation_comment, text) << sgf.toStdString();
        EXPECT_EQ(read.move_comments.value(1), text) << sgf.toStdString();
        EXPECT_EQ(read.moves, (QList<VariationMove>{{"B", 4, 4}, {"W", -1, -1}}));
        EXPECT_EQ(read.side_flag, "better_white");
    }
}

TEST(VariationSgf, ReadingDefaultsAndMoveNodes) {
    const VariationSgf empty = parse_variation_sgf("");
    EXPECT_TRUE(empty.moves.isEmpty());
    EXPECT_EQ(empty.side_flag, "joseki");
    EXPECT_EQ(empty.variation_comment, "");

    // Without GM[1] there is no root and so no moves.
    EXPECT_TRUE(parse_variation_sgf("(;FF[4];B[dd])").moves.isEmpty());
    const VariationSgf first_comment = parse_variation_sgf("(;FF[4]GM[1]SZ[19]SF[joseki];B[dd]C[first];W[pp])");
    EXPECT_EQ(first_comment.variation_comment, "");
    EXPECT_EQ(first_comment.move_comments, (MoveComments{{0, "first"}}));
    // Nodes that are not moves do not count.
    const auto [moves, comments] = sgf_to_moves(";B[dd];C[note];W[ppp];W[qq]C[x];B[`a]");
    // The note node and W[ppp] take no index, so W[qq] is move 1 and its comment has key 1. The
    // backtick is the character before "a" and reads as 0.
    EXPECT_EQ(moves, (QList<VariationMove>{{"B", 4, 4}, {"W", 17, 17}, {"B", 0, 1}}));
    EXPECT_EQ(comments, (MoveComments{{1, "x"}}));
    EXPECT_TRUE(sgf_to_moves("   ").first.isEmpty());
}
