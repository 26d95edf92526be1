/*
 * Covers the joining of several thesaurus cards into one, from the choice of forms to the saved
 * file. merged_entry builds the new card from copies, with merge_preview and merge_forms showing
 * what goes into it. write_merge then replaces the chosen cards in the list and on disk. It relies
 * on a snapshot of the file taken when list and file agreed: if the file differs by then, or a
 * form clashes, nothing is written.
 */
#include "eklo_book/thesaurus/thesaurus_merge.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book::thesaurus;

namespace {

ThesaurusEntry card(const QString &id, Terms terms, QList<QPair<QString, QStringList>> aliases = {},
                    const QString &note = {}, const QJsonObject &definitions = {}) {
    ThesaurusEntry e;
    e.entry_id = id;
    e.terms = std::move(terms);
    e.aliases = std::move(aliases);
    e.note = note;
    e.definitions = definitions;
    return e;
}

// Aliases are a list of pairs, not a map, so this returns the first list stored under the
// language, or an empty one.
QStringList aliases(const ThesaurusEntry &e, const QString &language) {
    for (const auto &[code, list] : e.aliases)
        if (code == language) return list;
    return {};
}

// Two of the cards below carry this same definition, which must come out of the merge once.
const QJsonObject SHARED{{"text", "A stone with one liberty."}, {"status", "checked"}};

} // namespace

TEST(ThesaurusMerge, KeepsEveryFormNoteAndDefinitionOnce) {
    const QList<ThesaurusEntry> cards = {
        card("term-a", {{"en", "atari"}, {"ru", "атари"}}, {{"ru", {"шах"}}}, " First note ",
             {{"en", QJsonArray{SHARED}}, {"ru", QJsonArray{QJsonObject{{"text", "Под угрозой."}}}}}),
        card("term-b", {{"en", "atari"}, {"ru", "атари-шах"}, {"uk", "атарі"}}, {{"ru", {"шах", "Атари"}}},
             "Second note", {{"en", QJsonArray{SHARED, QJsonObject{{"text", "Other."}}}}}),
        card("term-c", {{"ru", "атари"}}, {}, "First note"),
    };
    // The preferred Russian term comes from the second card. The first card's "атари" gives way to
    // it and moves to the front of the aliases, so no form is lost.
    const ThesaurusEntry merged = merged_entry(cards, {{"ru", "атари-шах"}});
    EXPECT_EQ(merged.entry_id, QStringLiteral("term-a")) << "the first card's id, though another gave the term";
    EXPECT_EQ(term_of(merged.terms, "ru"), QStringLiteral("атари-шах"));
    EXPECT_EQ(term_of(merged.terms, "en"), QStringLiteral("atari"));
    // The Ukrainian term exists on the second card alone and fills the gap left by the first.
    EXPECT_EQ(term_of(merged.terms, "uk"), QStringLiteral("атарі"));
    EXPECT_EQ(term_of(merged.terms, "ja"), QString());
    // "Атари" folds like "атари": the normalised aliases keep the first spelling only
    EXPECT_EQ(aliases(merged, "ru"), QStringList({"атари", "шах"}));
    // Both English terms are "atari", so no second form remains to become an alias.
    EXPECT_EQ(aliases(merged, "en"), QStringList());
    // Notes are trimmed before they are compared: " First note " and the third card's "First note"
    // count as one.
    EXPECT_EQ(merged.note, QStringLiteral("First note\n\nSecond note"));
    // Definitions follow the order of the cards, with the repeated one left at its first place.
    EXPECT_EQ(merged.definitions.value("en").toArray(), (QJsonArray{SHARED, QJsonObject{{"text", "Other."}}}));
    EXPECT_EQ(merged.definitions.value("ru").toArray().size(), 1);
    EXPECT_EQ(cards[0].definitions.value("en").toArray().size(), 1) << "the given cards stay as they were";
}

