/*
 * Checks that a thesaurus file is mirrored into the knowledge base as concepts, terms and links,
 * and that searches can be widened with those terms. A test writes cards to a JSON file and syncs
 * it, then compares the tables; writing the file again with other cards and syncing once more
 * drives updates and retirements. The checksum test needs no database and fixes the exact bytes
 * that are hashed for an entry. The last test goes through the background queue, which finds the
 * database by a configured profile and not through the fixture's connection.
 */
#include "eklo_knowledge/tests/error_text.h"
#include "eklo_knowledge/tests/knowledge_fixture.h"
#include "eklo_knowledge/thesaurus_sync.h"

#include "eklo_book/db/database_selector.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/thesaurus/thesaurus_store.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

namespace eklo::knowledge {
namespace {

using testing::KnowledgeDb;

// Chosen to strain the serialisation: an empty Ukrainian term, a note with quotes, a tab and a
// slash, Cyrillic text, and definitions with Russian placed before English.
const char *KO_CARD = R"({"id": "ko", "en": "ko-fight", "ru": "борьба за ко", "uk": "",
    "note": "Ко \"бій\"\tз/ко", "aliases": {"ru": ["ко-борьба"]},
    "definitions": {"ru": [{"text": "Борьба."}], "en": [{"text": "A fight."}]}})";

