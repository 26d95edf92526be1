/*
 * Checks the two JSON files behind proofreading: the rules with each book's selection of them, and
 * the batch results kept per page, language and mode. Most tests write through one store object
 * and read through a newly made one, so that the file is tested and not the memory of the first
 * object. A batch result is tied to the page text by a hash and is returned only while that text
 * is the same. Damaged files are written by hand to show which parts are dropped and that a store
 * can be used afterwards.
 */
#include "eklo_book/editor/translator/proofread_store.h"

#include "eklo_core/stored_files.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/testing/test_files.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book::translator;

namespace {

QString u(const char *text) { return QString::fromUtf8(text); }

using eklo::testing::read_file;
using eklo::testing::write_file;

// Covers each kind of stored data for a page of three lines: a change, a rejection, and a removed
// line with its note. The text is not what these changes would produce, which shows later that it
// is not read back from the file.
ProofreadResult sample_result() {
    ProofreadResult result;
    result.text = u("Хід ❶\nкінець");
    result.changes = {{1, u("Хід 1"), u("Хід ❶")}, {3, u("сміття"), std::nullopt}};
    result.rejected = {{2, u("абв"), u("абг"), u("Cleanup may only delete characters")}};
    result.notes = {{3, u("The whole line is removed.")}};
    result.unchecked = {3, 1};
    return result;
}

class RuleStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The file does not exist until a test writes it or a store saves, so a store made first sees
    // no rules file.
    QString path() const { return dir.filePath("book_proofread_rules.json"); }
};

class BatchStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Only a path: the folder is not created here, so the first put() has to make it.
    QString folder() const { return dir.filePath("proofread_sessions"); }
};

} // namespace

TEST(ProofreadStore, TextHashAndKey) {
    EXPECT_EQ(text_hash(""), "e3b0c44298fc1c14");
    EXPECT_EQ(text_hash(u("a")).size(), 16);
    EXPECT_EQ(BatchStore::key(3, "uk", "OCR cleanup"), "3|uk|OCR cleanup");
    // The empty language stands for rules that apply whatever the language of the book.
    EXPECT_EQ(RULE_LANGUAGES(), (QStringList{"", "uk", "en", "ru"}));
}

TEST_F(RuleStoreTest, WithoutAFileEveryBookUsesTheDefaultRulesWithFreshIds) {
    // Two stores made from the same missing file. Their rules have equal contents but different
    // ids, because ids are made anew for each store.
    const RuleStore first(path()), second(path());
    ASSERT_EQ(first.rules().size(), 14);
    const QRegularExpression id("^[0-9a-f]{32}$");
    for (qsizetype i = 0; i < first.rules().size(); ++i) {
        const auto &rule = first.rules()[i];
        EXPECT_TRUE(id.match(rule.id).hasMatch()) << rule.id.toStdString();
        EXPECT_NE(rule.id, second.rules()[i].id);
        EXPECT_EQ(rule.mode, DEFAULT_RULES()[i].mode);
        EXPECT_EQ(rule.language, DEFAULT_RULES()[i].language);
        EXPECT_EQ(rule.text, DEFAULT_RULES()[i].text);
    }
    EXPECT_EQ(first.rules()[0].text, u("Problem headings such as «Задача 12» or «Problem 12» are H2 (\"## \")."));
    EXPECT_EQ(first.rules()[13].language, "ru");
    // A book without a selection of its own uses every rule, so any number gives all 14.
    EXPECT_EQ(first.selected_ids(7).size(), 14);
    EXPECT_FALSE(QFile::exists(path())); // nothing written before save
}

TEST_F(RuleStoreTest, DamagedOrOtherShapedFilesStartAfresh) {
    // Broken JSON, an array at the top, rules of the wrong type and a bare string. All four end in
    // the default rules, and saving replaces the damaged file with one that can be read.
    for (const QByteArray &content :
         {QByteArray("{not json"), QByteArray("[1, 2]"), QByteArray("{\"rules\": {}}"), QByteArray("\"text\"")}) {
        write_file(path(), content);
        RuleStore store(path());
        EXPECT_EQ(store.rules().size(), 14) << content.constData();
        store.save();
        EXPECT_EQ(RuleStore(path()).rules(), store.rules()) << content.constData();
    }
    // A rule without a language and a file without "books" are accepted: the rule is kept, and
    // book 1 selects it by default.
    write_file(path(), R"({"rules": [{"id": "a", "mode": "Format", "text": "x"}]})");
    const RuleStore without_books(path());
    ASSERT_EQ(without_books.rules().size(), 1);
    EXPECT_EQ(without_books.selected_ids(1), QSet<QString>{"a"});
}

