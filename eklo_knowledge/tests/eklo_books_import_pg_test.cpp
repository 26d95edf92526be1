/*
 * Imports books from a bookshelf schema into the knowledge tables of a real database and checks
 * the rows that result. The fixture builds a small shelf, registers one source and commits both; a
 * test then adds its own shelf rows, commits, runs the import in a transaction and queries
 * fragments, document nodes and external references. Keys built from book, page, link and content
 * ids tie each stored row to its origin, and repeated imports rely on them. Checksums are compared
 * with digests of text spelled out here, so the exact form of that text is part of what is tested.
 */
#include "eklo_knowledge/checksums.h"
#include "eklo_knowledge/eklo_books_import.h"
#include "eklo_knowledge/tests/error_text.h"
#include "eklo_knowledge/tests/knowledge_fixture.h"

#include "eklo_book/data/tests/bookshelf_fixture.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace eklo::knowledge {
namespace {

using testing::error_text;
using testing::KnowledgeDb;

// Each test works on the shelf made in SetUp and reaches stored rows through the query helpers,
// whose results are read by column index. Changing the order of a SELECT below therefore breaks
// the tests that index it.
class BookImport : public KnowledgeDb {
protected:
    void SetUp() override {
        // A fatal failure in the base SetUp returns from that function only; this check stops here
        // as well, before conn and repo are used.
        ASSERT_NO_FATAL_FAILURE(KnowledgeDb::SetUp());
        ids = book::testing::make_current_bookshelf(conn, {.schema = "books_schema"});
        source_id = repo->register_source("book", "Life and Death").source_id;
        // Committed so that the rollback of a failed import cannot take the source or the shelf
        // with it.
        conn->commit();
    }
    // Meant for INSERT ... RETURNING with one number: it reads the first column of the first row
    // and needs that row to exist.
    qint64 returning(const QString &sql, const QVariantList &params) {
        return conn->run(sql, params).rows.at(0).at(0).toLongLong();
    }
    // The transaction lasts as long as this scope. Tests expect its rows to be committed after a
    // normal return, so they can count them straight away.
    QJsonObject import(qint64 book_id) {
        book::Transaction t(*conn);
        EkloBookImporter importer(*repo);
        return importer.import_book(source_id, book_id);
    }
    // Columns by index: 0 key, 1 page, 2 ordinal, 3 text, 4 data, 5 checksum, 6 confidence. The
    // key settles the order of rows with equal ordinals, such as two languages of one heading.
    QList<QVariantList> fragments(const QString &kind) {
        return conn
            ->run("SELECT fragment_key, page_number, ordinal, original_text, extracted_data::text, content_checksum, "
                  "confidence FROM knowledge_sources.fragments WHERE fragment_kind = ? ORDER BY ordinal, fragment_key",
                  {kind})
            .rows;
    }
    // Columns by index: 0 key, 1 title, 2 ordinal, 3 and 4 first and last page, 5 metadata.
    QList<QVariantList> sections() {
        return conn
            ->run("SELECT node_key, title, ordinal, page_from, page_to, metadata::text FROM "
                  "knowledge_sources.document_nodes WHERE node_type = 'section' ORDER BY ordinal")
            .rows;
    }
    // Row counts of the tables an import fills, as strings in a fixed order, so two moments can be
    // compared in one check.
    QStringList table_counts() {
        QStringList out;
        for (const char *t : {"knowledge_sources.document_nodes", "knowledge_sources.fragments",
                              "knowledge_core.external_refs", "knowledge_core.positions",
                              "knowledge_core.position_external_refs", "knowledge_sources.diagram_presentations"})
            out << QString::number(count(QString::fromLatin1(t)));
        return out;
    }
    // With an empty rest this is the key of the book's root node. It is tied to book_en, so tests
    // on other books spell their keys out.
    QString key(const QString &rest) const { return "eklo:book:" + QString::number(ids.book_en) + rest; }

