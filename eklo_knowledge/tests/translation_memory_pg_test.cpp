/*
 * Runs the phrase store against a PostgreSQL test database and checks the result both through the
 * store and by reading the table over a separate connection. Syncing a namespace makes its stored
 * rows inactive and then adds or reactivates the ones passed in; loading picks from the active
 * rows, and toggling flips the user's flags. Most tests therefore sync first, toggle next, and
 * then load or read the table. The store gets a function that returns its configuration, not an
 * open connection.
 */
#include "eklo_knowledge/tests/error_text.h"
#include "eklo_knowledge/tests/knowledge_test_db.h"
#include "eklo_knowledge/translation_memory.h"

#include "eklo_book/db/connection.h"

#include <gtest/gtest.h>

#include <thread>

namespace eklo::knowledge {
namespace {

using book::translator::MemoryEntry;
using testing::KnowledgeTestDatabase;

// Namespace and book id stay unset here, since sync takes them as arguments of its own.
MemoryEntry entry(const QString &id, int page, const QString &source, const QString &target) {
    MemoryEntry e;
    e.entry_id = id;
    e.unit_key = "page:" + QString::number(page);
    e.page = page;
    e.source = source;
    e.target = target;
    return e;
}

class TranslationMemory : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without its
    // database.
    void SetUp() override { ASSERT_TRUE(db.ok()); }

    KnowledgePhraseStore store() const {
        // The lambda below copies the parameters, so a returned store does not depend on this
        // reference.
        const auto &p = db.params();
        return KnowledgePhraseStore(
            [p] { return book::DatabaseConfig::create_postgresql(p.host, p.database, p.user, p.password, p.port); });
    }
    // Rows seen from a connection of the test, so only committed rows count.
    QList<QVariantList> stored(const QString &columns = "entry_id, active, enabled, shared, source_text") const {
        auto conn = db.connect();
        // The column list is pasted into the statement, so it has to be SQL column names and not a
        // value. The fixed order lets tests compare whole lists.
        auto rows = conn->run("SELECT " + columns +
                              " FROM knowledge_core.translation_memory ORDER BY namespace, entry_id")
                        .rows;
        conn->close();
        return rows;
    }
    // Writes each entry as namespace/id, with a star when it is local, so one list comparison
    // covers order, origin and the local mark.
    static QStringList ids(const QList<MemoryEntry> &entries) {
        QStringList out;
        for (const auto &e : entries) out << e.namespace_ + "/" + e.entry_id + (e.local ? "*" : "");
        return out;
    }

