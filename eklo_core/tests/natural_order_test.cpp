// The natural order of names: digit runs by value, letter case ignored, a number before a text.
#include "eklo_core/natural_order.h"

#include <gtest/gtest.h>

namespace eklo::core {
namespace {

TEST(NaturalOrder, PairsInOrder) {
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

TEST(NaturalOrder, PathsSortByTheirFileNamesKeepingTiesInOrder) {
    QStringList paths{"/z/b10.dgr", "/a/b9.dgr", "/m/B9.dgr", "/b/a.dgr"};
    sort_by_file_name(paths);
    EXPECT_EQ(paths, (QStringList{"/b/a.dgr", "/a/b9.dgr", "/m/B9.dgr", "/z/b10.dgr"}));
}

} // namespace
} // namespace eklo::core
