/*
 * Checks the import of book diagrams as problems against a live PostgreSQL schema. The fixture
 * creates the bookshelf tables on top of the shared problem-rows fixture, and its helpers fill
 * them with books, diagrams and pages. A test then calls import_books and compares the returned
 * counters and the rows written to the staging and problem tables. Page text decides the outcome:
 * a marker's label says whether the diagram at that position is a problem. One plain test needs no
 * database and checks how a board part gives a region.
 */
#include "problem_rows_fixture.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

using namespace eklo::problems;

namespace {

// The bookshelf tables the import reads, with only the columns it reads, in the test's schema.
class BookImport : public eklo::problems::testing::ProblemRowsTest {
protected:
    // The base SetUp has to succeed first, because exec needs its repository and schemas; the
    // wrapper stops here if it failed, so the CREATE statements don't run without them.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProblemRowsTest::SetUp());
        exec("CREATE TABLE {books}.books (book_id BIGSERIAL PRIMARY KEY, primary_language TEXT)");
        exec("CREATE TABLE {books}.book_translations (book_id BIGINT, language TEXT, title TEXT, author TEXT)");
        exec("CREATE TABLE {books}.book_diagrams (diagram_id BIGSERIAL PRIMARY KEY, book_id BIGINT, dia_name TEXT, "
             "sgf TEXT, board_part TEXT, base_language TEXT, diagram_type TEXT)");
        exec("CREATE TABLE {books}.book_pages (page_id BIGSERIAL PRIMARY KEY, book_id BIGINT, page_number INTEGER)");
        exec("CREATE TABLE {books}.page_translations (page_id BIGINT, language TEXT, content TEXT)");
        exec("CREATE TABLE {books}.page_diagram_links (link_id BIGSERIAL PRIMARY KEY, page_id BIGINT, "
             "diagram_id BIGINT, position_on_page INTEGER, n_var INTEGER DEFAULT 0)");
    }
    // Returns the id the database generated. A null title writes no translation row at all, so the
    // book then has neither title nor author.
    qint64 add_book(const QString &language, const QVariant &title, const QVariant &author = {}) {
        const qint64 id = scalar("INSERT INTO {books}.books (primary_language) VALUES (?) RETURNING book_id",
                                 {language})
                              .toLongLong();
        // A default QVariant carries no type, so a missing author is bound as a null of type
        // QString instead, matching the TEXT column.
        if (!title.isNull())
            exec("INSERT INTO {books}.book_translations VALUES (?, ?, ?, ?)",
                 {id, language, title, author.isNull() ? QVariant(QMetaType::fromType<QString>()) : author});
        return id;
    }
    // Each diagram gets the type 'problem' and the same name, so tests tell them apart by id, SGF,
    // board part and language. A null sgf is bound as a typed null, like the author above.
    qint64 add_diagram(qint64 book, const QVariant &sgf, const QString &board_part = "upper right corner",
                       const QVariant &language = QVariant(QMetaType::fromType<QString>())) {
        return scalar("INSERT INTO {books}.book_diagrams (book_id, dia_name, sgf, board_part, base_language, "
                      "diagram_type) VALUES (?, 'dia', ?, ?, ?, 'problem') RETURNING diagram_id",
                      {book, sgf.isNull() ? QVariant(QMetaType::fromType<QString>()) : sgf, board_part, language})
            .toLongLong();
    }
    // A page with its text per language and the diagrams at positions 1, 2, ...
    qint64 add_page(qint64 book, int number, const QMap<QString, QString> &texts, const QList<qint64> &diagrams) {
        const qint64 page = scalar("INSERT INTO {books}.book_pages (book_id, page_number) VALUES (?, ?) "
                                   "RETURNING page_id",
                                   {book, number})
                                .toLongLong();
        // The map key is the language, so a page has at most one text per language.
        for (auto it = texts.begin(); it != texts.end(); ++it)
            exec("INSERT INTO {books}.page_translations VALUES (?, ?, ?)", {page, it.key(), it.value()});
        // Positions count from 1 to match the markers in the page text: with {d1, shown},
        // @DIAGRAM1 means d1 and @DIAGRAM2 means shown.
        for (int i = 0; i < diagrams.size(); ++i)
            exec("INSERT INTO {books}.page_diagram_links (page_id, diagram_id, position_on_page) VALUES (?, ?, ?)",
                 {page, diagrams[i], i + 1});
        return page;
    }
    // Builds the complete expected result. The nine names start at zero and the given pairs
    // overwrite some of them, so a comparison also checks that each counter left out stayed at
    // zero.
    static ImportCounters counters(std::initializer_list<std::pair<const char *, int>> nonzero) {
        ImportCounters out;
        for (const char *name : {"processed", "created", "linked", "skipped", "rejected", "ignored", "removed",
                                 "missing_question", "orphans"})
            out.insert(name, 0);
        for (const auto &[name, value] : nonzero) out.insert(name, value);
        return out;
    }
};