    book::testing::FixtureIds ids;
    qint64 source_id = 0;
};

TEST_F(BookImport, ShelfBookBecomesReferencesPositionsAndPresentations) {
    const QJsonObject result = import(ids.book_en);
    // QJsonObject keeps its keys sorted, so the compact text is stable and pins the whole result,
    // with no counter missing or extra. There are three diagrams but two positions, because one
    // diagram has no SGF to build a position from.
    EXPECT_EQ(QJsonDocument(result).toJson(QJsonDocument::Compact),
              QString(R"({"book_id":%1,"diagram_errors":[],"diagrams":3,"pages":2,"positions":2,)"
                      R"("presentations":3,"sections":0})")
                  .arg(ids.book_en)
                  .toUtf8());
    // Two page texts and three diagram placements make the five fragments.
    EXPECT_EQ(committed_count("knowledge_sources.fragments"), 5);

    const auto root = conn->run("SELECT node_type, title, metadata::text, parent_node_id FROM "
                                "knowledge_sources.document_nodes WHERE node_key = ?",
                                {key("")})
                          .rows;
    ASSERT_EQ(root.size(), 1);
    EXPECT_EQ(root[0].mid(0, 3),
              (QVariantList{"book", "Life and Death", QString(R"({"eklo_book_id": %1})").arg(ids.book_en)}));
    EXPECT_TRUE(root[0][3].isNull());

    // External ids are stored as text; without the cast, "10" would sort before "9".
    const auto refs = conn->run("SELECT entity_type, external_id, database_name, schema_name, table_name, "
                                "content_checksum FROM knowledge_core.external_refs WHERE entity_type = 'diagram' "
                                "ORDER BY external_id::int")
                          .rows;
    ASSERT_EQ(refs.size(), 3);
    EXPECT_EQ(refs[0], (QVariantList{"diagram", QString::number(ids.diagram19), db.name(), "books_schema",
                                     "book_diagrams", text_sha256(book::testing::SGF_19)}));
    // A diagram without SGF still gets a reference, with an empty checksum.
    EXPECT_EQ(refs[2][5], "");

    const auto links = conn->run("SELECT l.role, l.metadata::text FROM knowledge_core.position_external_refs l JOIN "
                                 "knowledge_core.external_refs r USING (external_ref_id) ORDER BY r.external_id::int")
                           .rows;
    // Links exist for the diagrams that gave a position, so there are two and not three.
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[1],
              (QVariantList{"book_diagram",
                            QString(R"({"book_id": %1, "diagram_id": %2})").arg(ids.book_en).arg(ids.diagram9)}));

    // Placements in page order and then by their position on the page.
    const auto diagram_fragments = fragments("diagram");
    ASSERT_EQ(diagram_fragments.size(), 3);
    QStringList keys;
    for (const auto &row : diagram_fragments) keys << row[0].toString();
    EXPECT_EQ(keys,
              (QStringList{key(":link:") + QString::number(ids.link_b), key(":link:") + QString::number(ids.link_c),
                           key(":link:") + QString::number(ids.link_a)}));
    // The external_ref_id is taken out of the data before comparing: it is a generated number, and
    // the checksum does not cover it.
    const auto link_a = conn->run("SELECT page_number, ordinal, content_checksum, extracted_data - 'external_ref_id', "
                                  "original_text, confidence FROM knowledge_sources.fragments WHERE fragment_key = ?",
                                  {key(":link:") + QString::number(ids.link_a)})
                            .rows.at(0);
    // Spelled exactly as it is hashed: keys in alphabetical order, a space after each comma and
    // colon, and unset values written as null.
    const QString metadata =
        QString(R"({"bbox": [10, 300, 200, 480], "board_view": {"col_from": null, "col_to": null, "is_arbitrary": )"
                R"(false, "row_from": null, "row_to": null}, "book_id": %1, "diagram_id": %2, "page": 1, )"
                R"("position": 2, "variation": null})")
            .arg(ids.book_en)
            .arg(ids.diagram9);
    EXPECT_EQ(link_a[0], 1);
    EXPECT_EQ(link_a[1], 2);
    EXPECT_EQ(link_a[2], text_sha256(metadata));
    // jsonb does not keep the order of keys, so the stored data is written out again with sorted
    // keys before it is compared with the hashed text.
    EXPECT_EQ(sorted_ascii_json(QJsonDocument::fromJson(link_a[3].toString().toUtf8()).object()), metadata);
    EXPECT_EQ(link_a[4], "");
    // Diagram placements have no confidence, while headings are stored with 1.0.
    EXPECT_TRUE(link_a[5].isNull());
}

