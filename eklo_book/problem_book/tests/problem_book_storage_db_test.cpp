/*
 * Creates problem books in a PostgreSQL database and compares the stored rows, and the PDF on
 * disk, with the build result that the creation returns. Most of the work goes through
 * create_problem_book_in_database, which validates, writes the book and commits by itself; one
 * test instead calls store_problem_book_pages with a hand-made PDF result inside its own
 * transaction. Rows are read back as text, with columns joined by a bar and SQL nulls shown as
 * 'null', so the expected lists depend on the column order and on ORDER BY. The last test covers
 * the reading side, from problem records to snapshots.
 */
#include "eklo_book/data/books_repository.h"
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/books_connection.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/problem_book/problem_book_storage.h"
#include "eklo_book/problem_book/problem_snapshots.h"
#include "eklo_book/problem_book/tests/problem_book_db_fixture.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/ingest/unified_problems_repository.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using namespace eklo::book::problem_book;
using eklo::problems::UnifiedProblemsRepository;
using eklo::problems::UnifiedProblemsSchemas;

namespace {

using eklo::book::problem_book::testing::ProblemBookDbTest;
using eklo::book::problem_book::testing::SGF;

class ProblemBookStorage : public ProblemBookDbTest {};

TEST_F(ProblemBookStorage, ABookIsCreatedWholeInOneTransaction) {
    ProblemBookOptions o = options();
    const BookBuildResult r = create_problem_book_in_database(*repo, snapshots({101, 102}), o, pg.schema());
    const QString id = QString::number(r.book_id);
    // The title 'Ko & Life' becomes 'Ko_Life' in the file name, followed by the book id and the
    // page format. The id keeps books of one title apart.
    EXPECT_EQ(QFileInfo(r.pdf.path).fileName(), QStringLiteral("Ko_Life_%1_A5.pdf").arg(id));
    EXPECT_TRUE(QFileInfo::exists(r.pdf.path));
    const int answers = int(std::count_if(r.pdf.placements.begin(), r.pdf.placements.end(),
                                          [](const DiagramPlacement &d) { return d.section == u"solutions"; }));
    // Two problems with two solutions each give 4 answer diagrams. With the two task diagrams that
    // makes the 6 diagrams and 6 page links expected below.
    EXPECT_EQ(answers, 4);
    const QString book = " WHERE book_id = " + id;
    EXPECT_EQ(seen("SELECT count(*) FROM {b}.book_pages" + book), QStringList{QString::number(r.pdf.page_count)});
    EXPECT_EQ(seen("SELECT count(*) FROM {b}.book_diagrams" + book), QStringList{"6"});
    EXPECT_EQ(seen("SELECT count(*) FROM {b}.page_diagram_links l JOIN {b}.book_pages p USING (page_id)" + book),
              QStringList{"6"});
    // The question mark before 'canonical_sgf' is the jsonb operator that tests for a key, not a
    // place for a bound value. It must yield false: the stored snapshot carries no SGF. The
    // answers of both problems stand on the first solutions page, so each array has that one
    // number.
    EXPECT_EQ(seen("SELECT problem_id, sequence_number, answer_pages::text, layout_options ->> 'language', "
                   "layout_options -> 'book_layout_plan' IS NOT NULL, problem_snapshot ? 'canonical_sgf' "
                   "FROM {b}.book_problem_links" +
                   book + " ORDER BY sequence_number"),
              (QStringList{QStringLiteral("101|7|{%1}|uk|true|false").arg(r.pdf.solutions_start_page.value()),
                           QStringLiteral("102|8|{%1}|uk|true|false").arg(r.pdf.solutions_start_page.value())}));
    // The contents have one entry for the tasks and one for the solutions, each named in both book
    // languages. The page numbers must be those the PDF build reported.
    EXPECT_EQ(seen("SELECT c.num_page, t.language, t.name FROM {b}.book_contents c JOIN {b}.content_translations t "
                   "USING (content_id)" +
                   QString(book).replace("book_id", "c.book_id") + " ORDER BY c.content_id, t.language"),
              (QStringList{QStringLiteral("%1|en|Problems").arg(*r.pdf.tasks_start_page),
                           QStringLiteral("%1|uk|Задачі").arg(*r.pdf.tasks_start_page),
                           QStringLiteral("%1|en|Solutions").arg(*r.pdf.solutions_start_page),
                           QStringLiteral("%1|uk|Розв’язання").arg(*r.pdf.solutions_start_page)}));
    EXPECT_EQ(seen("SELECT language, title, author FROM {b}.book_translations" + book + " ORDER BY language"),
              (QStringList{"en|Ko & Life|null", "uk|Ko & Life|null"}));
    // Diagrams are stored in the order of the book: the tasks first, then the solutions problem by
    // problem. Numbering starts at 7 here, so a name follows the sequence number and not the
    // problem id.
    EXPECT_EQ(seen("SELECT dia_name, diagram_type, board_part FROM {b}.book_diagrams" + book + " ORDER BY diagram_id"),
              (QStringList{"Problem 7|problem|corner", "Problem 8|problem|corner",
                           "Problem 7 - solution 1|solution|corner", "Problem 7 - solution 2|solution|corner",
                           "Problem 8 - solution 1|solution|corner", "Problem 8 - solution 2|solution|corner"}));
    // Checksum and size are compared with the file on disk, so the row has to describe the
    // finished PDF. A file changed after it was recorded would no longer match.
    EXPECT_EQ(seen("SELECT artifact_type, status, is_current, page_count, checksum_sha256, file_size, storage_path "
                   "FROM {b}.book_artifacts" +
                   book),
              QStringList{QStringLiteral("draft_pdf|ready|true|%1|%2|%3|%4")
                              .arg(r.pdf.page_count)
                              .arg(file_sha256(r.pdf.path))
                              .arg(QFileInfo(r.pdf.path).size())
                              .arg(r.pdf.path)});
    EXPECT_EQ(seen("SELECT pdf_path FROM {b}.books" + book), QStringList{r.pdf.path});
    // The creation has ended its own transaction by now, so the one opened next starts afresh on
    // the same connection.
    EXPECT_FALSE(repo->conn().in_transaction());

    // A second draft leaves one current row of its type.
    eklo::book::Transaction t(repo->conn());
    // The same path is recorded again. The older row stays in the table but turns obsolete and
    // loses its current flag; the operator ->> returns JSON true as the text 'true', and null
    // where the key is absent.
    record_book_artifact(repo->conn(), r.book_id, "draft_pdf", r.pdf.path, {{"again", true}}, pg.schema(),
                         schemas.problems);
    t.commit();
    EXPECT_EQ(seen("SELECT status, is_current, parameters ->> 'again' FROM {b}.book_artifacts" + book +
                   " ORDER BY artifact_id"),
              (QStringList{"obsolete|false|null", "ready|true|true"}));
}

// The road from the problems window to the book editor: a profile that names no schema (as one
// written by hand does) reads its books where the problems window writes its problem books, and
// the book editor lists the new book by its title.
TEST_F(ProblemBookStorage, TheBookEditorListsANewProblemBookByItsTitle) {
    const eklo::book::DatabaseConfig hand_written = eklo::book::DatabaseConfig::from_dict(
        {{"db_type", "postgresql"}, {"pg_host", "127.0.0.1"}, {"pg_database", "eklo_test"}});
    // Both defaults must stay equal. If one of them changed alone, a profile without a schema name
    // would look for books in one schema while new problem books went into another.
    EXPECT_EQ(hand_written.pg_schema, UnifiedProblemsSchemas{}.books);
    EXPECT_EQ(eklo::book::_viewer_pg_schema(hand_written), UnifiedProblemsSchemas{}.books);

    ProblemBookOptions o = options();
    const BookBuildResult r = create_problem_book_in_database(*repo, snapshots({101}), o, pg.schema());
    EXPECT_EQ(seen("SELECT book_name FROM {b}.books WHERE book_id = ?", {r.book_id}), QStringList{"Ko & Life"});
    // The shelf reads through a connection of its own, so it can see the book only because the
    // creation has committed it.
    eklo::book::PostgreSQLBooksRepository shelf(pg.connect(), pg.schema());
    const QList<QVariantMap> books = shelf.get_all_books(QStringLiteral("uk"));
    ASSERT_EQ(books.size(), 1);
    EXPECT_EQ(books.first().value("book_id").toLongLong(), r.book_id);
    EXPECT_EQ(books.first().value("book_name").toString(), QStringLiteral("Ko & Life"));
}

// A database whose structure the problems window created and nothing else: its books schema comes
// with it, so the first problem book is stored there.
TEST_F(ProblemBookStorage, TheFirstBookOfANewDatabaseFindsItsBooksSchema) {
    // The names are built on the schema of this test run, which keeps them apart from the schemas
    // the fixture uses.
    const UnifiedProblemsSchemas fresh{pg.schema() + "_np", pg.schema() + "_ns", pg.schema() + "_nb"};
    // Runs before and after the test. IF EXISTS lets the first run find nothing, and CASCADE takes
    // the tables along. The raised message level silences the notices both would cause, and the
    // commit is needed because PostgreSQL treats a schema drop as part of the transaction.
    const auto drop = [&] {
        auto c = pg.connect();
        c->run("SET client_min_messages = warning");
        for (const QString &name : {fresh.books, fresh.problems, fresh.staging})
            c->run("DROP SCHEMA IF EXISTS " + name + " CASCADE");
        c->commit();
    };
    // Clears what a run that broke off may have left; otherwise schema_ready could be true below.
    drop();
    {
        UnifiedProblemsRepository created(params(), fresh);
        ASSERT_FALSE(created.schema_ready());
        created.initialize_schema();
        created.ensure_support_tables();
        // The new problems schema does not share the rows of the fixture, so problem 101 is added
        // here by hand. The two repeated digits merely fill the 64 characters of the hash columns.
        created.conn().run(created.sql("INSERT INTO {problems}.problem (problem_id, region_kind, board_width, "
                                       "board_height, to_play, canonical_sgf, position_sha256, tree_sha256, "
                                       "transform_name, normalization_policy, rating, difficulty_group) VALUES (101, "
                                       "'corner', 19, 19, 'B', ?, repeat('1', 64), repeat('1', 64), 'identity', "
                                       "'black_to_play_bottom_left_v3', 2050, 'Intermediate')"),
                           {SGF});
        created.conn().commit();
        ProblemBookOptions o = options();
        const BookBuildResult r = create_problem_book_in_database(created, snapshots({101}), o, fresh.books);
        EXPECT_EQ(seen("SELECT count(*) FROM " + fresh.books + ".book_problem_links WHERE book_id = ?", {r.book_id}),
                  QStringList{"1"});
        // Closed before the schemas are dropped, since a transaction still open on this connection
        // could hold locks that make the drop wait.
        created.close();
    }
    drop();
}

TEST_F(ProblemBookStorage, AFailedCreationLeavesNoRowsAndNoFile) {
    ProblemBookOptions o = options(QStringLiteral("?!"));
    // Naming problem 101 twice makes the creation fail. The checks that follow show that neither a
    // book row, nor a diagram row, nor a PDF stays behind.
    EXPECT_THROW(create_problem_book_in_database(*repo, snapshots({101, 101}), o, pg.schema()), eklo::core::Error);
    EXPECT_EQ(seen("SELECT count(*) FROM {b}.books"), QStringList{"0"});
    EXPECT_EQ(seen("SELECT count(*) FROM {b}.book_diagrams"), QStringList{"0"});
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());
    // A title of punctuation only gives the fallback name.
    ProblemBookOptions ok = options(QStringLiteral("?!"));
    const BookBuildResult r = create_problem_book_in_database(*repo, snapshots({103}), ok, pg.schema());
    EXPECT_EQ(QFileInfo(r.pdf.path).fileName(), QStringLiteral("problem_book_%1_A5.pdf").arg(r.book_id));
    // Validation comes before anything is written.
    ProblemBookOptions bad = options();
    bad.page_format = "B9";
    EXPECT_THROW(create_problem_book_in_database(*repo, snapshots({102}), bad, pg.schema()), eklo::core::ValueError);
    // The one book counted is the one with the fallback name; the refused page format has added
    // none.
    EXPECT_EQ(seen("SELECT count(*) FROM {b}.books"), QStringList{"1"});
}

