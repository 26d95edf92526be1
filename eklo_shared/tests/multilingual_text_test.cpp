/*
 * Pins how one string carries texts in several languages. Reading picks the section for a language
 * and falls back when it is missing; joining builds the string from a map of language code to
 * text, with line breaks between the parts of a comment and bars between those of a title. The
 * rows are independent of one another.
 */
#include "eklo_shared/sgf/multilingual_text.h"

#include <gtest/gtest.h>

using namespace eklo::shared;

// A missing language gives the EN section, so "uk" reads "Save the corner"; with no EN there, "ja"
// gets the RU text. The backslash and n typed as two characters also part two sections, but stay
// untouched in a text that has none, such as the path row.
TEST(MultilingualText, SectionOfTheLanguageWithFallbacks) {
    struct Case {
        const char *text;
        const char *language;
        const char *expected;
    } cases[] = {
        {"EN: Save the corner\nRU: Спасите угол", "ru", "Спасите угол"},
        {"EN: Save the corner\nRU: Спасите угол", "RU", "Спасите угол"},
        {"EN: Save the corner\nRU: Спасите угол", "uk", "Save the corner"},
        {"RU: Спасите угол\nUK: Врятуйте кут", "ja", "Спасите угол"},
        {"EN: two\nlines\nKO: 한국어", "en", "two\nlines"},
        {"EN: old form\\nRU: старая форма", "ru", "старая форма"},
        {"  plain text  ", "ru", "plain text"},
        // Codes outside the six languages are comment text, and a text without sections keeps
        // its line breaks and backslashes as they are.
        {"D4: the key point\nBlack lives", "en", "D4: the key point\nBlack lives"},
        {"OK: fine", "en", "OK: fine"},
        {"Path C:\\new\r\nnext", "en", "Path C:\\new\r\nnext"},
        {"", "en", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(comment_for_language(QString::fromUtf8(c.text), c.language), QString::fromUtf8(c.expected)) << c.text;
    }
}

TEST(MultilingualText, JoinedInTheFixedOrder) {
    // The map is ordered by its keys, so en, ru, uk in the result is the function's own doing.
    // Here "de" is dropped, yet English keeps its prefix because the map held more than the one
    // entry.
    EXPECT_EQ(join_comment_sections({{"uk", "Б"}, {"en", " A "}, {"de", "x"}}), "EN: A\nUK: Б");
    EXPECT_EQ(join_comment_sections({{"en", "only"}}), "only");
    EXPECT_EQ(join_comment_sections({{"ru", "текст"}}), "RU: текст");
    EXPECT_EQ(join_title_sections({{"ru", " Верно "}, {"en", "Correct"}, {"ja", ""}}), "EN:Correct|RU:Верно");
    EXPECT_EQ(join_title_sections({{"en", "Correct"}}), "Correct");
    struct Case {
        const char *name;
        QMap<QString, QString> texts;
        QString comment, title;
    };
    const Case cases[] = {
        {"English alone, as stored", {{"en", "Save the corner "}}, "Save the corner ", "Save the corner "},
        {"another language alone keeps its prefix", {{"ru", " Спасите угол "}}, "RU: Спасите угол", "RU:Спасите угол"},
        {"blank texts are dropped", {{"en", "A"}, {"ru", "  "}, {"uk", "B"}}, "EN: A\nUK: B", "EN:A|UK:B"},
        {"English beside a blank text is prefixed", {{"en", "A"}, {"ru", " "}}, "EN: A", "EN:A"},
        {"codes outside the six are never packed", {{"de", "x"}}, "", ""},
        {"the packing order, not the map's", {{"uk", "X"}, {"en", "Y"}}, "EN: Y\nUK: X", "EN:Y|UK:X"},
        {"nothing", {}, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both joins get the same map, so a row shows where they differ: a comment has a blank
        // after the colon and a title has none. English alone comes back untrimmed, with its
        // trailing blank.
        EXPECT_EQ(join_comment_sections(c.texts), c.comment);
        EXPECT_EQ(join_title_sections(c.texts), c.title);
    }
    // Reading back undoes the join: the prefixes are gone and the map holds just the two languages
    // present.
    const QMap<QString, QString> sections = comment_sections("EN: A\nUK: Б");
    EXPECT_EQ(sections.value("uk"), "Б");
    EXPECT_EQ(sections.size(), 2);
}
