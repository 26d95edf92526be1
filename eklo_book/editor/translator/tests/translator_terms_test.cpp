/*
 * Checks the functions that repair editor answers, build and check glossary pairs, choose page
 * ranges and carry translated titles into the table of contents. Most tests are tables of input
 * and expected output with no stored state. Expected failures go through one helper that turns the
 * error into its message, so the wording is compared too. In the contents tests the output of one
 * step feeds the next: translated page headings become jobs for contents entries, and those jobs
 * then update the printed contents pages.
 */
#include "eklo_book/editor/translator/translator_core.h"
#include "eklo_book/editor/translator/translator_terms.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::translator;
namespace th = eklo::book::thesaurus;

namespace {

th::ThesaurusEntry card(const char *ru, const char *uk, QStringList uk_aliases = {}) {
    th::ThesaurusEntry e;
    e.terms = {{"ru", QString::fromUtf8(ru)}, {"uk", QString::fromUtf8(uk)}};
    if (!uk_aliases.isEmpty()) e.aliases = {{"uk", uk_aliases}};
    return e;
}

// Returns a marker when f does not throw, so a missing error shows up as a readable mismatch. Only
// the project's own Error is caught; other exceptions go on to the test framework.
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
    // An introduction is dropped only when it is a paragraph of its own. A written-out \n becomes
    // a line break unless the source contains that sequence itself. A missing closing ** is added
    // where the source has two marks and the answer one, but a source with three marks leaves the
    // answer alone. A lost heading is taken from the reference: it replaces the bare title in one
    // case and is put in front of the text in the other.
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
        // A null reference must become nullopt. Converting it straight to a QString would pass an
        // empty text as if a reference had been given.
        const std::optional<QString> reference = c.reference ? std::optional<QString>(QString::fromUtf8(c.reference))
                                                             : std::nullopt;
        EXPECT_EQ(normalize_editor_text(QString::fromUtf8(c.source), QString::fromUtf8(c.target), reference),
                  QString::fromUtf8(c.expected))
            << c.target;
    }
}