TEST_F(BookImport, PresentationChecksumIsPinned) {
    // Fixed ids, so the digest of the metadata text can be pinned.
    conn->run("INSERT INTO books_schema.books (book_id, book_name) VALUES (900, 'pinned')");
    conn->run("INSERT INTO books_schema.book_pages (page_id, book_id, page_number) VALUES (901, 900, 7)");
    conn->run("INSERT INTO books_schema.book_diagrams (diagram_id, book_id, dia_name, sgf) VALUES (902, 900, 'Ж', ?)",
              {book::testing::SGF_9});
    // Unlike the shelf's link, this one has a variation of 0 and a full line range, so the digest
    // covers numbers where the other text has null.
    conn->run("INSERT INTO books_schema.page_diagram_links (link_id, page_id, diagram_id, position_on_page, n_var, x0, "
              "y0, x1, y1, col_from, col_to, row_from, row_to) VALUES (903, 901, 902, 1, 0, 5, 6, 7, 8, 1, 5, 2, 9)");
    conn->commit();
    import(900);
    // The key is written out because key() builds on book_en, not on book 900.
    const auto row = conn->run("SELECT content_checksum FROM knowledge_sources.fragments WHERE fragment_key = "
                               "'eklo:book:900:link:903'")
                         .rows;
    ASSERT_EQ(row.size(), 1);
    // Two checks against one digest tell failures apart: if this one fails, the hashing or the
    // text here has changed; if only the next fails, the importer writes its metadata differently.
    EXPECT_EQ(text_sha256(R"({"bbox": [5, 6, 7, 8], "board_view": {"col_from": 1, "col_to": 5, "is_arbitrary": false, )"
                          R"("row_from": 2, "row_to": 9}, "book_id": 900, "diagram_id": 902, "page": 7, )"
                          R"("position": 1, "variation": 0})"),
              "2f7f64e8f4b61dfa97ebcddc1e3f6c34850f0fa0ecb9adfdffb4b4482e4cb32f");
    EXPECT_EQ(row[0][0], "2f7f64e8f4b61dfa97ebcddc1e3f6c34850f0fa0ecb9adfdffb4b4482e4cb32f");
    // The placement has its own external reference, under link id 903, and the board view hangs on
    // that. BoardView takes the columns first and then the rows.
    EXPECT_EQ(repo->get_diagram_presentation(
                  conn->run("SELECT external_ref_id FROM knowledge_core.external_refs WHERE external_id = '903'")
                      .rows.at(0)
                      .at(0)
                      .toLongLong()),
              shared::BoardView(1, 5, 2, 9));
}