    KnowledgeTestDatabase db;
};

TEST(KnowledgePhraseStoreInstall, TranslatorHostsStartWithTheCorpusStore) {
    install_knowledge_phrase_store();
    const auto store = book::translator::default_phrase_store();
    EXPECT_NE(std::dynamic_pointer_cast<KnowledgePhraseStore>(store), nullptr);
    // The first store is still held here, so the second cannot merely have reused its address.
    EXPECT_NE(book::translator::default_phrase_store(), store); // one store per host
    // The factory is global to the process; an empty one brings back the default, so later tests
    // do not inherit the corpus store.
    book::translator::set_default_phrase_store_factory({});
    EXPECT_EQ(std::dynamic_pointer_cast<KnowledgePhraseStore>(book::translator::default_phrase_store()), nullptr);
}

TEST_F(TranslationMemory, SyncReactivatesKnownEntriesWithTheirOwnTextsAndFlags) {
    KnowledgePhraseStore memory = store();
    memory.sync("book-1", 1,
                {entry("a", 1, "Атари", "Атарі"), entry("b", 2, "Ко", "Ко"), entry("c", 3, "Сэки", "Секі")});
    // New rows start enabled and not shared, so these calls turn "a" off and "b" on for sharing.
    memory.toggle("book-1", "a", "enabled");
    memory.toggle("book-1", "b", "shared");

    // "a" arrives with other texts and twice: the stored texts and flags stay.
    memory.sync("book-1", 1, {entry("a", 9, "другое", "інше"), entry("a", 8, "x", "y"), entry("c", 3, "Сэки", "Секі")});
    // "b" was left out of the second sync, so it is inactive but still shared. "a" was passed
    // twice, yet has one row with its first text and stays disabled.
    EXPECT_EQ(stored(), (QList<QVariantList>{{"a", true, false, false, "Атари"},
                                             {"b", false, true, true, "Ко"},
                                             {"c", true, true, false, "Сэки"}}));

    // Only "b" is passed now, so "a" and "c" become inactive and the load finds a single row, with
    // the share flag set earlier.
    memory.sync("book-1", 1, {entry("b", 2, "Ко", "Ко")});
    const QList<MemoryEntry> loaded = memory.load("book-1");
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_TRUE(loaded[0].shared);
    EXPECT_EQ(loaded[0].book_id, 1);

    // An empty list makes the whole namespace inactive but deletes nothing: all three rows remain
    // in the table.
    memory.sync("book-1", 1, {});
    EXPECT_TRUE(memory.load("book-1").isEmpty());
    EXPECT_EQ(stored().size(), 3);
}

TEST_F(TranslationMemory, LoadReturnsOwnRowsAndActiveSharedRowsOfOtherBooksInOrder) {
    KnowledgePhraseStore memory = store();
    memory.sync("two", 2, {entry("shared", 1, "Б", "Б"), entry("gone", 1, "А", "А"), entry("private", 1, "В", "В")});
    memory.toggle("two", "shared", "shared");
    // Shared while still active, so that only the next sync can be the reason why it is not
    // offered to other books.
    memory.toggle("two", "gone", "shared");
    memory.sync("two", 2, {entry("shared", 1, "Б", "Б"), entry("private", 1, "В", "В")}); // "gone" inactive
    memory.sync("one", 1, {entry("late", 5, "Я", "Я"), entry("early", 5, "Ё", "Ё"), entry("first", 1, "Ю", "Ю")});
    memory.toggle("one", "late", "enabled");
    {
        // Another language pair is never reused.
        auto conn = db.connect();
        // Inserted directly because sync takes no language. The row is marked shared, so a missing
        // share flag cannot be what keeps it out.
        conn->run("INSERT INTO knowledge_core.translation_memory (namespace, entry_id, book_id, unit_key, page, "
                  "source_language, target_language, source_text, target_text, shared) "
                  "VALUES ('two', 'en', 2, 'u', 1, 'en', 'uk', 'A', 'A', true)");
        // The store reads over its own connection and would not see the row before this commit.
        conn->commit();
        conn->close();
    }

    EXPECT_EQ(ids(memory.load("one")), (QStringList{"one/first*", "one/early*", "one/late*"}));
    const QList<MemoryEntry> with_shared = memory.load("one", true);
    // Own rows come first, then those of other books. Within a page the source text decides, not
    // the id: in the full list below, "shared" (Б) comes before "private" (В).
    EXPECT_EQ(ids(with_shared), (QStringList{"one/first*", "one/early*", "one/late*", "two/shared"}));
    EXPECT_FALSE(with_shared[2].enabled) << "disabled rows are the caller's to drop";
    EXPECT_EQ(ids(memory.load_all()), (QStringList{"one/first", "one/early", "one/late", "two/shared", "two/private"}));
    // A namespace without any rows still gets what other books share.
    EXPECT_EQ(ids(memory.load("nobody", true)), (QStringList{"two/shared"}));
}

TEST_F(TranslationMemory, TextsWithQuotesAndPlaceholdersRoundTrip) {
    KnowledgePhraseStore memory = store();
    // Used as namespace, id and text at once, so a value pasted into SQL, or a ? or % in it read
    // as a placeholder, would break the round trip.
    const QString odd = "it's 100% ?%s \"x\" \\ ';DROP TABLE t;--";
    memory.sync(odd, 3, {entry(odd, 1, odd, odd + "\n")});
    const QList<MemoryEntry> loaded = memory.load(odd);
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded[0].namespace_, odd);
    EXPECT_EQ(loaded[0].entry_id, odd);
    EXPECT_EQ(loaded[0].source, odd);
    EXPECT_EQ(loaded[0].target, odd + "\n");
}

TEST_F(TranslationMemory, ToggleRefusesOtherFieldsBeforeConnecting) {
    int connects = 0;
    KnowledgePhraseStore refusing([&connects] {
        ++connects;
        return book::DatabaseConfig{};
    });
    // Includes real columns that may not be toggled, a fragment of SQL that begins with a valid
    // name, and a valid name in the wrong case.
    for (const char *field : {"active", "page", "enabled = true, shared", "", "Enabled"}) {
        SCOPED_TRACE(field);
        EXPECT_EQ(testing::error_text([&] { refusing.toggle("n", "a", field); }), "ValueError: Invalid memory setting");
    }
    // The configuration function was not even asked, so the field name is checked first.
    EXPECT_EQ(connects, 0);

    KnowledgePhraseStore memory = store();
    memory.sync("n", 1, {entry("a", 1, "А", "А")});
    // A wrong id and a wrong namespace each match no row; neither is an error and neither changes
    // anything.
    memory.toggle("n", "missing", "enabled");
    memory.toggle("m", "a", "shared");
    EXPECT_EQ(stored(), (QList<QVariantList>{{"a", true, true, false, "А"}}));
}

TEST_F(TranslationMemory, FailedSyncLeavesTheNamespaceAsItWas) {
    KnowledgePhraseStore memory = store();
    memory.sync("n", 1, {entry("a", 1, "А", "А")});
    // The book id does not fit the column: the marking of the old rows is rolled back with the insert.
    EXPECT_NE(testing::error_text([&] { memory.sync("n", qint64(1) << 40, {entry("b", 1, "Б", "Б")}); }), "no error");
    // The failed call used a book id of 1,099,511,627,776 and did not list "a". Without the
    // rollback, "a" would now be inactive.
    EXPECT_EQ(stored(), (QList<QVariantList>{{"a", true, true, false, "А"}}));
}

TEST_F(TranslationMemory, FirstOperationsAtOnceBothCreateNothingTwice) {
    // One string per thread, read only after both joins, so the threads share no result. Each
    // thread also builds a store of its own.
    QString errors[2];
    std::thread first([&] { errors[0] = testing::error_text([&] { store().load_all(); }); });
    std::thread second([&] { errors[1] = testing::error_text([&] { store().sync("n", 1, {}); }); });
    first.join();
    second.join();
    EXPECT_EQ(errors[0], "no error");
    EXPECT_EQ(errors[1], "no error");
}

} // namespace
} // namespace eklo::knowledge