TEST(TermPairs, FromCardsWithOverridesAndVariants) {
    // The hyphenated card gives three Russian spellings, with hyphen, with blank and joined, all
    // leading to the main Ukrainian term and not to its alias. The empty card adds nothing. "Ко"
    // is listed between "атари" and "нидан", so the order ignores case.
    const QList<th::ThesaurusEntry> cards = {card("атари", "атарі"), card("нидан-банэ", "нідан-бане", {"нідан бане"}),
                                             card("Ко", "ко"), card("", "")};
    const QList<TermPair> pairs = glossary_pairs(cards, {{"Шичо", "січо"}});
    QStringList text;
    for (const auto &[ru, uk] : pairs) text << ru + "=" + uk;
    EXPECT_EQ(text, QStringList({"атари=атарі", "Ко=ко", "нидан банэ=нідан-бане", "нидан-банэ=нідан-бане",
                                 "ниданбанэ=нідан-бане", "Шичо=січо"}));
    // With the last argument true only the card's own spelling is left, without the hyphenated and
    // joined forms.
    const QList<TermPair> variants = glossary_pairs({card("нидан банэ", "нідан-бане", {"нідан бане"})}, {}, true);
    EXPECT_EQ(variants, QList<TermPair>({{"нидан банэ", "нідан-бане"}}));
    // Both calls return one of the listed variants and not the third argument. In the second the
    // variant closest to the Russian sound is taken from two candidates.
    EXPECT_EQ(closest_term_variant("нидан-банэ", {"нідан-бане"}, "pref"), QStringLiteral("нідан-бане"));
    EXPECT_EQ(closest_term_variant("сэмэаи", {"семеаі", "зовсім інше"}, "pref"), QStringLiteral("семеаі"));

    // Terms that differ only in case count as the same one, so two translations clash. The
    // override for "атари" agrees with the first card but does not settle the conflict with the
    // second.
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
    // The hint is only a request to look, because an inflected form would also be missed. Matching
    // ignores case, so "АТАРІ" satisfies it, and it needs whole words, so "атарист" does not ask
    // for the term.
    EXPECT_EQ(terminology_issues("Это Атари.", "Це шах.", pairs),
              QStringList{"Term to review: атари → атарі (word form may differ)"});
    EXPECT_TRUE(terminology_issues("Это Атари.", "Це АТАРІ.", pairs).isEmpty());
    EXPECT_TRUE(terminology_issues("Это атарист.", "Це шах.", pairs).isEmpty());

    // A term gets a capital at the start of the text or of a sentence, also behind a quotation
    // mark or emphasis marks, or where the source has one in mid-sentence. The last two stay as
    // they are: one source uses the term in both cases, the other has two lines against one.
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
    const QList<int> pages = {1, 2, 3, 5, 8, 9};
    EXPECT_EQ(scope_range(pages, 3, "Current page"), qMakePair(3, 3));
    EXPECT_EQ(scope_range(pages, 3, "Book"), qMakePair(1, 9));
    EXPECT_EQ(scope_range(pages, 3, "Book", {}, 5), qMakePair(5, 9));
    EXPECT_EQ(scope_range(pages, 3, "Page range", {}, 2, 8), qMakePair(2, 8));
    // The list gives the pages where sections start, and a repeated 5 does no harm. Page 4 belongs
    // to the section from 2, which ends one page before the next start, so the range is 2 to 4
    // although page 4 is not in the list of pages.
    EXPECT_EQ(scope_range(pages, 4, "Chapter (H1)", {2, 5, 5}), qMakePair(2, 4));
    // The last section has no following start and runs to the last page, 9.
    EXPECT_EQ(scope_range(pages, 8, "Paragraph (H2)", {2, 5}), qMakePair(5, 9));
    EXPECT_EQ(message_of([&] {
                  scope_range(pages, 1, "Paragraph (H2)", {2, 5});
              }),
              QStringLiteral("No section starts at or before this page. Select a page range."));
    EXPECT_EQ(message_of([&] { scope_range(pages, 3, "Book", {}, 10); }),
              QStringLiteral("Enter a valid starting page for Book scope."));
    // The pairs stand for an end before the start, a start below the first page and an end beyond
    // the last one.
    for (const std::pair<int, int> range : {std::pair{5, 2}, std::pair{0, 3}, std::pair{2, 10}})
        EXPECT_EQ(message_of([&] { scope_range(pages, 3, "Page range", {}, range.first, range.second); }),
                  QStringLiteral("Enter a valid page range."));
    EXPECT_EQ(message_of([&] { scope_range(pages, 3, "Page range", {}, 2); }),
              QStringLiteral("Enter a valid page range."));
}

#include "eklo_book/editor/translator/translator_drafts.h"
#include "eklo_book/editor/translator/translator_toc.h"

namespace {

// An omitted uk means that the entry has no translated title yet, which differs from an empty one.
TranslationUnit toc_entry(qint64 id, int page, const char *ru, std::optional<QString> uk = std::nullopt) {
    return {QString("toc:%1").arg(id), "Contents", id, page, 1, QString::fromUtf8(ru), uk, "ru"};
}

UnitJob page_job(const char *ru, const char *uk, int page = 1) {
    const TranslationUnit unit{QString("page:%1").arg(page), "Page",       page, page, 0,
                               QString::fromUtf8(ru),        std::nullopt, "ru"};
    JsonRecord draft = new_draft(unit);
    draft.set("text", QString::fromUtf8(uk));
    return {unit, draft};
}

// Flattens jobs to "key=text", so one comparison covers which units are changed, their order and
// their new text.
QStringList derived(const QList<UnitJob> &jobs) {
    QStringList out;
    for (const auto &[unit, draft] : jobs) out << unit.key + "=" + draft.text("text");
    return out;
}

} // namespace