TEST_F(BookImport, ContentsBecomeFlatSectionsTitledEnglishThenRussianThenFirst) {
    // page and level go into the shelf; title and shown_page are what the section should show. In
    // the third row neither English nor Russian exists, and "de" wins over "uk" by alphabet
    // although "uk" is inserted first. An empty Russian name still counts as the title. Page 0 is
    // stored as no page.
    const struct {
        std::optional<int> page;
        int level;
        QList<std::pair<const char *, const char *>> names;
        QString title;
        std::optional<int> shown_page;
    } cases[] = {
        {3, 1, {{"en", "Life"}, {"ru", "Жизнь"}}, "Life", 3}, {3, 2, {{"uk", "Розділ"}, {"ru", "Глава"}}, "Глава", 3},
        {5, 2, {{"uk", "Тільки"}, {"de", "Nur"}}, "Nur", 5},  {6, 1, {{"ru", ""}}, "", 6},
        {0, 3, {{"en", "Zero"}}, "Zero", std::nullopt},       {std::nullopt, 1, {}, "", std::nullopt},
    };
    // Ids in the order of the cases, so that a case's index also finds its content id.
    QList<qint64> content_ids;
    for (const auto &c : cases) {
        // A missing page is bound as a null QVariant that still has the type int.
        const qint64 id = returning(
            "INSERT INTO books_schema.book_contents (book_id, num_page, level) VALUES (?, ?, ?) "
            "RETURNING content_id",
            {ids.book_en, c.page ? QVariant(*c.page) : QVariant(QMetaType::fromType<int>()), c.level});
        content_ids << id;
        for (const auto &[language, name] : c.names)
            conn->run("INSERT INTO books_schema.content_translations (content_id, language, name) VALUES (?, ?, ?)",
                      {id, language, name});
    }
    conn->commit();
    EXPECT_EQ(import(ids.book_en).value("sections").toInt(), 6);

    // Ordered by page (null last), level and id; all under the root.
    const auto rows = sections();
    ASSERT_EQ(rows.size(), 6);
    // Indexes into cases in the expected order. Page 0 comes first, although it is shown as none;
    // cases 0 and 1 share page 3 and are told apart by level; the entry without a page comes last.
    const int order[] = {4, 0, 1, 2, 3, 5};
    for (int i = 0; i < 6; ++i) {
        const auto &c = cases[order[i]];
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i][0], key(":content:") + QString::number(content_ids[order[i]]));
        EXPECT_EQ(rows[i][1], c.title);
        // Ordinals start at 1 and follow the sorted order, not the order of insertion.
        EXPECT_EQ(rows[i][2], i + 1);
        EXPECT_EQ(rows[i][3].isNull() ? std::optional<int>() : rows[i][3].toInt(), c.shown_page);
        // A section covers a single page: its last page equals its first, or both are null.
        EXPECT_EQ(rows[i][4], rows[i][3]);
    }
    // Row 2 is case 1. The title shows one language, but the metadata keeps every name along with
    // the level.
    EXPECT_EQ(rows[2][5], R"({"level": 2, "titles": {"ru": "Глава", "uk": "Розділ"}})");
    // Levels 2 and 3 do not nest: no section may have a parent other than the root.
    EXPECT_EQ(conn->run("SELECT count(*) FROM knowledge_sources.document_nodes WHERE node_type = 'section' AND "
                        "parent_node_id <> (SELECT document_node_id FROM knowledge_sources.document_nodes WHERE "
                        "node_key = ?)",
                        {key("")})
                  .rows[0][0],
              0);

    const auto headings = fragments("heading");
    // One heading for each name that is not empty. The cases hold 2+2+2+1+1+0 = 8 names, and the
    // empty Russian one is left out.
    ASSERT_EQ(headings.size(), 7);
    EXPECT_EQ(headings[0].mid(0, 4),
              (QVariantList{key(":content:") + QString::number(content_ids[4]) + ":en", QVariant(), 1, "Zero"}));
    EXPECT_TRUE(headings[0][1].isNull());
    // jsonb puts shorter keys first, which is why "language" stands before "content_id".
    EXPECT_EQ(headings[1][4].toString(), QString(R"({"language": "en", "content_id": %1})").arg(content_ids[0]));
    EXPECT_EQ(headings[1][5], text_sha256("Life"));
    EXPECT_EQ(headings[1][6], 1.0);
}

