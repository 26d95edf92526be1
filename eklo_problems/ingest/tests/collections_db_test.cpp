/*
 * Tests how imported records are sorted into collections (folders, sections, books, chapters) and
 * how these are matched to a library catalogue. Records are imported with a folder path or a JSON
 * payload, and the tests read back the collection tree, the locations and the match status. The
 * repository caches collections between imports, so the tests also cover what happens to that
 * cache when an import fails or collections are deleted. Each test gets its own schemas and
 * catalogue table.
 */
#include "eklo_problems/ingest/source_record.h"
#include "eklo_problems/ingest/unified_problems_repository.h"

#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace eklo::problems;
using eklo::book::testing::PgTestSchema;

namespace {

class Collections : public ::testing::Test {
protected:
    PgTestSchema pg;
    UnifiedProblemsSchemas schemas{pg.schema() + "_p", pg.schema() + "_s", pg.schema()};
    std::unique_ptr<UnifiedProblemsRepository> repo;
    // Number of the last imported record; import raises it to give each record its own external id
    // and answer move.
    int serial = 0;

    void SetUp() override {
        ASSERT_TRUE(pg.ok());
        const auto c = pg.config();
        repo = std::make_unique<UnifiedProblemsRepository>(
            eklo::book::PostgresParams{c.pg_host, c.pg_port, c.pg_database, c.pg_user, c.pg_password, {}, 5}, schemas);
        repo->initialize_schema();
        // The catalogue must exist before ensure_support_tables runs. It is created without
        // normalized_title and alternate_titles, which the tests fill later, so that call has to
        // add them.
        exec("CREATE TABLE {books}.library_books (library_book_id SERIAL PRIMARY KEY, title TEXT, author TEXT, "
             "publication_year INTEGER, isbn TEXT, source_book_id INTEGER, distribution_status TEXT, "
             "updated_at TIMESTAMPTZ)");
        repo->ensure_support_tables();
    }
    void TearDown() override {
        if (repo) repo->close();
        if (!pg.ok()) return;
        auto c = pg.connect();
        c->run("SET client_min_messages = warning");
        c->run("DROP SCHEMA IF EXISTS " + schemas.problems + " CASCADE");
        c->run("DROP SCHEMA IF EXISTS " + schemas.staging + " CASCADE");
        c->commit();
    }
    // Commits at once, so a rollback in rows or in a failed import can't undo the test's own data.
    void exec(const QString &statement, const QVariantList &p = {}) {
        repo->conn().run(repo->sql(statement), p);
        repo->conn().commit();
    }
    // Joins the cells of a row with '|' and writes SQL null as "null". The rollback ends the
    // transaction the query opened; the cells have been copied into strings by then.
    QStringList rows(const QString &statement, const QVariantList &p = {}) {
        QStringList out;
        for (const QVariantList &row : repo->conn().run(repo->sql(statement), p).rows) {
            QStringList cells;
            for (const QVariant &v : row) cells << (v.isNull() ? QStringLiteral("null") : v.toString());
            out << cells.join(u'|');
        }
        repo->conn().rollback();
        return out;
    }
    ImportOutcome import(const QString &source, const QString &kind, const QJsonObject &payload,
                         std::optional<QString> parent = std::nullopt, std::optional<int> rating = std::nullopt) {
        SourceRecord r;
        r.source_code = source;
        // The serial is raised here, before the next line uses it: the first record gets id 1 and
        // the move B[bb], the second id 2 and B[bc]. The stones are the same each time and only
        // the answer differs. The move stays on the board up to serial 18, the letter s.
        r.external_id = QString::number(++serial);
        r.raw_sgf = QStringLiteral("(;SZ[19]AB[aa];B[b%1])").arg(QChar(u'a' + serial));
        r.region_kind = "corner";
        r.raw_payload = payload;
        r.parent_external_id = parent;
        r.rating = rating;
        return repo->import_record(r, std::nullopt, kind);
    }
    // Ordered by id, so the list shows the order of creation. A dash stands for no parent or no
    // catalogue book.
    QStringList collections() {
        return rows("SELECT c.collection_kind, c.title, coalesce(p.title, '-'), c.catalog_match_status, "
                    "coalesce(c.library_book_id::text, '-') FROM {problems}.collection c LEFT JOIN "
                    "{problems}.collection p ON p.collection_id = c.parent_collection_id ORDER BY c.collection_id");
    }
};

} // namespace