TEST(ContentsJobs, TitlesFromPrintedContentsLines) {
    // A printed line finds its entry by title and page number together. "Глава 3" on page 7 has no
    // entry here and is passed over without an error.
    const QList<TranslationUnit> contents = {toc_entry(1, 5, "Глава 1"), toc_entry(2, 9, "**Глава 2**")};
    EXPECT_EQ(derived(translated_contents_jobs(
                  {page_job("- Глава 1 pg5\n- **Глава 3** pg7", "- Розділ 1 pg5\n- **Розділ 3** pg7")}, contents)),
              QStringList{"toc:1=Розділ 1"});
    // The translated line points to page 6 instead of 5, so it is not taken as the translation of
    // that entry.
    EXPECT_TRUE(translated_contents_jobs({page_job("- Глава 1 pg5", "- Розділ 1 pg6")}, contents).isEmpty());
    // Emphasis around the whole printed line is layout and does not reach the title, as the entry
    // has none.
    EXPECT_EQ(derived(translated_contents_jobs({page_job("- **Глава 1** pg5", "- **Розділ 1** pg5")}, contents)),
              QStringList{"toc:1=Розділ 1"});
    EXPECT_EQ(message_of([&] {
                  translated_contents_jobs({page_job("- Глава 1 pg5", "- Розділ 1 pg5")},
                                           contents + QList{toc_entry(3, 5, "Глава 1")});
              }),
              QStringLiteral("Ambiguous TOC entry: Глава 1. Resolve duplicates before saving."));
    // This entry has bold marks but the printed line does not, so the derived title would lose
    // them; that is an error and not a skipped line.
    EXPECT_EQ(message_of([&] { translated_contents_jobs({page_job("- Глава 2 pg9", "- Розділ 2 pg9")}, contents); }),
              QStringLiteral("TOC title changed protected structure: Глава 2"));
    // Two lines lead to the same entry with different translations, and neither can be preferred.
    EXPECT_EQ(
        message_of([&] {
            translated_contents_jobs({page_job("- Глава 1 pg5\n- Глава 1 pg5", "- Розділ 1 pg5\n- Частина 1 pg5")},
                                     contents);
        }),
        QStringLiteral("Different translations for TOC title: Глава 1. Make the contents consistent before saving."));
}

TEST(ContentsJobs, HeadingsReachEntriesAndPrintedContentsPages) {
    const QList<TranslationUnit> contents = {toc_entry(1, 5, "Глава 1", QString("Розділ 1"))};
    // The heading equals the title already saved, so there is no job.
    EXPECT_TRUE(heading_toc_jobs({page_job("## Глава 1\nТекст", "## Розділ 1\nТекст", 5)}, contents).isEmpty());
    const QList<UnitJob> titles = heading_toc_jobs({page_job("## Глава 1\nТекст", "## Частина 1\nТекст", 5)}, contents);
    EXPECT_EQ(derived(titles), QStringList{"toc:1=Частина 1"});

    const TranslationUnit toc_page{"page:2", "Page", 2, 2, 0, "- Глава 1 pg5\n- Глава 2 pg9\n", std::nullopt, "ru"};
    JsonRecord saved = new_draft(toc_page);
    saved.set("text", "- Розділ 1 pg5\n- Розділ 2 pg9\n");
    // A baseline equal to the text means that the draft has no unsaved edits, which is the
    // condition for rewriting the page.
    saved.set("baseline", "- Розділ 1 pg5\n- Розділ 2 pg9\n");
    QHash<QString, JsonRecord> drafts = {{"page:2", saved}};
    // Only the line with the changed title is rewritten; the second line and the final line break
    // are kept.
    EXPECT_EQ(derived(linked_contents_page_jobs(titles, {toc_page}, drafts, {})),
              QStringList{"page:2=- Частина 1 pg5\n- Розділ 2 pg9\n"});
    drafts["page:2"].set("baseline", "- Розділ 1 pg5\n");
    EXPECT_EQ(message_of([&] { linked_contents_page_jobs(titles, {toc_page}, drafts, {}); }),
              QStringLiteral("Contents page 2 has unsaved draft edits. Save/review that page first, then retry heading "
                             "synchronization."));
    // The draft already has the wanted title, so there is nothing to write and the differing
    // baseline no longer matters.
    drafts["page:2"].set("text", "- Частина 1 pg5\n- Розділ 2 pg9\n");
    EXPECT_TRUE(linked_contents_page_jobs(titles, {toc_page}, drafts, {}).isEmpty());
}