TEST_F(BookImport, PageTextsKeepTheirWhitespaceAndBlankOnesAreSkipped) {
    // Three kinds of text: one with spaces and a line break around it, one of whitespace alone and
    // one that is empty.
    conn->run("INSERT INTO books_schema.page_translations (page_id, language, content) VALUES (?, 'ru', ?), "
              "(?, 'ru', ?), (?, 'en', ?)",
              {ids.page1, "  Задача 1\n", ids.page2, " \t\n ", ids.page3, ""});
    conn->commit();
    // The counter counts texts stored, not pages: page 1 has an English and a Russian text and
    // page 2 an English one.
    EXPECT_EQ(import(ids.book_en).value("pages").toInt(), 3);
    const auto rows = fragments("page_text");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].mid(0, 4), (QVariantList{key(":page:") + QString::number(ids.page1) + ":en", 1, 1,
                                               "@DIAGRAM1:Problem 1@\n@DIAGRAM2:Problem 2@"}));
    // Ordinals run on through the book, by page and then by language, so the Russian text of page
    // 1 is number 2 and page 2 starts at 3.
    EXPECT_EQ(rows[1].mid(0, 4),
              (QVariantList{key(":page:") + QString::number(ids.page1) + ":ru", 1, 2, "  Задача 1\n"}));
    // The digest covers the text with its outer whitespace, so a change in that alone gives
    // another checksum.
    EXPECT_EQ(rows[1][5], text_sha256("  Задача 1\n"));
    EXPECT_EQ(rows[2].mid(0, 3), (QVariantList{key(":page:") + QString::number(ids.page2) + ":en", 2, 3}));
    EXPECT_EQ(conn->run("SELECT page_label FROM knowledge_sources.fragments WHERE fragment_key = ?",
                        {key(":page:") + QString::number(ids.page2) + ":en"})
                  .rows[0][0],
              "2");
}

TEST_F(BookImport, BrokenDiagramIsReportedAndItsCommentsStillStored) {
    // White plays on the point Black has just taken, so the SGF parses but cannot be played out.
    const qint64 broken = returning("INSERT INTO books_schema.book_diagrams (book_id, dia_name, sgf) VALUES (?, "
                                    "'Broken', '(;SZ[19];B[aa];W[aa])') RETURNING diagram_id",
                                    {ids.book_en});
    // The broken diagram gets two English comments, and the later one is the one stored. Its empty
    // Russian comment gives no fragment.
    conn->run("INSERT INTO books_schema.diagram_translations (dia_id, language, comment) VALUES (?, 'en', 'Old'), "
              "(?, 'en', 'Black lives'), (?, 'ru', ''), (?, 'ru', 'Живёт')",
              {broken, broken, broken, ids.diagram9});
    conn->commit();
    const QJsonObject result = import(ids.book_en);
    // The broken diagram is counted among the diagrams but adds no position, and the import goes
    // on to the end instead of throwing.
    EXPECT_EQ(result.value("diagrams").toInt(), 4);
    EXPECT_EQ(result.value("positions").toInt(), 2);
    EXPECT_EQ(
        result.value("diagram_errors").toArray(),
        (QJsonArray{QJsonObject{{"diagram_id", broken}, {"error", "SGF move aa is played on an occupied point"}}}));
    const auto comments = fragments("diagram_comment");
    ASSERT_EQ(comments.size(), 2);
    // The ordinal is the place of the diagram in the book, not of the comment: diagrams without
    // comments use up numbers, so the two comments have 2 and 4.
    EXPECT_EQ(comments[0].mid(0, 4),
              (QVariantList{key(":diagram:") + QString::number(ids.diagram9) + ":ru", QVariant(), 2, "Живёт"}));
    EXPECT_TRUE(comments[0][1].isNull());
    EXPECT_EQ(comments[1][0], key(":diagram:") + QString::number(broken) + ":en");
    EXPECT_EQ(comments[1][3], "Black lives");
    EXPECT_EQ(comments[1][2], 4);
}

