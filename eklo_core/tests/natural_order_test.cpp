// The natural order of names: digit runs by value, letter case ignored, a number before a text.
#include "eklo_core/natural_order.h"

#include <gtest/gtest.h>

namespace eklo::core {
namespace {

// Each pair is checked both ways round, so the order must be strict: a comparison that called both
// sides less would fail.
TEST(NaturalOrder, PairsInOrder) {
    // 2 is less than 10 by value, so a2 precedes a10; with case ignored, a10 precedes B1. A text
    // that is the start of another comes first, as "x" before "x1".
    const std::pair<const char *, const char *> before[] = {
        {"a2.dgr", "a10.dgr"}, {"a10.dgr", "B1.dgr"}, {"9.DGR", "10.dgr"}, {"10.dgr", "a.dgr"},
        {"3-9", "3-10"},       {"x", "x1"},           {"x1", "xa"},        {"", "0"},
    };
    for (const auto &[first, second] : before) {
        EXPECT_TRUE(natural_less(QString(first), QString(second))) << first << " < " << second;
        EXPECT_FALSE(natural_less(QString(second), QString(first))) << second << " < " << first;
    }
    // Equal keys: case only, or leading zeros.
    for (const auto &[a, b] : {std::pair("Abc7", "aBC7"), std::pair("07", "7")})
        EXPECT_EQ(natural_key(a), natural_key(b)) << a;
}

TEST(NaturalOrder, PathsFolderByFolder) {
    // Folders are compared one at a time: "a/z" precedes "a-b" because "a" is less than "a-b",
    // though a plain text comparison would put "-" before "/". In the fourth pair folder 9 against
    // 10 decides before the file names are looked at.
    const std::pair<const char *, const char *> before[] = {
        {"p/9.sgf", "p/10.sgf"}, {"a/bc", "ab/c"}, {"a/z", "a-b"}, {"/b/9/z.sgf", "/b/10/x.sgf"}, {"a", "a/b"},
    };
    for (const auto &[first, second] : before) {
        EXPECT_TRUE(natural_path_less(QString(first), QString(second))) << first << " < " << second;
        EXPECT_FALSE(natural_path_less(QString(second), QString(first))) << second << " < " << first;
    }
    // Paths that differ only in letter case are a tie: neither is less.
    EXPECT_FALSE(natural_path_less("D/Problem3.sgf", "d/problem3.sgf"));
    EXPECT_FALSE(natural_path_less("d/problem3.sgf", "D/Problem3.sgf"));
}

TEST(NaturalOrder, PathsSortByTheirFileNamesKeepingTiesInOrder) {
    QStringList paths{"/z/b10.dgr", "/a/b9.dgr", "/m/B9.dgr", "/b/a.dgr"};
    // b9 and B9 are equal by name, so /a/b9.dgr must stay ahead of /m/B9.dgr as in the input; the
    // folders play no part.
    sort_by_file_name(paths);
    EXPECT_EQ(paths, (QStringList{"/b/a.dgr", "/a/b9.dgr", "/m/B9.dgr", "/z/b10.dgr"}));
}

} // namespace
} // namespace eklo::core
