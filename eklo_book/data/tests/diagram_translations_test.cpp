/*
 * Checks the hash taken of SGF text and the table that keeps translated SGF per diagram and
 * language. A store object may be made before its table exists, but it then reports itself
 * unavailable, reads nothing and refuses to save. Saves run in the caller's transaction, so the
 * caller decides when to commit.
 */
#include "eklo_book/data/diagram_translations_db.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace core = eklo::core;

namespace {

TEST(SgfHash, Sha256OfUtf8InLowerCaseHex) {
    EXPECT_EQ(calculate_sgf_hash(""), QString("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(calculate_sgf_hash("abc"), QString("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(calculate_sgf_hash("Ко").size(), 64);
    // The two strings look alike, but the first is in Cyrillic letters, so their UTF-8 bytes and
    // hashes differ.
    EXPECT_NE(calculate_sgf_hash("Ко"), calculate_sgf_hash("Ko"));
}

TEST(DiagramTranslations, SqliteStoreUpsertsInsideTheCallersTransaction) {
    QTemporaryDir dir;
    auto c = Connection::open_sqlite(QDir(dir.path()).filePath("s.sqlite"), {5.0, false, true});
    {
        DiagramTranslationsDB none(c);
        EXPECT_FALSE(none.available());
        EXPECT_TRUE(none.get_all_translations(1).isEmpty());
        EXPECT_THROW(none.save_translation(1, "en", "(;)", "h"), core::DatabaseError);
    }
    create_diagram_translations_store(c);
    DiagramTranslationsDB store(c);
    ASSERT_TRUE(store.available());
    const qint64 ru = store.save_translation(5, "ru", "(;C[ру])", calculate_sgf_hash("base"));
    const qint64 en = store.save_translation(5, "en", "(;C[en])", "h1");
    // Diagram 5 already has a ru row, so this save replaces its text and hash and returns the same
    // id.
    EXPECT_EQ(store.save_translation(5, "ru", "(;C[ру2])", "h2"), ru);
    EXPECT_NE(ru, en);
    EXPECT_TRUE(c->in_transaction()); // nothing committed by the store
    const auto all = store.get_all_translations(5);
    ASSERT_EQ(all.size(), 2);
    // Rows come back ordered by language, so en is first although ru was saved earlier.
    EXPECT_EQ(all[0].value("language").toString(), QString("en"));
    EXPECT_EQ(all[1].value("sgf_translated").toString(), QString("(;C[ру2])"));
    EXPECT_EQ(all[1].value("last_base_sgf_hash").toString(), QString("h2"));
    EXPECT_FALSE(all[1].value("created_at").toString().isEmpty());

    // A failed write undoes only itself.
    EXPECT_THROW(store.save_translation(6, QString(), "x", "h"), core::IntegrityError);
    // The null language made the save fail, yet the two rows, still uncommitted at this point,
    // must survive it.
    EXPECT_EQ(store.get_all_translations(5).size(), 2);
    c->commit();
    EXPECT_EQ(store.get_all_translations(5).size(), 2);
}

TEST(DiagramTranslations, CommentFormTableIsNotAnSgfStore) {
    QTemporaryDir dir;
    auto c = Connection::open_sqlite(QDir(dir.path()).filePath("s.sqlite"), {5.0, false, true});
    create_bookshelf_schema(c);
    create_diagram_translations_store(c); // leaves the comment table alone
    // The bookshelf schema already brought a translations table in the comment form, so
    // availability has to depend on more than a table being there.
    EXPECT_FALSE(DiagramTranslationsDB(c).available());
}

} // namespace
