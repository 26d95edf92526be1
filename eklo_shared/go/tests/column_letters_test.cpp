/*
 * Checks column letters in both directions over edge values and unreadable text.
 */
#include "eklo_shared/go/column_letters.h"

#include <gtest/gtest.h>

namespace eklo::go {
namespace {

TEST(ColumnLetters, LettersSkipIBothWays) {
    // The table brackets the gap at I: H is 8, J is 9, so 25 columns end at Z.
    const std::pair<int, const char *> table[] = {{1, "A"}, {8, "H"}, {9, "J"}, {19, "T"}, {25, "Z"}};
    for (const auto &[column, text] : table) {
        EXPECT_EQ(column_letter(column), QString::fromLatin1(text)) << column;
        EXPECT_EQ(column_of_letter(QString::fromLatin1(text)), column) << text;
        EXPECT_EQ(column_of_letter(QString::fromLatin1(text).toLower()), column) << text;
    }
    for (int column : {0, -1, 26}) EXPECT_TRUE(column_letter(column).isEmpty()) << column;
    // Text that names no column gives 0, which is no column number itself.
    for (const char *text : {"I", "i", "", "AB", "1", "Ä"})
        EXPECT_EQ(column_of_letter(QString::fromUtf8(text)), 0) << text;
    EXPECT_EQ(column_of_letter(u" K "), 10);
}

} // namespace
} // namespace eklo::go