TEST_F(RuleStoreTest, SelectionsAddUpdateRemoveAndForBook) {
    RuleStore store(path());
    // Copied before the rules are edited, since positions shift when a rule is removed.
    const auto format_id = store.rules()[0].id, uk_id = store.rules()[5].id, en_id = store.rules()[8].id;
    // An id that belongs to no rule is dropped from the selection.
    store.select(3, {uk_id, format_id, "no such rule"});
    EXPECT_EQ(store.selected_ids(3), (QSet<QString>{format_id, uk_id}));

    const auto added = store.add("Proofread", u("  Пишіть «так».  "), "uk");
    EXPECT_EQ(added.text, u("Пишіть «так»."));
    EXPECT_TRUE(store.selected_ids(3).contains(added.id)); // a book with its own selection uses it at once
    EXPECT_TRUE(store.selected_ids(4).contains(added.id));

    // Book 3 selected one Format and one Ukrainian rule, and the added rule joined them. Mode and
    // language then filter that selection, so asking for "ru" leaves nothing.
    EXPECT_EQ(store.for_book(3, "Proofread", QString("uk")), (QStringList{store.rules()[5].text, added.text}));
    EXPECT_EQ(store.for_book(3, "Proofread", QString("ru")), QStringList{});
    EXPECT_EQ(store.for_book(3, "Format"), QStringList{store.rules()[0].text});
    const auto all_en = store.for_book(4, "Proofread", QString("en"));
    EXPECT_EQ(all_en.size(), 2);
    EXPECT_EQ(store.for_book(4, "Proofread"), QStringList{}); // without a language only rules for every language

    // With its language emptied, the rule is also found when no language is given, as in the next
    // check. The text is trimmed here as it is in add().
    store.update(uk_id, "Format", u(" Усе "), "");
    store.update("unknown", "Format", "ignored");
    EXPECT_EQ(store.for_book(3, "Format"), (QStringList{store.rules()[0].text, u("Усе")}));

    store.remove(format_id);
    store.remove(en_id);
    // Removing a rule also takes its id out of the books' selections. Book 3 had not selected the
    // English rule, so it loses one id.
    EXPECT_EQ(store.selected_ids(3), (QSet<QString>{uk_id, added.id}));
    // 14 default rules, one added and two removed.
    EXPECT_EQ(store.rules().size(), 13);

    store.save();
    const RuleStore reread(path());
    EXPECT_EQ(reread.rules(), store.rules());
    EXPECT_EQ(reread.selected_ids(3), store.selected_ids(3));
    EXPECT_EQ(reread.selected_ids(4).size(), 13);
    const QByteArray text = read_file(path());
    // Fixes the stored layout: one space per level and "version" before "books". A QJsonObject
    // would sort its keys and put "books" first.
    EXPECT_TRUE(text.startsWith("{\n \"version\": 1,\n \"books\": {\n  \"3\": [\n")) << text.left(60).constData();
    EXPECT_TRUE(text.contains(u("«так»").toUtf8()));
}

TEST_F(BatchStoreTest, EntriesRoundTripInTheStoredForm) {
    BatchStore store(folder(), 12);
    EXPECT_EQ(store.path(), QDir(folder()).filePath("book_12.json"));
    const QString source = u("Хід 1\nабв\nсміття");
    store.put(3, "uk", "OCR cleanup", source, sample_result(), "Codex");

    const QByteArray text = read_file(store.path());
    // The page hash is taken from the source text given to put(), not from the text in the result.
    const QString expected_head = u("{\n \"3|uk|OCR cleanup\": {\n  \"source_hash\": \"%1\",\n  \"created\": \"")
                                      .arg(text_hash(source));
    EXPECT_TRUE(QString::fromUtf8(text).startsWith(expected_head)) << text.constData();
    // A change is stored as an array of line number, old text and new text, so the order of the
    // three is part of the format. A removed line has null in the last place.
    EXPECT_TRUE(text.contains(u("\"changes\": [\n   [\n    1,\n    \"Хід 1\",\n    \"Хід ❶\"\n   ],").toUtf8()))
        << text.constData();
    EXPECT_TRUE(text.contains("    null\n"));
    // Line numbers become string keys in "notes". The unchecked set was filled as 3, 1 and is
    // written in ascending order, so the same result gives the same file.
    EXPECT_TRUE(text.contains(
        "\"notes\": {\n   \"3\": \"The whole line is removed.\"\n  },\n  \"unchecked\": [\n   1,\n   3\n  ]"))
        << text.constData();
    EXPECT_FALSE(QFile::exists(store.path() + ".tmp"));

    const auto back = BatchStore(folder(), 12).get(3, "uk", "OCR cleanup", source);
    ASSERT_TRUE(back);
    // The result's own text is not restored: get() returns the page text it was called with. The
    // time is copied from the entry, as it depends on the moment of the run, and its form is
    // checked on its own below.
    auto expected = sample_result();
    expected.text = source;
    expected.engine = "Codex";
    expected.created = back->created;
    EXPECT_EQ(*back, expected);
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$").match(back->created).hasMatch());
}

