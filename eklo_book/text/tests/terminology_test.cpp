/*
 * Checks how terms are folded for comparison, spelled in compound forms and scored for likeness,
 * and that a refresh calls the hook only while one is set.
 */
#include "eklo_book/text/terminology.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book;

TEST(Terminology, NormalizedTermsFoldFully) {
    EXPECT_EQ(normalize_term("  Straße \t  Groß\n"), QStringLiteral("strasse gross"));
    EXPECT_EQ(normalize_term("АТАРИ"), QStringLiteral("атари"));
    EXPECT_EQ(normalize_term(""), QString());
}

TEST(Terminology, CompoundFormsOfHyphenatedWords) {
    EXPECT_EQ(compound_forms("нидан-банэ"), QStringList({"нидан-банэ", "нидан банэ", "ниданбанэ"}));
    // The first hyphen is U+2010 and the second an ASCII one. Each place can be a hyphen, a space
    // or nothing, which makes 3 × 3 = 9 forms, and the original spelling comes first as the tenth.
    EXPECT_EQ(compound_forms("a‐b-c"),
              QStringList({"a‐b-c", "a-b-c", "a-b c", "a-bc", "a b-c", "a b c", "a bc", "ab-c", "ab c", "abc"}));
    for (const char *alone : {"a-b-c-d", "3-3", "san-san3", "нидан банэ", "-x", "x"})
        EXPECT_EQ(compound_forms(QString::fromUtf8(alone)), QStringList{QString::fromUtf8(alone)}) << alone;
}

TEST(Terminology, GestaltRatio) {
    // The common block "bcd" has 3 letters: 2 × 3 / (4 + 4) = 0.75.
    EXPECT_DOUBLE_EQ(similarity_ratio("abcd", "bcde"), 0.75);
    EXPECT_DOUBLE_EQ(similarity_ratio("", ""), 1.0);
    EXPECT_DOUBLE_EQ(similarity_ratio("abc", ""), 0.0);
    // the longest block first, then both sides: "ab" and "cd" of "abxcd" in "abcd"
    EXPECT_DOUBLE_EQ(similarity_ratio("abxcd", "abcd"), 8.0 / 9.0);
    // a crossing order matches one block only
    EXPECT_DOUBLE_EQ(similarity_ratio("ab", "ba"), 0.5);
    int calls = 0;
    set_terminology_refresh_hook([&] { ++calls; });
    refresh_terminology();
    set_terminology_refresh_hook({});
    refresh_terminology();
    EXPECT_EQ(calls, 1);
}