TEST(ThesaurusMerge, RefusesTooFewCardsAndForeignForms) {
    // Neither card has an English form, so the English choice below is as foreign to them as the
    // unknown Russian word.
    const QList<ThesaurusEntry> two = {card("a", {{"ru", "атари"}}), card("b", {{"ru", "шах"}})};
    const struct {
        QList<ThesaurusEntry> cards;
        QMap<QString, QString> preferred;
        QString message;
    } cases[] = {
        {{}, {}, "Select at least two cards."},
        {{two[0]}, {}, "Select at least two cards."},
        {two, {{"ru", "цуке"}}, "Choose a preferred form from the merged cards."},
        {two, {{"en", "atari"}}, "Choose a preferred form from the merged cards."},
    };
    for (const auto &c : cases) {
        try {
            merged_entry(c.cards, c.preferred);
            // Reached when the merge went through without an exception; the expected message tells
            // which case it was.
            ADD_FAILURE() << c.message.toStdString();
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    EXPECT_EQ(term_of(merged_entry(two, {{"en", ""}}).terms, "en"), QString()) << "an empty choice is no choice";
}

TEST(ThesaurusMerge, PreviewListsEachCard) {
    const QList<ThesaurusEntry> cards = {
        card("term-a", {{"en", "hane"}, {"ru", "ханэ"}}, {{"ru", {"загиб"}}}, "Note",
             {{"ru", QJsonArray{QJsonObject{{"text", "Загиб."}}}}}),
        card("", {{"ja", "ハネ"}}),
    };
    // Each language line gives the term first and then its aliases, and languages without forms
    // get no line. A card without an id is shown as new, and a definition without a status as a
    // draft.
    EXPECT_EQ(merge_preview(cards), QStringLiteral("Card 1 · term-a\nEN: hane\nRU: ханэ; загиб\nNote\n"
                                                   "RU definition (draft): Загиб.\n\nCard 2 · new\n日本語: ハネ\n"));
    EXPECT_EQ(merge_forms(cards, "ru"), QStringList({"ханэ", "загиб"}));
}

namespace {

QByteArray read_all(const QString &path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

// The steps share one file and one list, and each starts from what the step before left, so their
// order matters.
TEST(ThesaurusMergeWrite, ReplacesTheCardsAfterABackupOrRefusesAndWritesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("book_six_language_thesaurus.json");
    QList<ThesaurusEntry> entries = {card("term-a", {{"ru", "атари"}}), card("term-x", {{"ru", "ко"}}),
                                     card("term-b", {{"ru", "шах"}})};
    save_thesaurus(path, entries);
    // The snapshot is the file's exact content right after saving, the state that the list in
    // memory stands for.
    const std::optional<QByteArray> snapshot = thesaurus_snapshot(path);
    ASSERT_TRUE(snapshot.has_value());
    // A fixed time makes the backup's name predictable. Its last part has six digits, so 42
    // milliseconds appear as 042000.
    const QDateTime at(QDate(2026, 12, 31), QTime(9, 5, 7, 42));
    EXPECT_EQ(merge_backup_path(path, at), path + ".before-merge-20261231-090507-042000.bak");

    // the merged card names a form another card holds
    ThesaurusEntry clash = merged_entry({entries[0], entries[2]});
    // "ко" is the term of the card at index 1, which is not among the merged indexes 0 and 2 and
    // so stays in the list as a rival.
    clash.aliases.append(QPair<QString, QStringList>("ru", QStringList{"ко"}));
    MergeWrite refused = write_merge(path, entries, {0, 2}, clash, snapshot, at);
    EXPECT_FALSE(refused.saved);
    EXPECT_FALSE(refused.conflicts.isEmpty());
    EXPECT_EQ(read_all(path), *snapshot);

    // another window saved meanwhile
    QList<ThesaurusEntry> other = entries;
    // The extra card goes into a copy, so the file moves on while the list and the snapshot remain
    // at the older state.
    other << card("term-y", {{"ru", "сэки"}});
    save_thesaurus(path, other);
    const QByteArray theirs = read_all(path);
    const ThesaurusEntry merged = merged_entry({entries[0], entries[2]});
    MergeWrite changed = write_merge(path, entries, {0, 2}, merged, snapshot, at);
    EXPECT_TRUE(changed.changed);
    EXPECT_FALSE(changed.saved);
    // The other window's card must survive: the file still has the bytes that were saved there.
    EXPECT_EQ(read_all(path), theirs);
    EXPECT_FALSE(QFile::exists(merge_backup_path(path, at))) << "not even the backup";
    EXPECT_EQ(entries.size(), 3);

    // Saving the list again brings file and memory back together, and a new snapshot is taken from
    // that state.
    save_thesaurus(path, entries);
    const std::optional<QByteArray> fresh = thesaurus_snapshot(path);
    MergeWrite saved = write_merge(path, entries, {0, 2}, merged, fresh, at);
    EXPECT_TRUE(saved.saved);
    // Two cards leave and one joins: 3 - 2 + 1 = 2. The untouched card moves up from index 1 to 0.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].entry_id, QStringLiteral("term-x"));
    EXPECT_EQ(entries[1].entry_id, QStringLiteral("term-a")) << "the merged card goes to the end";
    // The backup holds the file as it was just before the merge, byte for byte.
    EXPECT_EQ(read_all(merge_backup_path(path, at)), *fresh);
    const QList<ThesaurusEntry> stored = load_thesaurus(path);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[1].entry_id, QStringLiteral("term-a"));
    // No preferred form was given, so the first merged card's term stays the term.
    EXPECT_EQ(term_of(stored[1].terms, "ru"), QStringLiteral("атари"));

    // a backup that cannot be written leaves the list as it was
    entries << card("term-c", {{"ru", "цуке"}});
    save_thesaurus(path, entries);
    // This copy serves to show that the list in memory is unchanged after the exception.
    const QList<ThesaurusEntry> before = entries;
    EXPECT_THROW(
        write_merge(path, entries, {0, 2}, merged_entry({entries[0], entries[2]}), thesaurus_snapshot(path), at),
        eklo::core::Error)
        << "the backup of that second exists already";
    EXPECT_EQ(entries, before);
}
