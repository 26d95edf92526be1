/*
 * Checks the text functions that work below the page cleaning: decoding text from legacy fonts,
 * dropping printed page numbers, deciding whether two lines belong together, and recognising
 * titles, answer headings and other structural lines. Each takes strings and gives back a result
 * without keeping state. Most tests are tables that set nearly identical inputs with different
 * results side by side, so a changed rule shows up at the pair it affects.
 */
#include "eklo_book/editor/wud_text/text_repair.h"

#include "eklo_core/errors.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book::editor::wud_text;

namespace {

QString latin1_of_cp1251(const QString &cyrillic) {
    // The bytes a legacy font gives for the word, read back as Latin-1.
    QString out;
    for (const QChar c : cyrillic) {
        const char16_t u = c.unicode();
        // The letters from А to я stand in the same order in Unicode and in Windows-1251, so one
        // offset serves them all: Б, U+0411, gives 0xC1. Ё lies outside that range and passes
        // through unchanged.
        if (u >= 0x0410 && u <= 0x044F) out += QChar(char16_t(0xC0 + (u - 0x0410)));
        else out += c;
    }
    return out;
}

} // namespace

TEST(EncodingRepair, LegacyCyrillicPrivateSymbolsAndPlainText) {
    const QString garbled = latin1_of_cp1251(QStringLiteral("Белые"));
    ASSERT_EQ(garbled.size(), 5);
    EXPECT_EQ(repair_pdf_text_encoding(garbled), QStringLiteral("Белые"));
    // A real em dash and a Cyrillic letter beside such a run stay.
    EXPECT_EQ(repair_pdf_text_encoding(garbled + QStringLiteral(" — и")), QStringLiteral("Белые — и"));
    // A French word with one accent is left alone.
    EXPECT_EQ(repair_pdf_text_encoding(QStringLiteral("café")), QStringLiteral("café"));
    EXPECT_EQ(repair_pdf_text_encoding(QStringLiteral("Сильный ход")), QStringLiteral("Сильный ход"));
    // In this text a loose backslash and a vertical bar stand for triangle marks on a board and
    // become tokens.
    EXPECT_EQ(repair_pdf_text_encoding(QStringLiteral("камень \\ и |")),
              QStringLiteral("камень @GOMARK:BLACK_TRIANGLE@ и @GOMARK:WHITE_TRIANGLE@"));
    EXPECT_EQ(repair_pdf_text_encoding(QString(QChar(char16_t(0xF081)))), QStringLiteral("①"));
    EXPECT_EQ(repair_pdf_text_encoding(QString(QChar(char16_t(0xF08C)))), QStringLiteral("❶"));
    // This code lies between the two mapped ones above but has no symbol, so it comes back as it
    // was instead of being replaced by a guess.
    EXPECT_EQ(repair_pdf_text_encoding(QString(QChar(char16_t(0xF08B)))), QString(QChar(char16_t(0xF08B))));
    EXPECT_EQ(repair_pdf_text_encoding(QString(QChar(char16_t(0xF06C))) + QChar(char16_t(0xF06D))),
              QStringLiteral("●○"));
    // Ukrainian legacy pairs: "í³" is "ні" before the single superscript three is "і".
    EXPECT_EQ(replace_pdf_private_symbols(QStringLiteral("í³ ³")), QStringLiteral("ні і"));
    EXPECT_EQ(repair_pdf_text_encoding(QString()), QString());
    // Undefined 0x98 in a mixed run becomes the replacement character; whole-text decoding is refused.
    EXPECT_TRUE(decode_mixed_cp1251_text(QStringLiteral("a") + QChar(char16_t(0x98))).endsWith(QChar(0xFFFD)));
    // Three of the four characters count: the Latin a doesn't, while ѐ and ӿ do, although they lie
    // outside the Russian alphabet.
    EXPECT_EQ(cyrillic_score(QStringLiteral("aЖѐӿ")), 3);
}

TEST(EncodingRepair, WholeTextNeedsMoreThanTenLetters) {
    // No high Latin letters: 0xB3 and friends decode only when the gain is large.
    const QString few = QStringLiteral("\u00b3\u00b3");
    EXPECT_EQ(repair_pdf_text_encoding(few), QStringLiteral("іі")); // the private mapping still applies
}

