/*
 * Pins the expected results of three functions for a game's first move number: reading it from a
 * loose value, finding it in SGF text and writing it into the root node. The tests share no state,
 * so table rows can be added or moved freely.
 */
#include "eklo_shared/sgf/move_numbering.h"

#include <gtest/gtest.h>

using namespace eklo::shared;

// The default passes the same floor as the value: "x" with default -2 falls back to -2 and comes
// out as 1. A QVariant holding the double 2.0 counts as unreadable and gives the default 3.
TEST(MoveNumbering, CoerceReadsWholeNumbersAndNeverGoesBelowOne) {
    struct Case {
        QVariant value;
        int default_value;
        int expected;
    } cases[] = {
        {QString("7"), 1, 7},  {QString("  12 "), 1, 12}, {QString("+3"), 1, 3}, {QString("-5"), 1, 1},
        {QString("0"), 4, 1},  {QString("x"), 4, 4},      {QString(""), 9, 9},   {QString("2.5"), 6, 6},
        {QVariant(), 5, 5},    {QVariant(8), 1, 8},       {QVariant(-8), 3, 1},  {QVariant(2.0), 3, 3},
        {QString("7"), -2, 7}, {QString("x"), -2, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(coerce_move_number_start(c.value, c.default_value), c.expected) << c.value.toString().toStdString();
    }
}

TEST(MoveNumbering, ExtractFindsTheFirstWellFormedMn) {
    EXPECT_EQ(extract_move_number_start(u""), 1);
    EXPECT_EQ(extract_move_number_start(u"(;SZ[19];B[aa])", 3), 3);
    EXPECT_EQ(extract_move_number_start(u"(;SZ[19];B[aa]MN[41];W[bb]MN[50])"), 41);
    EXPECT_EQ(extract_move_number_start(u"(;MN[ 4];B[aa]MN[9])"), 9); // blanks do not read as digits here
    EXPECT_EQ(extract_move_number_start(u"(;MN[0])"), 1);
    EXPECT_EQ(extract_move_number_start(u"C[MN[12]]"), 12); // anywhere in the text, comments too
}

// Start 7 leaves the later node's MN[3] standing, while start 1 also strips MN[4] from the second
// node. MN[3] inside C[...] is comment text and has to survive both.
TEST(MoveNumbering, SetWritesTheRootAndRemovesWhenOne) {
    struct Case {
        const char *sgf;
        int start;
        const char *expected;
    } cases[] = {
        {"(;SZ[19];B[aa])", 5, "(;MN[5]SZ[19];B[aa])"},
        {"(;SZ[19]MN[3];B[aa])", 12, "(;SZ[19]MN[12];B[aa])"},
        {"( ;SZ[19]C[MN[3]];B[aa]MN[3])", 7, "( ;MN[7]SZ[19]C[MN[3]];B[aa]MN[3])"},
        {"(;SZ[19]MN[3];B[aa]MN[4];W[bb])", 1, "(;SZ[19];B[aa];W[bb])"},
        {"(;SZ[19]C[MN[3\\]]MN[3];B[aa])", 0, "(;SZ[19]C[MN[3\\]];B[aa])"},
        {"no tree", 5, "no tree"},
    };
    for (const Case &c : cases) EXPECT_EQ(set_move_number_start(c.sgf, c.start), c.expected) << c.sgf;
}