TEST_F(BatchStoreTest, ResultsHoldOnlyForTheirPageTextWhilePendingPagesIgnoreIt) {
    BatchStore store(folder(), 1);
    const QString source = u("рядок\nще");
    store.put(5, "uk", "Proofread", source, sample_result());
    ProofreadResult no_changes;
    // Stored without changes, this page counts as done: get() finds it, but it is not among the
    // pending pages.
    store.put(2, "uk", "Proofread", source, no_changes);
    store.put(4, "ru", "Proofread", source, sample_result());
    store.put(1, "uk", "Format", source, sample_result());
    store.put(9, "uk", "Proofread", source, sample_result());

    EXPECT_TRUE(store.has(5, "uk", "Proofread", source));
    // One added character changes the hash, so a result made for the earlier text is no longer
    // offered.
    EXPECT_FALSE(store.has(5, "uk", "Proofread", source + "!"));
    EXPECT_FALSE(store.get(5, "uk", "Proofread", u("рядок\nщo")));
    EXPECT_TRUE(store.get(2, "uk", "Proofread", source)); // empty but stored
    EXPECT_FALSE(store.has(5, "en", "Proofread", source));
    // Page 2 has no changes, page 4 is Russian and page 1 is in another mode, which leaves 5 and 9
    // in ascending order. No page text is passed, so the hash plays no part.
    EXPECT_EQ(store.pending_pages("uk", "Proofread"), (QList<int>{5, 9}));
    EXPECT_EQ(store.pending_pages("ru", "Proofread"), QList<int>{4});

    store.discard(5, "uk", "Proofread");
    EXPECT_FALSE(store.has(5, "uk", "Proofread", source));
    // Read through a new store, which shows that discard() wrote the file at once.
    EXPECT_EQ(BatchStore(folder(), 1).pending_pages("uk", "Proofread"), QList<int>{9});
}

TEST_F(BatchStoreTest, AWriterThatReadEarlierKeepsWhatOthersStoredOrDiscardedSince) {
    const QString source = u("текст");
    BatchStore window(folder(), 7);
    window.put(1, "uk", "Proofread", source, sample_result());
    window.put(2, "uk", "Proofread", source, sample_result());

    // This store knows pages 1 and 2. Page 1 is then discarded and page 8 added through the other
    // one. Storing page 3 must start from the file as it is now: writing out the older copy would
    // bring back 1 and lose 8, instead of giving 2, 3 and 8.
    BatchStore worker(folder(), 7); // made when a batch started
    window.discard(1, "uk", "Proofread");
    window.put(8, "uk", "Proofread", source, sample_result());
    worker.put(3, "uk", "Proofread", source, sample_result());
    EXPECT_EQ(BatchStore(folder(), 7).pending_pages("uk", "Proofread"), (QList<int>{2, 3, 8}));

    const QByteArray before = read_file(window.path());
    BatchStore(folder(), 7).discard(42, "uk", "Proofread"); // no such entry: nothing written
    EXPECT_EQ(read_file(window.path()), before);
}

TEST_F(BatchStoreTest, DamagedFilesAndEntriesReadAsAbsent) {
    QDir().mkpath(folder());
    const QString path = QDir(folder()).filePath("book_1.json");
    const QString source = u("x");
    for (const QByteArray &content : {QByteArray("{broken"), QByteArray("[]"), QByteArray("null")}) {
        write_file(path, content);
        BatchStore store(folder(), 1);
        EXPECT_EQ(store.pending_pages("uk", "Proofread"), QList<int>{}) << content.constData();
        // A damaged file does not block writing: the new entry is stored and can be read by
        // another store.
        store.put(1, "uk", "Proofread", source, sample_result());
        EXPECT_TRUE(BatchStore(folder(), 1).has(1, "uk", "Proofread", source)) << content.constData();
    }
    const QString hash = text_hash(source);
    // The hash is right, so entry 2 is found and its items are judged one by one. Of its changes,
    // [1] is too short, "x" is no line number, 7 is neither text nor null, and 3 is no array; [5,
    // "a", null] remains. The note under "x" and the unchecked "1", a string, are dropped too.
    write_file(path, QStringLiteral(R"({"1|uk|Proofread": 5,
 "2|uk|Proofread": {"source_hash": "%1", "changes": [[1], ["x", "a", "b"], [4, "a", 7], [5, "a", null], 3],
                    "rejected": [[2, "a"]], "notes": {"x": "n", "4": "kept"}, "unchecked": ["1", 4]},
 "bad key": {"changes": [[1, "a", "b"]]}})")
                         .arg(hash)
                         .toUtf8());
    const BatchStore store(folder(), 1);
    // An entry that is not an object counts as absent, without harm to the entries beside it.
    EXPECT_FALSE(store.has(1, "uk", "Proofread", source));
    const auto damaged = store.get(2, "uk", "Proofread", source);
    ASSERT_TRUE(damaged);
    EXPECT_EQ(damaged->changes, (QList<ProofreadChange>{{5, "a", std::nullopt}}));
    EXPECT_EQ(damaged->rejected, QList<ProofreadRejection>{});
    EXPECT_EQ(damaged->notes, (QMap<int, QString>{{4, "kept"}}));
    EXPECT_EQ(damaged->unchecked, QSet<int>{4});
    EXPECT_EQ(damaged->created, "");
    // "bad key" holds a well-formed change, but its key does not split into page, language and
    // mode, so it adds no page here.
    EXPECT_EQ(store.pending_pages("uk", "Proofread"), QList<int>{2});
}
