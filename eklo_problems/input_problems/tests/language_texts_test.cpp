// A node's texts per language: the mirrors, what is shown and stored for a language, the edit of
// every language at once, the next language and the language settings read back.
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/input_problems/language_detection.h"
#include "eklo_problems/input_problems/language_texts.h"

#include <gtest/gtest.h>

using namespace eklo::problems::input;
using eklo::problems::ProblemNode;
using eklo::problems::ProblemPosition;

namespace {
std::unique_ptr<ProblemNode> node() { return std::make_unique<ProblemNode>(ProblemPosition{}); }
} // namespace

TEST(LanguageTexts, TheMirrorTakesEnglishElseTheFirstLanguageElseNothing) {
    auto n = node();
    // Russian goes in before Ukrainian, and that order decides the mirror while there is no
    // English.
    store_shown_comment(*n, "ru", "Русский");
    store_shown_comment(*n, "uk", "Український");
    EXPECT_EQ(n->comment, "Русский") << "no English: the first entry";
    store_shown_comment(*n, "en", "English");
    EXPECT_EQ(n->comment, "English");
    // Storing an empty text takes that language's entry out, so after the three rounds the map is
    // empty and the mirror has nothing left to copy.
    for (const char *code : {"en", "ru", "uk"}) {
        n->comment = n->comments_by_lang.get(code); // what the box showed
        store_shown_comment(*n, code, "");
    }
    EXPECT_TRUE(n->comments_by_lang.empty());
    EXPECT_EQ(n->comment, "");

    store_shown_title(*n, "uk", "Х");
    EXPECT_EQ(n->title, "Х");
    // Blanks alone count as an empty title, and true reports that the node changed. The title is
    // optional and loses its value, whereas the comment above merely becomes an empty string.
    EXPECT_TRUE(store_shown_title(*n, "uk", "  "));
    EXPECT_TRUE(n->titles_by_lang.empty());
    EXPECT_FALSE(n->title.has_value()) << "an emptied title leaves no title";
}