TEST_F(Collections, FoldersAndSections) {
    // A last path part that names a level becomes a section of the folder above it. "Tesuji -
    // Advanced" is split at its dash into both, while "Part 2 – high dan" stays whole and sits
    // under x. "Misc problems" names no level, so it is a plain folder and x is not created.
    const std::pair<const char *, QStringList> cases[] = {
        {"/x/Life and Death/2. Intermediate",
         {"folder|Life and Death|-|unmatched|-", "section|2. Intermediate|Life and Death|unmatched|-"}},
        {"/x/Tesuji - Advanced", {"folder|Tesuji|-|unmatched|-", "section|Advanced|Tesuji|unmatched|-"}},
        {"/x/Part 2 – high dan", {"folder|x|-|unmatched|-", "section|Part 2 – high dan|x|unmatched|-"}},
        {"/x/Misc problems", {"folder|Misc problems|-|unmatched|-"}},
    };
    for (const auto &[folder, expected] : cases) {
        // Locations refer to collections and are deleted first. The cache is cleared as well, or
        // it could hand out ids of rows that no longer exist.
        exec("DELETE FROM {staging}.source_item_location");
        exec("DELETE FROM {problems}.collection");
        repo->collection_cache().clear();
        import(QStringLiteral("folder%1").arg(serial), "archive",
               QJsonObject{
                   { "filename",
                     "a.sgf" }},
               QString::fromUtf8(folder));
        EXPECT_EQ(collections(), expected) << folder;
    }
    // Two folders differing only in letter case stay two collections.
    import("cased", "archive", {}, QStringLiteral("/y/Book"));
    import("cased", "archive", {}, QStringLiteral("/y/BOOK"));
    EXPECT_EQ(rows("SELECT count(*) FROM {problems}.collection c JOIN {problems}.source s USING (source_id) "
                   "WHERE s.code = 'cased'"),
              QStringList{"2"});
}

TEST_F(Collections, BooksChaptersAndCatalogueMatches) {
    // The four books cover the matching cases: one with a source book id, one with a one-word
    // title, and two whose titles normalise to the same text.
    exec("INSERT INTO {books}.library_books (title, normalized_title, source_book_id) VALUES "
         "('Graded Go Problems', 'graded go problems', 7), ('Tsumego', 'tsumego', NULL), "
         "('Twin Title', 'twin title', NULL), ('Twin  title!', 'twin title', NULL)");
    const QJsonObject book{
        {"book_id", 7},
        {"book_title", "GGP vol. 1"},
        {"locations", QJsonArray{QJsonObject{{"page", 3}, {"position", 0}, {"problem_order", 2}, {"n_var", 1}}}}};
    import("book:7", "book", book);
    const QJsonObject site{
        {"locations",
         QJsonArray{QJsonObject{{"book_id", 12}, {"book", "Graded  GO problems"}, {"chapter_id", 4}, {"chapter", "Ko"}},
                    QJsonObject{{"book_id", 13}, {"book", "tsumego"}},
                    QJsonObject{{"book_id", 14}, {"book", "Twin Title"}}}}};
    import("101weiqi", "website", site);
    // "GGP vol. 1" is confirmed through book id 7 although its title differs. "Graded  GO
    // problems" matches by normalised title, and its chapter takes over the status and the book.
    // "Twin Title" has two candidates, so neither is chosen, and the one-word "tsumego" stays
    // unmatched even with a single candidate.
    EXPECT_EQ(collections(), (QStringList{"book|GGP vol. 1|-|confirmed|1", "book|Graded  GO problems|-|exact|1",
                                          "chapter|Ko|Graded  GO problems|exact|1", "book|tsumego|-|unmatched|-",
                                          "book|Twin Title|-|unmatched|-"}));
    // The number in the key is the index in the locations array, which keeps the three places of
    // one record apart. The position stored is problem_order, 2 here, and not the position field,
    // which is 0.
    EXPECT_EQ(rows("SELECT location_key, page_number, position_number, variation_number FROM "
                   "{staging}.source_item_location ORDER BY source_item_location_id"),
              (QStringList{"book:0|3|2|1", "101:0|null|null|null", "101:1|null|null|null", "101:2|null|null|null"}));

    QStringList listed;
    for (const QVariantMap &c : repo->list_collections())
        listed << QStringLiteral("%1|%2|%3")
                      .arg(c.value("display_path").toString(), c.value("depth").toString(),
                           c.value("problem_count").toString());
    // The path joins parent and child titles, and depth counts the parents above a collection: 0
    // for a book, 1 for its chapter.
    EXPECT_EQ(listed, (QStringList{"GGP vol. 1|0|1", "Graded  GO problems|0|1", "Graded  GO problems › Ko|1|1",
                                   "tsumego|0|1", "Twin Title|0|1"}));
    const auto catalog = repo->list_library_catalog();
    ASSERT_EQ(catalog.size(), 4);
    EXPECT_EQ(catalog.at(0).value("title").toString(), "Graded Go Problems");
    EXPECT_EQ(catalog.at(0).value("source_book_id").toInt(), 7);
    EXPECT_EQ(catalog.at(1).value("title").toString(), "Tsumego");
    EXPECT_FALSE(repo->conn().in_transaction());
}