TEST_F(ProblemBookStorage, TwoCreationsOnTwoConnectionsGetTheirOwnBooks) {
    // Both vectors get their full size before the threads start, so each thread writes to its own
    // element and nothing is moved meanwhile. They are read only after the joins.
    std::vector<BookBuildResult> results(2);
    std::vector<std::string> errors(2);
    std::vector<std::thread> threads;
    for (int k = 0; k < 2; ++k) {
        // The index is captured by value because the loop goes on while the thread runs. Each
        // thread opens its own repository, and exceptions are kept as text, since one that left
        // the thread function would end the whole program.
        threads.emplace_back([&, k] {
            try {
                UnifiedProblemsRepository own(params(), schemas);
                ProblemBookOptions o = options(QStringLiteral("Same title"));
                results[k] = create_problem_book_in_database(own, snapshots({101, 102}), o, pg.schema());
            } catch (const std::exception &e) {
                errors[k] = e.what();
            }
        });
    }
    for (auto &t : threads) t.join();
    EXPECT_EQ(errors[0], "");
    EXPECT_EQ(errors[1], "");
    EXPECT_NE(results[0].book_id, results[1].book_id);
    EXPECT_NE(results[0].pdf.path, results[1].pdf.path);
    // Two books with two problems each.
    EXPECT_EQ(seen("SELECT count(*) FROM {b}.book_problem_links"), QStringList{"4"});
}