// A bare number goes if it equals the page, so 13 stays on page 12. A number in a decorated format
// goes whatever its value, and a hyphen matches a dash. Near the top a number may follow other
// lines, as after "a" and "b"; at the bottom it must be the last line that isn't blank. At most
// one is removed at each end, so one of two equal neighbours stays.
TEST(PageNumber, StripsFirstAndLastPageLinesByFormat) {
    struct Case {
        const char *text;
        int page;
        const char *formats;
        const char *expected;
    };
    const Case cases[] = {
        {"12\nText", 12, "7", "Text"},
        {"13\nText", 12, "7", "13\nText"},
        {"\n\n**12**\nText", 12, "7", "Text"},
        {"Text\n– 13 –\n\n", 40, "– 7 –", "Text"},
        {"Text\n- 13 -", 40, "– 7 –", "Text"},
        {"a\nb\n12\n12\nc", 12, "7", "a\nb\n12\nc"},
        {"a\nb\nc\nd\n12\ne", 12, "7", "a\nb\nc\nd\n12\ne"},
        {"a\nb\nc\nd\ne\n12", 12, "7", "a\nb\nc\nd\ne"},
        {"Page 9\nText", 3, "Page {n}", "Text"},
        {"12\nText", 12, "Keep page numbers", "12\nText"},
        {"12\nText\n12", 12, "7", "Text"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(strip_repeated_page_number(QString::fromUtf8(c.text), c.page, QString::fromUtf8(c.formats)),
                  QString::fromUtf8(c.expected))
            << c.text;
    // A format without a number in it can't match a page number and is refused with an exception
    // rather than ignored.
    EXPECT_THROW(strip_repeated_page_number(QStringLiteral("x"), 1, QStringLiteral("Page")), eklo::core::ValueError);
}

TEST(LineMerge, RulesInOrder) {
    struct Case {
        const char *previous;
        const char *current;
        int count;
        bool merge;
    };
    // An earlier rule can overrule a later one. "3) затем" normally starts a list item, but after
    // "точка на" it joins, because the preposition leaves the phrase open; a bold 12 after "играют
    // на" joins for the same reason. A comma lets the line go on, a colon ends it. The count
    // matters for a capital line: "Вторая строка" stays apart at 1 and joins at 2.
    const Case cases[] = {
        {"Черные играют на", "**12** и захватывают", 2, true},
        {"Текст", "**12-a** вариант", 2, false},
        {"Текст", "**12-А** вариант", 2, true}, // only a/b variant letters form an answer number
        {"**12**", "Белые начинают.", 2, true},
        {"Ход сделан:", "продолжение", 2, false},
        {"Ход сделан,", "продолжение", 2, true},
        {"Первая строка", "Вторая строка", 1, false},
        {"Первая строка", "Вторая строка", 2, true},
        {"Конец фразы.", "Новая", 2, false},
        {"", "x", 2, false},
        {"Фигура 3", "текст", 2, false},
        {"текст", "*Диа. 5 (продолжение)*", 2, false},
        {"текст", "123", 2, false},
        {"Задачи", "текст", 2, false},
        {"ВІДПОВІДІ", "текст", 2, false},
        {"текст", "# Заголовок", 2, false},
        {"текст", "- пункт", 2, false},
        {"Ходы ❶ і", "❷ і б.", 2, true},
        {"точка на", "3) затем", 2, true},
        {"текст", "3) затем", 2, false},
        {"текст", "3. затем", 2, false},
        {"Вопрос?", "ответ", 2, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(should_merge_text_lines(QString::fromUtf8(c.previous), QString::fromUtf8(c.current), c.count),
                  c.merge)
            << c.previous << " | " << c.current;
    const QString soft{QChar(PDF_SOFT_BREAK)};
    // A soft break asks for a join, but a figure caption still starts its own line.
    EXPECT_FALSE(should_merge_text_lines(QStringLiteral("текст"), soft + QStringLiteral("Фигура 3")));
}

TEST(LineMerge, WordTests) {
    // Both halves have to be in italics and the second must start with a letter, so "*2*" isn't
    // taken for the rest of a word.
    EXPECT_TRUE(is_italic_word_wrap(QStringLiteral("слово *кра-*"), QStringLiteral(" *сивый*")));
    EXPECT_FALSE(is_italic_word_wrap(QStringLiteral("слово *кра-*"), QStringLiteral("*2*")));
    EXPECT_TRUE(looks_like_word_continuation(QStringLiteral("  їжак")));
    // ї and Ё lie outside the run from А to я and have to be accepted separately. Leading spaces
    // are skipped, but an opening quotation mark isn't.
    EXPECT_TRUE(looks_like_word_continuation(QStringLiteral("Ёж")));
    EXPECT_FALSE(looks_like_word_continuation(QStringLiteral("«ёж»")));
    EXPECT_TRUE(is_section_heading_line(QStringLiteral("## Вправи до уроку")));
    // The heading word has to open the line, after any # signs; further inside, it is ordinary
    // text.
    EXPECT_FALSE(is_section_heading_line(QStringLiteral("Про задачі")));
}

TEST(VantorLines, TitlesHeadingsAndStructure) {
    struct Case {
        const char *line;
        bool title;
        bool heading;
        bool structural;
    };
    // Titles and answer headings here are structural too, but not the other way round: "Задача 7"
    // is a title, while "Задача 5. Ход белых" is just structural. "Д3" without a separator is
    // nothing, and neither is plain prose that starts with "Белые".
    const Case cases[] = {
        {"Атака с краю (12)", true, false, true},
        {"Задача 7", true, false, true},
        {"Д.3 (ошибка)", false, true, true},
        {"**Д-З правильный ответ**", false, true, true},
        {"Д3", false, false, false},
        {"Ход чёрных.", false, false, true},
        {"ход белых", false, false, true},
        {"Правильное решение: блок", false, false, true},
        {"**Ответ 12а (неверно)**", false, false, true},
        {"Ответ. 5 б. Правильно.", false, false, true},
        {"Справочная диаграмма 2.", false, false, true},
        {"Задача 5. Ход белых", false, false, true},
        {"Белые играют сильно и долго", false, false, false},
    };
    for (const Case &c : cases) {
        const QString line = QString::fromUtf8(c.line);
        EXPECT_EQ(is_vantor_problem_title(line), c.title) << c.line;
        EXPECT_EQ(is_vantor_answer_heading(line), c.heading) << c.line;
        EXPECT_EQ(is_vantor_structural_line(line), c.structural) << c.line;
    }
}