TEST_F(BookImport, RepeatedImportUpdatesInPlaceAndKeepsRowsGoneFromTheBook) {
    // The shelf has no contents of its own; this entry adds a section, so the counts below cover
    // sections too.
    conn->run("INSERT INTO books_schema.book_contents (book_id, num_page) VALUES (?, 1)", {ids.book_en});
    conn->commit();
    import(ids.book_en);
    const QStringList first = table_counts();
    conn->run("UPDATE books_schema.page_translations SET content = 'rewritten' WHERE page_id = ?", {ids.page2});
    conn->run("DELETE FROM books_schema.page_diagram_links WHERE link_id = ?", {ids.link_c});
    conn->commit();
    const QJsonObject again = import(ids.book_en);
    // The result counts what this run wrote, so the deleted link is missing here.
    EXPECT_EQ(again.value("presentations").toInt(), 2);
    // Equal counts prove two things: rows with known keys are updated and not added again, and the
    // rows of the deleted link stay.
    EXPECT_EQ(table_counts(), first);
    EXPECT_EQ(conn->run("SELECT original_text FROM knowledge_sources.fragments WHERE fragment_key = ?",
                        {key(":page:") + QString::number(ids.page2) + ":en"})
                  .rows[0][0],
              "rewritten");
}

// A book without pages, diagrams or contents is no error: it gives a root node and zero in the
// counters.
TEST_F(BookImport, EmptyBookGivesRootOnly) {
    EXPECT_EQ(QJsonDocument(import(ids.book_bare)).toJson(QJsonDocument::Compact),
              QString(R"({"book_id":%1,"diagram_errors":[],"diagrams":0,"pages":0,"positions":0,)"
                      R"("presentations":0,"sections":0})")
                  .arg(ids.book_bare)
                  .toUtf8());
    EXPECT_EQ(committed_count("knowledge_sources.document_nodes"), 1);
}

TEST_F(BookImport, FailuresRollTheWholeBookBack) {
    // An id 1000 past the newest source belongs to no source.
    const qint64 other = repo->register_source("book", "other").source_id + 1000;
    conn->commit();
    // prepare breaks the shelf for one case. The source id is copied when the table is built, so
    // the last row can name the missing source while the others use the real one.
    const struct {
        const char *what;
        std::function<void()> prepare;
        qint64 source;
        QString error;
    } cases[] = {
        {"column range past a 9x9 board",
         [&] {
             conn->run("UPDATE books_schema.page_diagram_links SET col_from = 2, col_to = 10, row_from = 1, row_to = 9 "
                       "WHERE link_id = ?",
                       {ids.link_a});
         },
         source_id, "ValueError: Line range is outside the SGF board"},
        {"range on a diagram without SGF",
         [&] {
             conn->run("UPDATE books_schema.page_diagram_links SET col_from = 1, col_to = 3, row_from = 1, row_to = 3 "
                       "WHERE link_id = ?",
                       {ids.link_c});
         },
         source_id, "ValueError: A readable SGF is required to determine the full board size"},
        {"missing source", [] {}, other, QString("KeyError: Unknown knowledge source: %1").arg(other)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        // Committed so that the damage belongs to the shelf and is not undone along with the
        // failed import.
        conn->commit();
        // The transaction lives inside the lambda, so the exception leaves its scope and rolls it
        // back before the counts below are read.
        EXPECT_EQ(error_text([&] {
                      book::Transaction t(*conn);
                      EkloBookImporter(*repo).import_book(c.source, ids.book_en);
                  }),
                  c.error);
        // The failure must leave nothing of the book behind, neither page texts nor references,
        // whichever step raised it.
        EXPECT_EQ(committed_count("knowledge_sources.fragments"), 0);
        EXPECT_EQ(committed_count("knowledge_core.external_refs"), 0);
        // Clears the ranges again, so that the next case meets its own error and not the one
        // before it.
        conn->run("UPDATE books_schema.page_diagram_links SET col_from = NULL, col_to = NULL, row_from = NULL, "
                  "row_to = NULL");
        conn->commit();
    }
    // The name is refused in the constructor, before any import starts. A schema name cannot be
    // bound as a parameter and has to stand in the SQL text itself, so its form must be checked
    // first.
    EXPECT_EQ(error_text([&] { EkloBookImporter(*repo, "books; DROP"); }), "ValueError: Invalid schema name");
}

} // namespace
} // namespace eklo::knowledge
