#include "eklo_games_db/utils/rank_codes.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using eklo::games::rank_code_from_text;

namespace {

TEST(RankCodeFromText, BuiltInReading) {
    struct Case {
        const char *text;
        std::optional<int> code;
    } cases[] = {
        {"9p", 19},
        {"9P", 19},
        {"1 p", 11},
        {" 3 P and more", 13},
        {"9d", 9},
        {"9 D", 9},
        {"1d+", 1},
        {"30k", -30},
        {"1k", -1},
        {"15k", -15},
        {" 7 K ", -7},
        {"AI 10 dan", 100},
        {"ai10d", 100},
        {"10p-AI", 100},
        {"10pai", 100},
        {"10p ai", 100},
        {"Kisei", 19},
        {"HONORARY MEIJIN", 19},
        {"Honorary Zuvuri", 19},
        {"9 dan", {}},
        {"5 kyu", {}},
        {"10p", {}},
        {"1dan", {}},
        {"pro", {}},
        {"9pro", {}},
        {"0k", {}},
        {"31k", {}},
        {"05k", {}},
        {"1k+", {}},
        {"15 kyu", {}},
        {"", {}},
        {"   ", {}},
        {"AI 10 dans", {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(rank_code_from_text(QString::fromUtf8(c.text)), c.code) << c.text;
    }
    // A CJK character is a letter: "9p" followed by one is not a rank by the leading rule.
    EXPECT_EQ(rank_code_from_text(QStringLiteral("9p段")), std::nullopt);
    EXPECT_EQ(rank_code_from_text(QStringLiteral("9d 段")), 9);
}

// What the importer reads when no rule of the rules table takes a text: servers' marks of an
// uncertain rank and ranks written as words.
TEST(RankCodeFromOtherForms, MarksAndWords) {
    struct Case {
        const char *text;
        std::optional<int> code;
    } cases[] = {
        {"13k*", -13},
        {"14k*", -14},
        {"1d*", 1},
        {"2k?", -2},
        {"1k+", -1},
        {"9p*", 19},
        {"9 dan", 9},
        {"1dan", 1},
        {"3 Dan*", 3},
        {"5 kyu", -5},
        {"1 kyu", -1},
        {"15 kyu", -15},
        {"9p", 19},
        {"30k", -30},
        {"10p", {}},
        {"10 dan", {}},
        {"31 kyu", {}},
        {"9 dan pro", {}},
        {"13k**", {}},
        {"*", {}},
        {"", {}},
        {"pro", {}},
        {"0 kyu", {}},
        // Asian servers' forms: amateur dan and kyu in characters, a professional after "P"
        {"9段", 9},
        {"1段", 1},
        {"9단", 9},
        {"5级", -5},
        {"12級", -12},
        {"3급", -3},
        {"P9", 19},
        {"P8段", 18},
        {"P9p", 19},
        {"p1", 11},
        {"P10", {}},
        {"10段", {}},
        {"9段*", 9},
        {"P", {}},
        {"段", {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(eklo::games::rank_code_from_other_forms(QString::fromUtf8(c.text)), c.code) << c.text;
    }
}

} // namespace
