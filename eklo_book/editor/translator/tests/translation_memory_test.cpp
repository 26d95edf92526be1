/*
 * Exercises the phrase memory from end to end: pairs are taken from saved page texts, filtered
 * into a PhraseMemory, matched in new source text, and offered to other drafts when a translation
 * changes. The last two tests cover the stores behind it, first the process-wide default and then
 * the in-memory store. Inputs are small literal Russian and Ukrainian texts, so each expected
 * result can be worked out by hand.
 */
#include "eklo_book/editor/translator/translation_memory.h"
#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book::translator;

namespace {

TranslationUnit page(const char *key, const char *ru, const char *uk) {
    return {QString::fromUtf8(key), "Page", 1, 4, 0, QString::fromUtf8(ru), QString::fromUtf8(uk), "ru"};
}

// Entries are local unless the caller says otherwise. The id and the enabled flag keep their
// defaults, so a test that needs them sets them itself.
MemoryEntry entry(const char *ru, const char *uk, bool local = true) {
    MemoryEntry e;
    e.source = QString::fromUtf8(ru);
    e.target = QString::fromUtf8(uk);
    e.local = local;
    return e;
}

} // namespace

TEST(PhraseMemory, SavedPhrasesAreReviewedLineAlignedPairs) {
    // Of the four aligned lines in page:1 only the heading gives a pair; the short move line and
    // the lines with a diagram or page reference give none. page:2 sets one Russian line against
    // two Ukrainian ones, so nothing can be paired, and page:3 has a Ukrainian source.
    const QList<MemoryEntry> entries = saved_phrases({
        page("page:1", "## Чёрные начинают и живут.\nХод 1.\nСм. @DIAGRAM2: подпись@\nСм. pg12 далее",
             "## Чорні починають і живуть.\nХід 1.\nДив. @DIAGRAM2: підпис@\nДив. pg12 далі"),
        page("page:2", "Чёрные начинают и живут.", "Чорні починають\nі живуть."),
        {"page:3", "Page", 3, 3, 0, "Лише український текст тут", QString("Лише український текст тут"), "uk"},
    });
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].source, QStringLiteral("Чёрные начинают и живут."));
    EXPECT_EQ(entries[0].target, QStringLiteral("Чорні починають і живуть."));
    // The id is a digest over the unit key and both cleaned phrases, so rewording either side
    // gives a different entry.
    EXPECT_EQ(entries[0].entry_id, digest("page:1:0:Чёрные начинают и живут.:Чорні починають і живуть."));
    // Cleaning drops heading and bold marks and turns runs of blanks, the no-break space included,
    // into one space. The next check also drops a list dash and a trailing page reference.
    EXPECT_EQ(phrase("  ## **Глава  1\u00a0тут** "), QStringLiteral("Глава 1 тут"));
    EXPECT_EQ(phrase("- Глава 1 pg5"), QStringLiteral("Глава 1"));
}

TEST(PhraseMemory, LocalEntriesWinAndDisagreementsAreLeftOut) {
    const PhraseMemory local({entry("Чёрные начинают и живут", "Чорні починають і живуть"),
                              entry("Чёрные начинают и живут", "Чорні ходять і живуть", false)});
    ASSERT_EQ(local.entries().size(), 1);
    EXPECT_EQ(local.entries()[0].target, QStringLiteral("Чорні починають і живуть"));
    // With no local entry to decide, two shared translations of one source cancel each other, and
    // the source is reported as a conflict.
    const PhraseMemory shared({entry("Чёрные начинают и живут", "Чорні починають і живуть", false),
                               entry("Чёрные начинают и живут", "Чорні ходять і живуть", false)});
    EXPECT_TRUE(shared.entries().isEmpty());
    EXPECT_EQ(shared.conflicts(), QStringList{"Чёрные начинают и живут"});
    EXPECT_NE(local.revision(), shared.revision());
    // The number differs between the two sides, 3 against 4, so the pair is refused even though it
    // is local.
    EXPECT_EQ(PhraseMemory({entry("Ход 3 плохой", "Хід 4 поганий")}).entries().size(), 0);
}