class ThesaurusSync : public KnowledgeDb {
protected:
    // Overwrites one and the same file, so a path from an earlier call stays good for later syncs.
    // The file is closed when the function returns, which puts the content on disk before anyone
    // reads it. No cards give a valid file with an empty list.
    QString write(const QStringList &cards) {
        QFile file(dir.filePath("thesaurus.json"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(("{\"version\": 4, \"entries\": [" + cards.join(",") + "]}").toUtf8());
        return file.fileName();
    }
    // Sorted by language, then the preferred term first, then by term, so the expected lists can
    // be compared in a fixed order.
    QList<QVariantList> terms(const QString &slug) {
        return conn
            ->run("SELECT t.language_code, t.term, t.is_preferred FROM knowledge_core.concept_terms t JOIN "
                  "knowledge_core.concepts c USING (concept_id) WHERE c.slug = ? ORDER BY 1, 3 DESC, 2",
                  {slug})
            .rows;
    }
    // The active flag is read with the text operator, so it compares with the strings true and
    // false. An unknown slug gives an empty list.
    QVariantList concept_row(const QString &slug) {
        const auto rows = conn->run("SELECT preferred_name, concept_type, metadata ->> 'thesaurus_active' FROM "
                                    "knowledge_core.concepts WHERE slug = ?",
                                    {slug})
                              .rows;
        return rows.isEmpty() ? QVariantList{} : rows.first();
    }
    QTemporaryDir dir;
};

TEST(ThesaurusEntryChecksum, CompactOrderedUtf8) {
    QTemporaryDir dir;
    const QString path = dir.filePath("t.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("{\"entries\": [") + KO_CARD + "]}");
    file.close();
    const auto entries = book::thesaurus::load_thesaurus(path);
    ASSERT_EQ(entries.size(), 1);
    const QByteArray json = thesaurus_entry_checksum_json(entries[0]);
    // The empty Ukrainian term is dropped, while the aliases name each language even when empty.
    // Hyphenated words gain spellings with a space and joined: ko-fight gives ko fight and
    // kofight. English comes before Russian whatever the card's order, the slash stays unescaped
    // and Cyrillic is written as UTF-8.
    EXPECT_EQ(QString::fromUtf8(json),
              QString::fromUtf8(R"({"terms":{"en":"ko-fight","ru":"борьба за ко"},"aliases":{"en":["ko fight",)"
                                R"("kofight"],"ru":["ко-борьба","ко борьба","коборьба"],"uk":[],"cn":[],"ja":[],)"
                                R"("ko":[]},"note":"Ко \"бій\"\tз/ко","definitions":{"en":[{"text":"A fight."}],)"
                                R"("ru":[{"text":"Борьба."}]}})"));
    // The hash covers the bytes above, so a change of key order, spacing or escaping would change
    // the checksum of an entry whose content is the same.
    EXPECT_EQ(QCryptographicHash::hash(json, QCryptographicHash::Sha256).toHex(),
              "da30047c8ea47eaa2ea619b56ee4983ab20e194f7ee109516d4bd37f3b18c89e");
}

TEST_F(ThesaurusSync, MirrorsCardsRetiresMissingOnesAndBringsThemBack) {
    // The middle card has only blank terms, so it is not mirrored and two entries are counted. It
    // still takes its place in the numbering, which is why atari gets ordinal 3.
    const QString path = write(
        {KO_CARD, R"({"id": "empty", "en": " ", "ru": ""})", R"({"id": "atari", "ru": "атари", "uk": "атарі"})"});
    ThesaurusSyncResult first;
    {
        book::Transaction t(*conn);
        first = sync_thesaurus(*repo, path);
    }
    EXPECT_EQ(first.entries, 2);
    EXPECT_EQ(first.retired, 0);
    EXPECT_EQ(committed_count("knowledge_sources.sources"), 1);
    EXPECT_EQ(committed_count("knowledge_sources.source_files"), 1);
    EXPECT_EQ(concept_row("go-thesaurus-ko"), (QVariantList{"ko-fight", "go_term", "true"}));
    // With no English term on the card, the Russian one becomes the concept's name.
    EXPECT_EQ(concept_row("go-thesaurus-atari").value(0), "атари");
    EXPECT_EQ(terms("go-thesaurus-ko"), (QList<QVariantList>{{"en", "ko-fight", true},
                                                             {"en", "ko fight", false},
                                                             {"en", "kofight", false},
                                                             {"ru", "борьба за ко", true},
                                                             {"ru", "ко борьба", false},
                                                             {"ru", "ко-борьба", false},
                                                             {"ru", "коборьба", false}}));
    EXPECT_EQ(conn->run("SELECT entry_key, ordinal FROM knowledge_sources.thesaurus_links ORDER BY ordinal").rows,
              (QList<QVariantList>{{"ko", 1}, {"atari", 3}}))
        << "the empty card still counts";

    ThesaurusSyncResult again;
    {
        book::Transaction t(*conn);
        again = sync_thesaurus(*repo, path);
    }
    EXPECT_EQ(again.source_id, first.source_id);
    EXPECT_EQ(again.entries, 2);
    // Seven terms for ko and two for atari. The repeated sync must leave that count alone instead
    // of adding the terms again.
    EXPECT_EQ(count("knowledge_core.concept_terms"), 9);

    // Leaving a card out retires its concept: the row stays with the flag at false, while its
    // terms and link go.
    write({R"({"id": "atari", "ru": "атари", "uk": "атарі"})"});
    {
        book::Transaction t(*conn);
        EXPECT_EQ(sync_thesaurus(*repo, path).retired, 1);
    }
    EXPECT_EQ(concept_row("go-thesaurus-ko").value(2), "false");
    EXPECT_TRUE(terms("go-thesaurus-ko").isEmpty());
    EXPECT_EQ(count("knowledge_sources.thesaurus_links"), 1);

    write({KO_CARD});
    {
        book::Transaction t(*conn);
        const auto back = sync_thesaurus(*repo, path);
        // This sync brings ko back and retires atari, which is now absent, so both counts are 1.
        EXPECT_EQ(back.retired, 1);
        EXPECT_EQ(back.entries, 1);
    }
    EXPECT_EQ(concept_row("go-thesaurus-ko").value(2), "true");
    EXPECT_EQ(terms("go-thesaurus-ko").size(), 7);
    EXPECT_EQ(count("knowledge_core.concepts"), 2) << "retired concepts are kept";

    write({});
    {
        book::Transaction t(*conn);
        // An empty thesaurus is valid and retires what is left. The count is 1 because atari was
        // retired before and is not counted a second time.
        EXPECT_EQ(sync_thesaurus(*repo, path).retired, 1);
    }
    EXPECT_EQ(count("knowledge_sources.thesaurus_links"), 0);
}

TEST_F(ThesaurusSync, DamagedOrMissingFilesFailAndChangeNothing) {
    const QString path = write({KO_CARD});
    {
        book::Transaction t(*conn);
        sync_thesaurus(*repo, path);
    }
    QFile::remove(path);
    EXPECT_TRUE(testing::error_text([&] {
                    // The transaction is opened inside the call so that the exception passes
                    // through it. The counts at the end must match the first sync: 7 terms and 1
                    // link.
                    book::Transaction t(*conn);
                    sync_thesaurus(*repo, path);
                }).startsWith("FileNotFoundError"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Breaks off in the middle of the list, so the file exists but does not parse, which must give
    // a different error from a file that is absent.
    file.write("{\"entries\": [");
    file.close();
    EXPECT_TRUE(testing::error_text([&] {
                    book::Transaction t(*conn);
                    sync_thesaurus(*repo, path);
                }).startsWith("ValueError"));
    EXPECT_EQ(committed_count("knowledge_core.concept_terms"), 7);
    EXPECT_EQ(committed_count("knowledge_sources.thesaurus_links"), 1);
}

TEST_F(ThesaurusSync, ExpandedSearchTermsMatchLiterally) {
    const QString path = write({KO_CARD, R"({"id": "atari", "ru": "атари", "uk": "атарі", "en": "Atari"})",
                                R"({"id": "pct", "en": "100% win_rate", "ru": "процент"})"});
    {
        book::Transaction t(*conn);
        sync_thesaurus(*repo, path);
    }
    // The typed query leads the result in its own spelling, and a term differing from it only in
    // case is not repeated. The signs % and _ are taken as plain characters: as wildcards they
    // would match the other cards too, and a% would find Atari.
    const struct {
        const char *query;
        QStringList expected;
    } cases[] = {
        {"  ", {}},
        {"нет такого", {"нет такого"}},
        {"АТАРИ", {"АТАРИ", "Atari", "атарі"}},
        {"борьба за ко", {"борьба за ко", "ko fight", "ko-fight", "kofight", "ко борьба", "ко-борьба", "коборьба"}},
        {"%", {"%", "100% win_rate", "процент"}},
        {"_", {"_", "100% win_rate", "процент"}},
        {"a%", {"a%"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(expanded_search_terms(*conn, QString::fromUtf8(c.query)), c.expected);
    }
    // The limit counts the added terms and not the query itself, so 2 gives three strings.
    EXPECT_EQ(expanded_search_terms(*conn, "борьба за ко", 2), (QStringList{"борьба за ко", "ko fight", "ko-fight"}));
}

TEST_F(ThesaurusSync, ScheduledSyncsRunInTheBackgroundOnTheKnowledgeDatabase) {
    book::testing::TemporaryDataHome home;
    const auto &p = db.params();
    // The scheduled sync opens its own connection from the profile named knowledge_postgresql, so
    // that profile has to point at the test database before anything is scheduled.
    home.write_config_file(book::PROFILES_FILE_NAME,
                           QStringLiteral(R"({"profiles": {"knowledge_postgresql": {"db_type": "postgresql",
                               "pg_host": "%1", "pg_port": %2, "pg_database": "%3", "pg_user": "%4",
                               "pg_password": "%5"}}})")
                               .arg(p.host)
                               .arg(p.port)
                               .arg(p.database, p.user, p.password)
                               .toUtf8());
    const QString path = write({KO_CARD});
    for (int i = 0; i < 5; ++i) schedule_default_thesaurus_sync(path);
    schedule_default_thesaurus_sync(dir.filePath("missing.json")); // logged, then the queue goes on
    // The syncs run in the background, so the counts mean nothing until the queue is empty. Six
    // were scheduled, five of them for the same file, and one source with one link must be the
    // outcome.
    wait_for_thesaurus_syncs();
    EXPECT_EQ(committed_count("knowledge_sources.sources"), 1);
    EXPECT_EQ(committed_count("knowledge_sources.thesaurus_links"), 1);

    // Called directly, the same sync passes the error on to its caller, unlike the scheduled one.
    EXPECT_TRUE(testing::error_text([&] {
                    sync_default_thesaurus(dir.filePath("missing.json"));
                }).startsWith("FileNotFoundError"));
}

} // namespace
} // namespace eklo::knowledge
