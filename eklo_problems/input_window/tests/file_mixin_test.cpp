// A node's texts packed for SGF, and one language's text looked up.
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/input_window/file_mixin.h"

#include <gtest/gtest.h>

using namespace eklo::problems::input_window;
using eklo::problems::LanguageTexts;

namespace {
// Sets the entries in the order written, which lets a case hand over uk before en and still expect
// English first.
LanguageTexts texts(std::initializer_list<std::pair<QString, QString>> entries) {
    LanguageTexts t;
    for (const auto &[code, text] : entries) t.set(code, text);
    return t;
}
} // namespace

// The order is en, ru, uk, cn, ja, ko. English alone is written as it is, without prefix or
// trimming; any other content gets a prefix for each language and is trimmed. Comments put a space
// after the colon and join with a line break, titles use no space and join with "|". A blank text
// leaves no empty part behind: A, blank, B gives "EN:A|UK:B".
TEST(MultilingualSgfText, PackingFollowsTheFixedOrderAndDropsBlankAndUnknownTexts) {
    struct Case {
        const char *name;
        LanguageTexts map;
        QString comment, title;
    };
    const Case cases[] = {
        {"English alone keeps its trailing space", texts({{"en", "Save the corner "}}), "Save the corner ",
         "Save the corner "},
        {"Russian alone is prefixed and trimmed", texts({{"ru", "Спасите угол "}}), "RU: Спасите угол",
         "RU:Спасите угол"},
        {"a blank middle language", texts({{"en", "A"}, {"ru", " "}, {"uk", "B"}}), "EN: A\nUK: B", "EN:A|UK:B"},
        {"only a code outside the six", texts({{"de", "Ecke"}}), "", ""},
        {"packing order, not map order", texts({{"uk", "X"}, {"en", "Y"}}), "EN: Y\nUK: X", "EN:Y|UK:X"},
        {"every language", texts({{"ko", "ㄱ"}, {"ja", "日"}, {"cn", "中"}, {"uk", "ї"}, {"ru", "ж"}, {"en", "e"}}),
         "EN: e\nRU: ж\nUK: ї\nCN: 中\nJA: 日\nKO: ㄱ", "EN:e|RU:ж|UK:ї|CN:中|JA:日|KO:ㄱ"},
        {"an empty map", LanguageTexts{}, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(_format_multilang_comment(c.map), c.comment);
        EXPECT_EQ(_format_multilang_title(c.map), c.title);
    }
}

// Codes match in either letter case. A language without a text, an empty code and an empty map all
// give "", even when another language has a text that could be shown.
TEST(MultilingualSgfText, OneLanguageHasNoFallback) {
    const LanguageTexts map = texts({{"en", "Q"}, {"ru", "В"}});
    EXPECT_EQ(_get_comment_for_language(map, "EN"), "Q");
    EXPECT_EQ(_get_title_for_language(map, "ru"), "В");
    EXPECT_EQ(_get_comment_for_language(map, "fr"), "");
    EXPECT_EQ(_get_comment_for_language(map, ""), "");
    EXPECT_EQ(_get_title_for_language(LanguageTexts{}, "en"), "");
}
