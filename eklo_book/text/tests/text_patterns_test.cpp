/*
 * Runs the text patterns and character tables on short samples and compares what comes out with
 * fixed lists. The sample texts mix tokens with near misses, so a pattern that grows too wide
 * fails here just as one that grows too narrow does. The stone table is checked at the first and
 * last character of its number ranges.
 */
#include "eklo_book/text/text_patterns.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book;

namespace {

// Every whole match of the pattern in the text, in order.
QStringList matches(const QRegularExpression &pattern, const QString &text) {
    QStringList found;
    for (auto it = pattern.globalMatch(text); it.hasNext();) found << it.next().captured(0);
    return found;
}

} // namespace

TEST(TextPatterns, TokensFoundInPageTexts) {
    // The near misses carry the rules: pg5б is no link because a Cyrillic letter also continues
    // the word, and 12345 splits into 123 and 45 because one move number takes at most three
    // characters.
    const struct {
        const char *name;
        const QRegularExpression &pattern;
        const char *text;
        QStringList found;
    } cases[] = {
        {"diagram, upper case only",
         DIAGRAM_TOKEN_PATTERN(),
         "a @DIAGRAM2:Задача 5@ @diagram3:x@ @DIAGRAM4:@",
         {"@DIAGRAM2:Задача 5@", "@DIAGRAM4:@"}},
        {"page link, whole words", PAGE_LINK_PATTERN(), "см. pg12, PG7 pg12345 apg3 pg5б pg0", {"pg12", "PG7", "pg0"}},
        {"special, any case",
         SPECIAL_TOKEN_PATTERN(),
         "@diagram1:x@ pg4 @GoMark:black_triangle@ @GOMARK:x1@",
         {"@diagram1:x@", "pg4", "@GoMark:black_triangle@"}},
        {"inline, longest marks first",
         INLINE_STYLE_TOKEN_PATTERN(),
         "***a*** **b** *c* *d\ne*",
         {"***a***", "**b**", "*c*"}},
        {"bold only, alone", BOLD_ONLY_TOKEN_PATTERN(), "**a** ***b*** x**e** **c\nd**", {"**a**", "**e**"}},
        {"OCR move number", OCR_MOVE_NUMBER_TOKEN(), "З5 lО б 12345", {"З5", "lО", "б", "123", "45"}},
    };
    for (const auto &c : cases) EXPECT_EQ(matches(c.pattern, QString::fromUtf8(c.text)), c.found) << c.name;

    const QRegularExpressionMatch token = DIAGRAM_TOKEN_PATTERN().match("@DIAGRAM12:@");
    EXPECT_EQ(token.captured(1), "12");
    EXPECT_EQ(token.captured(2), "") << "an empty label is a token";
}

TEST(TextPatterns, OcrCharacterMaps) {
    // Characters without an entry pass through unchanged, here the blanks and the Latin d and e.
    EXPECT_EQ(translate_characters(QString::fromUtf8("АвСьД d e"), OCR_GO_LABEL_TRANSLATION()), "abcbd d e");
    EXPECT_EQ(translate_characters(QString::fromUtf8("ЗОoІl|б7x"), OCR_MOVE_DIGIT_TRANSLATION()), "30011167x");
}

TEST(TextPatterns, NumberedStoneSymbols) {
    const auto &symbols = NUMBERED_STONE_SYMBOLS();
    // Twenty black stones, ten from 0x2776 and ten from 0x24EB, plus thirty white ones, twenty
    // from 0x2460 and ten from 0x24F5.
    EXPECT_EQ(symbols.size(), 50);
    const struct {
        char32_t character;
        bool black;
        int number;
    } cases[] = {{0x2776, true, 1},  {0x277F, true, 10},  {0x24EB, true, 11}, {0x24F4, true, 20},
                 {0x2460, false, 1}, {0x2473, false, 20}, {0x24F5, false, 1}, {0x24FE, false, 10}};
    for (const auto &c : cases) {
        // ASSERT ends the test at a missing character, so the lookups below run on present keys.
        ASSERT_TRUE(symbols.contains(c.character)) << int(c.character);
        EXPECT_EQ(symbols[c.character].black, c.black) << int(c.character);
        EXPECT_EQ(symbols[c.character].number, c.number) << int(c.character);
    }
    EXPECT_FALSE(symbols.contains(0x24EA)) << "circled zero is no stone";
}