// Three different positions, so importing two of these diagrams counts as two created problems and
// not as one problem linked twice.
const QString LIVE = QStringLiteral("(;SZ[19]AB[cs][br]AW[cq];B[cr])");
const QString KILL = QStringLiteral("(;SZ[19]AB[dd][dc]AW[cc];B[cd])");
const QString SEKI = QStringLiteral("(;SZ[19]AB[aa][ab][ba]AW[bc];B[cb])");

} // namespace

TEST(BookImportRegions, BoardPartsGiveRegions) {
    // Letter case, outer spaces and hyphens make no difference. An edge is a side, "corner side"
    // shows that corner wins over side, and text that names no known part, the empty one included,
    // falls back to center.
    const std::pair<const char *, const char *> cases[] = {
        {"Upper-Right Corner", "corner"},
        {"whole board", "full_board"},
        {" FULL ", "full_board"},
        {"full-board", "full_board"},
        {"Top side", "side"},
        {"left edge", "side"},
        {"", "center"},
        {"middle", "center"},
        {"corner side", "corner"},
    };
    for (const auto &[part, region] : cases) EXPECT_EQ(region_from_book_part(part), region) << part;
}

TEST_F(BookImport, ProblemDiagramsBecomeProblemsWithTheirPageTexts) {
    const qint64 book = add_book("en", "Life and death", "Cho");
    const qint64 d1 = add_diagram(book, LIVE);
    const qint64 d2 = add_diagram(book, KILL, "Top side", "ru");
    const qint64 shown = add_diagram(book, SEKI);
    add_diagram(book, "   "); // no SGF: not importable
    // The label after the marker decides: "Problem 1" makes d1 a problem, while "Diagram 2" leaves
    // the third diagram as an illustration that the import ignores.
    add_page(book, 1,
             {{"en", "@DIAGRAM1:Problem 1@ Black to play and live.\n@DIAGRAM2:Diagram 2@ A shape to remember."}},
             {d1, shown});
    // Here the label is followed by no text in either language, so d2 is imported with a title but
    // without a question.
    add_page(book, 2, {{"en", "@DIAGRAM1:Problem 2@"}, {"ru", "@DIAGRAM1:Задача 2@"}}, {d2});
    const qint64 untitled = add_book("de", QVariant());
    add_diagram(untitled, SEKI);

    QStringList books;
    for (const QVariantMap &row : repo->list_books())
        books << QStringList{row.value("title").toString(), row.value("author").toString(),
                             row.value("primary_language").toString(), row.value("sgf_count").toString()}
                     .join('|');
    // The book without a translation row is listed under a name built from its id. The count of 3
    // leaves out the blank SGF but includes the illustration, since listing counts diagrams and
    // doesn't read labels.
    EXPECT_EQ(books, (QStringList{QStringLiteral("Book #%1||de|1").arg(untitled), "Life and death|Cho|en|3"}));

    QList<ImportCounters> progress;
    BookImportOptions options;
    options.problem_goal = "live";
    options.progress = [&](const ImportCounters &c) { progress << c; };
    // Only d1 and d2 count as processed. The illustration goes to ignored instead, the blank
    // diagram appears in no counter, and missing_question is d2.
    EXPECT_EQ(repo->import_books({book}, 1550, options),
              counters({{"processed", 2}, {"created", 2}, {"ignored", 1}, {"missing_question", 1}}));
    EXPECT_TRUE(progress.isEmpty()); // fewer than 50 processed

    // The source belongs to one book: its code is "book:" plus the book id, and its name is the
    // book's title.
    EXPECT_EQ(rows("SELECT code, name, source_kind, metadata->>'book_id', metadata->>'author' FROM "
                   "{problems}.source"),
              QStringList{QStringLiteral("book:%1|Life and death|book|%1|Cho").arg(book)});
    // Joins each staged record to its problem through problem_origin. The rating and goal come
    // from the call, the region from the board part ("Top side" gives side). The review flag is
    // set on d2 alone, in both the problem metadata and the payload, and d2's single location
    // holds two translations.
    EXPECT_EQ(
        rows("SELECT si.external_id, si.parent_external_id, p.region_kind, p.rating, p.rating_uncertain, "
             "p.problem_goal, p.metadata->>'question_needs_review', si.raw_payload->>'book_text_extraction', "
             "si.raw_payload->>'question_needs_review', jsonb_array_length(si.raw_payload->'locations'), "
             "si.raw_payload->'locations'->0->>'page', "
             "jsonb_array_length(si.raw_payload->'locations'->0->'translations') FROM {staging}.source_item si "
             "JOIN {problems}.problem_origin o USING (source_item_id) JOIN {problems}.problem p USING "
             "(problem_id) ORDER BY si.source_item_id"),
        (QStringList{QStringLiteral("%1|%2|corner|1550|true|live|null|diagram_marker_v1|null|1|1|1").arg(d1).arg(book),
                     QStringLiteral("%1|%2|side|1550|true|live|true|diagram_marker_v1|true|1|2|2").arg(d2).arg(book)}));
    // The label becomes the title and the rest of the text the question, one row per language. An
    // empty rest is stored as null, not as an empty string.
    EXPECT_EQ(rows("SELECT t.language_code, t.title, t.question FROM {problems}.problem_text t ORDER BY 1, 2"),
              (QStringList{"en|Problem 1|Black to play and live.", "en|Problem 2|null", "ru|Задача 2|null"}));
    // The book's collection holds a location per page link.
    EXPECT_EQ(rows("SELECT c.title, l.page_number FROM {staging}.source_item_location l JOIN {problems}.collection c "
                   "USING (collection_id) ORDER BY 2"),
              (QStringList{"Life and death|1", "Life and death|2"}));
}