TEST_F(ProblemBookStorage, StoredPagesRoundBoxesAndReuseDiagramIds) {
    auto &c = repo->conn();
    const QString b = pg.schema();
    eklo::book::Transaction t(c);
    ensure_problem_book_tables(c, b, schemas.problems);
    const qint64 book_id = c.run("INSERT INTO " + b + ".books (primary_language) VALUES ('en') RETURNING book_id")
                               .rows.first()
                               .value(0)
                               .toLongLong();
    // Two diagrams the book already has before its pages are stored: one is offered for reuse
    // below, the other is mentioned nowhere.
    const qint64 kept = c.run("INSERT INTO " + b +
                                  ".book_diagrams (book_id, dia_name) VALUES (?, 'old') "
                                  "RETURNING diagram_id",
                              {book_id})
                            .rows.first()
                            .value(0)
                            .toLongLong();
    const qint64 stray = c.run("INSERT INTO " + b +
                                   ".book_diagrams (book_id, dia_name) VALUES (?, 'stray') "
                                   "RETURNING diagram_id",
                               {book_id})
                             .rows.first()
                             .value(0)
                             .toLongLong();
    ProblemBookOptions o;
    o.solution_diagram_area = "full_board";
    o.output_dir = out.path();
    // The layout result is filled in by hand, so the expected numbers do not depend on fonts or on
    // a real PDF; nothing is written at this path.
    PdfBuildResult pdf;
    pdf.path = out.filePath("b.pdf");
    pdf.page_count = 2;
    pdf.tasks_start_page = 1;
    pdf.solutions_start_page = 2;
    DiagramPlacement task;
    task.problem_id = 101;
    task.sequence_number = 1;
    // The values lie around one half to pin the rounding: 12.5 gives 12, 13.5 gives 14 and 100.5
    // gives 100, so halves go to the even number. 100.49 goes down to 100 as usual.
    task.rect = {12.5, 13.5, 100.49, 100.5};
    DiagramPlacement answer = task;
    answer.section = "solutions";
    answer.page_number = 2;
    // The variation and solution numbers differ on purpose: the link stores variation 2 as n_var,
    // while the diagram name uses solution 1.
    answer.variation_number = 2;
    answer.solution_number = 1;
    pdf.placements = {task, answer};
    // The key is the problem id, the kind of diagram and the solution number, with 0 for a task.
    // The solution takes over the row in 'kept' and renames it; 999999 is no diagram of this book,
    // so the task gets a new row.
    const ReuseDiagramIds reuse{{{101, "solution", 1}, kept}, {{101, "problem", 0}, 999999}};
    store_problem_book_pages(c, b, book_id, snapshots({101}), o, pdf, &reuse);
    t.commit();
    // Both diagrams have position 1 because positions are counted per page. The full-board option
    // affects the answer alone: the task remains a 10 by 10 corner.
    EXPECT_EQ(seen("SELECT d.diagram_id = ?, d.dia_name, d.board_part, d.w, d.h, l.position_on_page, l.n_var, "
                   "l.x0, l.y0, l.x1, l.y1 FROM {b}.page_diagram_links l JOIN {b}.book_diagrams d USING (diagram_id) "
                   "ORDER BY l.link_id",
                   {kept}),
              (QStringList{"false|Problem 1|corner|10|10|1|0|12|14|100|100",
                           "true|Problem 1 - solution 1|full|19|19|1|2|12|14|100|100"}));
    // A diagram of the book that the new pages do not use is deleted.
    EXPECT_EQ(seen("SELECT count(*) FROM {b}.book_diagrams WHERE diagram_id = ?", {stray}), QStringList{"0"});
    // The page text carries the marker form that markup_text_after_diagram reads, with the slot
    // number, the caption and then the explanation.
    EXPECT_EQ(seen("SELECT p.page_number, t.language, t.content FROM {b}.page_translations t JOIN {b}.book_pages p "
                   "USING (page_id) WHERE p.page_number = 2"),
              QStringList{"2|en|# Solutions\n\n### @DIAGRAM1:Solution 1.1. Problem title 101@\nThe hane works.\n"});
}

