/*
 * Checks the text rules around machine translation from Russian to Ukrainian: repairing an
 * editor's answer, building term pairs from thesaurus cards, hinting at terms that were not used,
 * carrying over capital initials, and turning a scope into a page range. Most rules are given as
 * tables of inputs with the exact expected text. Refusals are compared by message through
 * message_of().
 */
#include "eklo_book/editor/translator_core.h"
#include "eklo_book/editor/translator_terms.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::translator;
namespace th = eklo::book::thesaurus;

namespace {

// Aliases are set only when given, so a plain card has no alias entry at all rather than an empty
// list.
th::ThesaurusEntry card(const char *ru, const char *uk, QStringList uk_aliases = {}) {
    th::ThesaurusEntry e;
    e.terms = {{"ru", QString::fromUtf8(ru)}, {"uk", QString::fromUtf8(uk)}};
    if (!uk_aliases.isEmpty()) e.aliases = {{"uk", uk_aliases}};
    return e;
}

// A call that does not throw yields a marker text, so a missing refusal shows up as an ordinary
// mismatch.
QString message_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const eklo::core::Error &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(EditorAnswers, RepairedToATextThatValidates) {
    // A lead-in is dropped when a blank line follows it, not when it shares the line with the
    // text. A written "\n" becomes a line break unless the source has one written out too. A
    // missing closing "**" is added when the source's marks pair up; with three marks in the
    // source the answer stays as it is. A lost heading is taken from the reference.
    const struct {
        const char *source, *target, *reference, *expected;
    } cases[] = {
        {"Ход 3.", "Here is the edited text:\n\nХід 3.", nullptr, "Хід 3."},
        {"Ход 3.", "Here is the edited text: Хід 3.", nullptr, "Here is the edited text: Хід 3."},
        {"Ход 3.\nДалее.", "\"Хід 3.\\nДалі.\"", nullptr, "Хід 3.\nДалі."},
        {"Ход 3.\nДалее.", "Хід 3.\\nДалі.", nullptr, "Хід 3.\nДалі."},
        {"Ход 3 \\n.\nДалее.", "Хід 3 \\n. Далі.", nullptr, "Хід 3 \\n. Далі."},
        {"Это **важно**", "Це **важливо", nullptr, "Це **важливо**"},
        {"Это ** и **важно**", "Це ** і **важливо", nullptr, "Це ** і **важливо"},
        {"## Задача 12. Захват\nТекст 1", "Захоплення\nТекст 1", "## Задача 12. Захоплення\nТекст 1",
         "## Задача 12. Захоплення\nТекст 1"},
        {"# Глава\n\nТекст 1", "Текст 1", "# Розділ\n\nТекст 1", "# Розділ\n\nТекст 1"},
    };
    for (const auto &c : cases) {
        const std::optional<QString> reference = c.reference ? std::optional<QString>(QString::fromUtf8(c.reference))
                                                             : std::nullopt;
        EXPECT_EQ(normalize_editor_text(QString::fromUtf8(c.source), QString::fromUtf8(c.target), reference),
                  QString::fromUtf8(c.expected))
            << c.target;
    }
}

TEST(TermPairs, FromCardsWithOverridesAndVariants) {
    const QList<th::ThesaurusEntry> cards = {card("атари", "атарі"), card("нидан-банэ", "нідан-бане", {"нідан бане"}),
                                             card("Ко", "ко"), card("", "")};
    // The card with empty terms yields no pair, and the override adds a term that no card has.
    const QList<TermPair> pairs = glossary_pairs(cards, {{"Шичо", "січо"}});
    QStringList text;
    for (const auto &[ru, uk] : pairs) text << ru + "=" + uk;
    // A hyphenated term is also listed with a space and joined up, all leading to the preferred
    // translation and not the alias. The order ignores case, which puts "Ко" between "атари" and
    // "нидан".
    EXPECT_EQ(text, QStringList({"атари=атарі", "Ко=ко", "нидан банэ=нідан-бане", "нидан-банэ=нідан-бане",
                                 "ниданбанэ=нідан-бане", "Шичо=січо"}));
    const QList<TermPair> variants = glossary_pairs({card("нидан банэ", "нідан-бане", {"нідан бане"})}, {}, true);
    EXPECT_EQ(variants, QList<TermPair>({{"нидан банэ", "нідан-бане"}}));
    // Picks the variant closest in spelling to the Russian term; the last argument is not returned
    // in either call, as a near enough variant exists.
    EXPECT_EQ(closest_term_variant("нидан-банэ", {"нідан-бане"}, "pref"), QStringLiteral("нідан-бане"));
    EXPECT_EQ(closest_term_variant("сэмэаи", {"семеаі", "зовсім інше"}, "pref"), QStringLiteral("семеаі"));

    // The terms differ only in case but have different translations. The override for "атари" does
    // not settle the clash, and the message names the other spelling.
    const QList<th::ThesaurusEntry> conflicting = {card("атари", "атарі"), card("Атари", "шах")};
    EXPECT_EQ(message_of([&] {
                  glossary_pairs(conflicting, {{"атари", "атарі"}});
              }),
              QStringLiteral("Conflicting Ukrainian translations for: Атари"));
    EXPECT_EQ(message_of([&] { glossary_pairs({card("а\tб", "x")}); }),
              QStringLiteral("A glossary term contains a tab or line break."));
}

TEST(TermPairs, HintsAndCapitalInitials) {
    const QList<TermPair> pairs = {{"атари", "атарі"}};
    // The term is found in the source regardless of case, and its translation is missing from the
    // target.
    EXPECT_EQ(terminology_issues("Это Атари.", "Це шах.", pairs),
              QStringList{"Term to review: атари → атарі (word form may differ)"});
    EXPECT_TRUE(terminology_issues("Это Атари.", "Це АТАРІ.", pairs).isEmpty());
    // "атарист" merely begins with the term, so only whole words count.
    EXPECT_TRUE(terminology_issues("Это атарист.", "Це шах.", pairs).isEmpty());

    // The first letter is raised at the start of a sentence, even past a quote mark or bold marks
    // and even if the source has it small, and where the source has a capital mid-sentence. The
    // text stays as it is when the source uses both forms of the term, or when its line count
    // differs from the target's.
    const struct {
        const char *source, *target, *expected;
    } cases[] = {
        {"атари — это", "атарі — це…", "Атарі — це…"},
        {"Это Атари.", "Це атарі.", "Це Атарі."},
        {"Так. атари", "Так. «атарі", "Так. «Атарі"},
        {"**атари**", "**атарі**", "**Атарі**"},
        {"Атари и атари", "це атарі і атарі", "це атарі і атарі"},
        {"Атари\nещё", "атарі", "атарі"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(preserve_term_initials(QString::fromUtf8(c.source), QString::fromUtf8(c.target), pairs),
                  QString::fromUtf8(c.expected))
            << c.target;
}

TEST(Scopes, PageRangesOfEachScope) {
    // Pages 4, 6 and 7 are missing on purpose: a range is given by its ends and may span such
    // gaps.
    const QList<int> pages = {1, 2, 3, 5, 8, 9};
    EXPECT_EQ(scope_range(pages, 3, "Current page"), qMakePair(3, 3));
    EXPECT_EQ(scope_range(pages, 3, "Book"), qMakePair(1, 9));
    EXPECT_EQ(scope_range(pages, 3, "Book", {}, 5), qMakePair(5, 9));
    EXPECT_EQ(scope_range(pages, 3, "Page range", {}, 2, 8), qMakePair(2, 8));
    // A section runs to the page before the next start, so 2 to 5 - 1 = 4, even though page 4 is
    // not in the list. The repeated start 5 does no harm.
    EXPECT_EQ(scope_range(pages, 4, "Chapter (H1)", {2, 5, 5}), qMakePair(2, 4));
    // No start follows 5, so the last section runs to the last page, 9.
    EXPECT_EQ(scope_range(pages, 8, "Paragraph (H2)", {2, 5}), qMakePair(5, 9));
    EXPECT_EQ(message_of([&] {
                  scope_range(pages, 1, "Paragraph (H2)", {2, 5});
              }),
              QStringLiteral("No section starts at or before this page. Select a page range."));
    EXPECT_EQ(message_of([&] { scope_range(pages, 3, "Book", {}, 10); }),
              QStringLiteral("Enter a valid starting page for Book scope."));
    // In turn: the end lies before the start, the start lies before the first page, and the end
    // lies past the last page.
    for (const auto &[s, e] : {std::pair{5, 2}, std::pair{0, 3}, std::pair{2, 10}})
        EXPECT_EQ(message_of([&] { scope_range(pages, 3, "Page range", {}, s, e); }),
                  QStringLiteral("Enter a valid page range."));
    // A start without an end is refused here, while the Book scope above fills in the last page by
    // itself.
    EXPECT_EQ(message_of([&] { scope_range(pages, 3, "Page range", {}, 2); }),
              QStringLiteral("Enter a valid page range."));
}