TEST(LanguageTexts, AMirrorShownForALanguageIsNeverStoredUnderIt) {
    auto n = node();
    store_shown_comment(*n, "en", "Save the corner");
    EXPECT_EQ(shown_comment(*n, "ru"), "Save the corner");
    struct Case {
        const char *box;
        // Serves as the expected return value and also tells whether "ru" gets an entry of its
        // own.
        bool changes;
    } cases[] = {{"Save the corner", false}, {"  Save the corner \n", false}, {"Спасите угол", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        // A fresh node for each case, so a Russian text stored by one cannot decide the next.
        auto m = node();
        store_shown_comment(*m, "en", "Save the corner");
        EXPECT_EQ(store_shown_comment(*m, "ru", c.box), c.changes);
        EXPECT_EQ(m->comments_by_lang.get("ru").isEmpty(), !c.changes);
        // Holds in the third case as well: the Russian text gets its entry, but the mirror keeps
        // following English.
        EXPECT_EQ(m->comment, "Save the corner");
    }
    n->title = "Plain";
    EXPECT_EQ(shown_title(*n, "uk"), "Plain") << "a node without per-language titles shows its single title";
    // Compared after trimming, " Plain " equals the title shown, so nothing is stored.
    EXPECT_FALSE(store_shown_title(*n, "uk", " Plain "));
}

TEST(LanguageTexts, EditingEveryLanguageStoresTrimmedTextsAndDropsEmptyOnes) {
    auto n = node();
    store_shown_comment(*n, "en", "Old");
    store_shown_title(*n, "ru", "Старое");
    // Each edit holds code, title and comment. The Russian comment comes back empty although
    // shown_comment would offer "Old" for it, since fallbacks are left out here.
    EXPECT_EQ(language_edits(*n, {"ru", "en", "ja"}),
              (QList<LanguageEdit>{{"ru", "Старое", ""}, {"en", "", "Old"}, {"ja", "", ""}}))
        << "own texts only, in the asked order";
    // Both texts of each listed language are replaced: English loses "Old" and gains a title,
    // while Russian loses its title and gains a comment.
    store_language_edits(*n, {{"ru", "", " Новое "}, {"en", " Title ", ""}, {"ja", "題", "問題"}});
    EXPECT_EQ(n->comments_by_lang.entries(),
              (std::vector<std::pair<QString, QString>>{{"ru", "Новое"}, {"ja", "問題"}}));
    // With the English comment gone the mirror falls to the first entry left, Russian; the title
    // mirror takes the new English one.
    EXPECT_EQ(n->comment, "Новое");
    EXPECT_EQ(n->title, "Title");
    EXPECT_EQ(n->titles_by_lang.get("ru"), "");
}

TEST(LanguageTexts, NextLanguageAndTheSettingsReadBack) {
    const QStringList enabled{"en", "ru", "uk"};
    // The last enabled language wraps round to the first.
    EXPECT_EQ(next_enabled_language(enabled, "uk"), "en");
    EXPECT_EQ(next_enabled_language(enabled, "en"), "ru");
    EXPECT_EQ(next_enabled_language(enabled, "ko"), "en") << "a current language that is not enabled";
    EXPECT_EQ(next_enabled_language({}, "en"), std::nullopt);

    struct Case {
        const char *name;
        QVariant value;
        QStringList enabled, dropped;
    };
    // A missing value or one of the wrong type gives the default three, but an empty list stays
    // empty. Codes are case-sensitive, so "RU" is dropped, and the number 3 is reported as "3".
    // The second "ja" vanishes without being reported.
    const Case cases[] = {
        {"missing", QVariant(), {"en", "ru", "uk"}, {}},
        {"not a list", QVariant("en"), {"en", "ru", "uk"}, {}},
        {"empty list", QVariantList{}, {}, {}},
        {"kept in its order, each once", QVariantList{"ja", "en", "ja"}, {"ja", "en"}, {}},
        {"unknown codes and other types left out", QVariantList{"de", 3, "RU", "ko"}, {"ko"}, {"de", "3", "RU"}},
        {"a string list", QStringList{"uk", "cn"}, {"uk", "cn"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList dropped;
        EXPECT_EQ(enabled_languages_setting(c.value, &dropped), c.enabled);
        EXPECT_EQ(dropped, c.dropped);
    }
    EXPECT_EQ(current_language_setting("ja"), "ja");
    // An unknown code and a value that is not a string both fall back to English.
    EXPECT_EQ(current_language_setting("fr"), "en");
    EXPECT_EQ(current_language_setting(5), "en");
    EXPECT_EQ(language_edit_name("cn"), "中文");
    // A code without a known name is shown in capitals.
    EXPECT_EQ(language_edit_name("fr"), "FR");
}

TEST(LanguageDetection, TaggedTotalsFirstThenTheLettersOfPlainTexts) {
    struct Case {
        const char *name;
        std::vector<std::pair<QString, QString>> tagged; // on the root, then its child
        QString plain;                                   // the child's plain comment
        std::optional<QString> detected;
    };
    // At 0.3 a letter, 17 Latin letters score 5.1 and are enough, while 10 score 3.0 and are not.
    // In the "de" case the dropped tag leaves no text to judge, so nothing is detected.
    const Case cases[] = {
        {"40 Russian and 30 English characters", {{"en", QString(30, u'a')}, {"ru", QString(40, u'ж')}}, "", "ru"},
        {"equal totals: the first met", {{"uk", QString(5, u'ї')}, {"en", QString(5, u'a')}}, "", "uk"},
        {"tags of other codes are dropped", {{"de", QString(50, u'a')}}, "", std::nullopt},
        {"10 Latin letters", {}, "abcdefghij", std::nullopt},
        {"17 Latin letters score 5.1", {}, "abcdefghijklmnopq", "en"},
        {"a few Ukrainian letters among Cyrillic ones", {}, QStringLiteral("Чорні починають і живуть"), "ru"},
        {"Korean", {}, QStringLiteral("흑선 백사 정답입니다"), "ko"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto root = node();
        ProblemNode *child = root->add_child(ProblemPosition{});
        // The tagged texts all go on the root and the plain one on the child, so the plain cases
        // pass only if detection walks down the tree.
        for (const auto &[code, text] : c.tagged) root->comments_by_lang.set(code, text);
        child->comment = c.plain;
        EXPECT_EQ(detect_tree_language(root.get()), c.detected);
    }
}