TEST_F(ProblemBookStorage, SnapshotsReadTheRepositorysRecords) {
    repo->conn().run(repo->sql("INSERT INTO {problems}.problem_text (problem_id, language_code, title, question) "
                               "VALUES (101, 'zh', '死活', NULL), (101, 'en', 'Life', '')"));
    repo->conn().run(repo->sql("UPDATE {problems}.problem SET problem_goal = 'live', metadata = '{\"k\": 1}' "
                               "WHERE problem_id = 101"));
    repo->conn().commit();
    // Asking for 'cn' finds the row stored under 'zh'.
    const auto s = snapshots_from_repository(*repo, {101, 102}, "cn");
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].title, "死活");
    EXPECT_EQ(s[0].problem_goal, "live");
    EXPECT_EQ(s[0].rating, 2050);
    EXPECT_EQ(s[0].tree_sha256, QString::number(101).rightJustified(64, u'0'));
    EXPECT_EQ(s[0].metadata.value("k").toInt(), 1);
    // Problem 102 has no text row, which gives an empty title and no error.
    EXPECT_EQ(s[1].title, "");
    const auto en = snapshots_from_repository(*repo, {101}, "en");
    // The stored English question is an empty string, so a sentence is generated from the side to
    // move and the goal 'live'.
    EXPECT_EQ(en[0].question, "Black to play. Live.");
    EXPECT_THROW(snapshots_from_repository(*repo, {9999}), eklo::core::KeyError);
}

} // namespace