TEST(PhraseMemory, MatchesExactCaseWholeWordsAndLongestFirst) {
    const PhraseMemory memory({entry("Чёрные начинают и живут", "Чорні починають і живуть"),
                               entry("Чёрные начинают", "Чорні починають"), entry("и живут дальше", "і живуть далі")});
    // The first phrase wins at offset 0 over its shorter prefix, and "и живут дальше" would
    // overlap it. The second sentence fails on its lower-case letter, the last on the letters
    // glued before the phrase.
    const QString text = QStringLiteral("Чёрные  начинают и живут дальше. чёрные начинают и живут. НеЧёрные начинают");
    const QList<MemoryHit> hits = memory.matches(text);
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].start, 0);
    // Offsets refer to the text as given: the hit spans both blanks, though the stored phrase has
    // one.
    EXPECT_EQ(text.mid(hits[0].start, hits[0].end - hits[0].start), QStringLiteral("Чёрные  начинают и живут"));
    EXPECT_EQ(hits[0].replacement, QStringLiteral("Чорні починають і живуть"));
    const Spans spans = translation_spans(QStringLiteral("Чёрные начинают и живут 3."), memory.matcher());
    EXPECT_TRUE(spans.texts.isEmpty());
    EXPECT_EQ(assemble_spans(spans.parts, QStringList()), QStringLiteral("Чорні починають і живуть 3."));
    // The list names the phrase twice because it was used twice; one occurrence left in the text
    // is therefore an issue.
    EXPECT_EQ(memory_issues("Чорні ходять", {"Чорні ходять", "Чорні ходять"}),
              QStringList{"Reused phrase changed: Чорні ходять"});
    EXPECT_TRUE(memory_issues("Чорні ходять. Чорні ходять", {"Чорні ходять", "Чорні ходять"}).isEmpty());
}

TEST(PhraseMemory, AChangedPhraseIsProposedForDraftsThatUseItAsOften) {
    const QString source = QStringLiteral("Чёрные начинают и живут.\nХод 5.");
    // page:2 has the phrase once in source and once in translation, so it qualifies. page:3 has it
    // once against twice, which leaves unclear which occurrence to replace, and page:4 lacks it.
    const QList<OtherDraft> drafts = {
        {"page:2", "Далее. Чёрные начинают и живут.", "Далі. Чорні починають і живуть.", 2},
        {"page:3", "Чёрные начинают и живут.", "Чорні починають і живуть. Чорні починають і живуть.", 3},
        {"page:4", "Другое.", "Інше.", 4},
    };
    const QList<RepeatProposal> proposals = repeated_draft_updates(source, "Чорні починають і живуть.\nХід 5.",
                                                                   "Чорні ходять і живуть.\nХід 5.", drafts);
    ASSERT_EQ(proposals.size(), 1);
    EXPECT_EQ(proposals[0].key, QStringLiteral("page:2"));
    EXPECT_EQ(proposals[0].after, QStringLiteral("Далі. Чорні ходять і живуть."));
    ASSERT_EQ(proposals[0].changes.size(), 1);
    EXPECT_EQ(proposals[0].changes[0].count, 1);
    EXPECT_TRUE(repeated_draft_updates(source, "", "x", drafts).isEmpty());
    // The first line changes just as before, but 5 also becomes 6 against the source, and then
    // nothing is proposed.
    EXPECT_TRUE(
        repeated_draft_updates(source, "Чорні починають і живуть.\nХід 5.", "Чорні ходять і живуть.\nХід 6.", drafts)
            .isEmpty());
}

TEST(PhraseMemory, NewHostsGetTheInstalledStoreElseOneInMemory) {
    EXPECT_NE(std::dynamic_pointer_cast<InMemoryPhraseStore>(default_phrase_store()), nullptr);
    const auto installed = std::make_shared<InMemoryPhraseStore>();
    set_default_phrase_store_factory([installed] { return installed; });
    EXPECT_EQ(default_phrase_store(), installed);
    set_default_phrase_store_factory([] { return std::shared_ptr<PhraseStore>(); });
    EXPECT_NE(default_phrase_store(), nullptr); // a factory giving nothing falls back to memory
    // The factory is process-wide, so it is cleared here; otherwise later tests would receive this
    // test's store.
    set_default_phrase_store_factory({});
    EXPECT_NE(default_phrase_store(), installed);
}

TEST(PhraseMemory, TheInMemoryStoreKeepsTheCorpusRules) {
    InMemoryPhraseStore store;
    MemoryEntry a = entry("Чёрные начинают и живут", "Чорні починають і живуть");
    a.entry_id = "a";
    MemoryEntry b = entry("Белые начинают и живут", "Білі починають і живуть");
    b.entry_id = "b";
    store.sync("book1", 7, {a, b});
    store.rows()[0].enabled = false;
    // Syncing again without b removes it, while the switched-off flag of a survives the sync.
    store.sync("book1", 7, {a});
    QList<MemoryEntry> loaded = store.load("book1");
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_FALSE(loaded[0].enabled);
    EXPECT_EQ(loaded[0].book_id, 7);
    store.sync("book2", 8, {b});
    EXPECT_EQ(store.load("book1", true).size(), 1);
    // The last row is b, owned by book2. Once shared it is loaded for book1 too, marked as not
    // local.
    store.rows().last().shared = true;
    loaded = store.load("book1", true);
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_FALSE(loaded[1].local);
}