TEST_F(Collections, CachesKeepOnlyWhatCommitted) {
    // The first record creates the folder collection and then fails; the second must not reuse the
    // rolled-back collection's id.
    import("f", "archive", {}, QStringLiteral("/z/Misc"));
    // A rating of 9999 lies outside the difficulty groups, so the import throws and its new "Book"
    // collection is rolled back.
    EXPECT_THROW(import("f", "archive", {}, QStringLiteral("/z/Book"), 9999), eklo::core::ValueError);
    EXPECT_NO_THROW(import("f", "archive", {}, QStringLiteral("/z/Book")));
    // Exactly one "Book" remains, made by the retry; the failed attempt left nothing behind.
    EXPECT_EQ(collections(), (QStringList{"folder|Misc|-|unmatched|-", "folder|Book|-|unmatched|-"}));
}

TEST_F(Collections, LinkingByHandAndRebuilding) {
    import("book:9", "book", QJsonObject{{"book_id", 9}, { "book_title", "My Book" }});
    import("101weiqi", "website", QJsonObject{{"book_id", 5}, {"book", "Site Book"}, { "chapter", "One" }});
    const qint64 site_book =
        rows("SELECT collection_id FROM {problems}.collection WHERE title = 'Site Book'").first().toLongLong();
    // This is the first row of the catalogue, so its generated id is 1, the number used in the
    // calls below.
    exec("INSERT INTO {books}.library_books (title, normalized_title, alternate_titles) VALUES ('Zeta', 'zeta', "
         "'[\"beta\"]')");
    // Linking by hand sets the status to confirmed and carries over to the chapter below the book.
    repo->set_collection_library_book(site_book, 1);
    EXPECT_EQ(collections(), (QStringList{"book|My Book|-|unmatched|-", "book|Site Book|-|confirmed|1",
                                          "chapter|One|Site Book|confirmed|1"}));
    // The collection's title is added to the alternate titles after the existing "beta", which
    // must not be lost.
    EXPECT_EQ(rows("SELECT alternate_titles::text FROM {books}.library_books"),
              QStringList{"[\"beta\", \"Site Book\"]"});
    // An unknown collection and an unknown catalogue book both raise KeyError, and neither may
    // leave a transaction open.
    EXPECT_THROW(repo->set_collection_library_book(999, 1), eklo::core::KeyError);
    EXPECT_THROW(repo->set_collection_library_book(site_book, 999), eklo::core::KeyError);
    EXPECT_FALSE(repo->conn().in_transaction());

    const qint64 mine =
        rows("SELECT collection_id FROM {problems}.collection WHERE title = 'My Book'").first().toLongLong();
    // The new catalogue entry takes its title from the collection, gets a normalised form of it
    // and starts as "planned".
    const qint64 created = repo->create_library_book_from_collection(mine);
    EXPECT_EQ(rows("SELECT title, normalized_title, distribution_status FROM {books}.library_books "
                   "WHERE library_book_id = ?",
                   {created}),
              QStringList{"My Book|my book|planned"});

    // Items gone: the rebuild keeps the confirmed collections and drops the others.
    repo->set_collection_library_book(mine, std::nullopt);
    // Origins refer to source items by id, so they are deleted first.
    exec("DELETE FROM {problems}.problem_origin");
    exec("DELETE FROM {staging}.source_item");
    const QMap<QString, int> counters = repo->rebuild_collection_locations();
    // With no items left there is nothing to locate, hence the zeros, yet the rebuild still drops
    // unconfirmed collections. "My Book" was unlinked above and goes; "Site Book" and its chapter
    // stay.
    EXPECT_EQ(counters, (QMap<QString, int>{{"processed", 0}, {"located", 0}, {"errors", 0}}));
    EXPECT_EQ(collections(), (QStringList{"book|Site Book|-|confirmed|1", "chapter|One|Site Book|confirmed|1"}));
    // A dropped collection is made again, not looked up in the cache.
    EXPECT_NO_THROW(import("book:9", "book", QJsonObject{{"book_id", 9}, {"book_title", "My Book"}}));
}