TEST_F(BookImport, RerunsSkipUnchangedRecordsAndRemoveWhatIsNoLongerAProblem) {
    const qint64 book = add_book("en", "Tesuji");
    const qint64 d1 = add_diagram(book, LIVE);
    const qint64 d2 = add_diagram(book, KILL);
    // Size 53 is one more than the 52 lines SGF point letters can name. The diagram is still
    // labelled as a problem, so it is processed and then rejected.
    const qint64 broken = add_diagram(book, "(;SZ[53])");
    const qint64 page = add_page(book, 1,
                                 {{"en", "@DIAGRAM1:Problem 1@ Live.\n@DIAGRAM2:Problem 2@ Kill.\n"
                                         "@DIAGRAM3:Problem 3@ Broken."}},
                                 {d1, d2, broken});
    EXPECT_EQ(repo->import_books({book}, 1550), counters({{"processed", 3}, {"created", 2}, {"rejected", 1}}));
    // A rejected record leaves a staging row with its status, which later lets pruning see it as
    // known.
    EXPECT_EQ(rows("SELECT ingest_status FROM {staging}.source_item WHERE external_id = ?", {QString::number(broken)}),
              QStringList{"rejected"});
    // An unchanged rerun skips the two imported records, but the rejected one is tried and counted
    // as rejected again: 2 + 1 = 3 processed.
    EXPECT_EQ(repo->import_books({book}, 1550), counters({{"processed", 3}, {"skipped", 2}, {"rejected", 1}}));
    // Another rating is another record: processed again.
    EXPECT_EQ(repo->import_books({book}, 2050), counters({{"processed", 3}, {"linked", 2}, {"rejected", 1}}));

    // Diagram 2 is no longer labelled as a problem: pruned with its origin, its problem trashed;
    // the rejected one still counts as seen and stays. Diagram 1's page text changed, so its
    // record (the locations hold the page texts) is processed again.
    exec("UPDATE {books}.page_translations SET content = '@DIAGRAM1:Problem 1@ Live.\n@DIAGRAM2:Figure@ Kill.\n"
         "@DIAGRAM3:Problem 3@ Broken.' WHERE page_id = ?",
         {page});
    BookImportOptions options;
    options.remove_missing = true;
    // Processed 2 is diagram 1 (linked) plus the broken one (rejected). Diagram 2 shows up three
    // times: ignored for its new label, removed as a staged record, and orphans for the problem
    // left without an origin.
    EXPECT_EQ(
        repo->import_books({book}, 2050, options),
        counters({{"processed", 2}, {"linked", 1}, {"rejected", 1}, {"ignored", 1}, {"removed", 1}, {"orphans", 1}}));
    EXPECT_EQ(rows("SELECT external_id FROM {staging}.source_item ORDER BY 1"),
              (QStringList{QString::number(d1), QString::number(broken)}));
    // The count leaves out the trashed problem, and the rejected diagram never produced one, so
    // diagram 1's problem remains.
    EXPECT_EQ(repo->count_problems(), 1);
}

TEST_F(BookImport, AnUnreadableBookStopsTheImportAndKeepsWhatWasImported) {
    const qint64 first = add_book("en", "First");
    const qint64 d = add_diagram(first, LIVE);
    add_page(first, 1, {{"en", "@DIAGRAM1:Problem 1@ Live."}}, {d});
    // A table of the bookshelf is gone: the read fails and is raised, nothing is pruned, and what
    // an earlier run imported stays.
    repo->import_books({first}, 1550);
    exec("DROP TABLE {books}.page_diagram_links");
    BookImportOptions options;
    // Pruning is switched on to make the failure matter: a failed read taken for a book without
    // problems would remove the imported record.
    options.remove_missing = true;
    EXPECT_THROW(repo->import_books({first}, 1550, options), eklo::core::Error);
    // The failed statement must be rolled back before the error leaves import_books; PostgreSQL
    // refuses further queries in an aborted transaction, so the two checks below would fail too.
    EXPECT_FALSE(repo->conn().in_transaction());
    EXPECT_EQ(rows("SELECT count(*) FROM {problems}.problem WHERE deleted_at IS NULL"), QStringList{"1"});
    EXPECT_EQ(rows("SELECT count(*) FROM {staging}.source_item"), QStringList{"1"});
}
