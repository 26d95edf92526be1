// The answer edits in a generated book of 2,000 problems (two answers each), on the server that
// EKLO_TEST_PG_* name (scripts/pg-cluster.sh start DIR): one slot's variation and window stored,
// an answer inserted into the saved lists with its plan (goal: 1 s each), and Add Diagram: an
// answer slot taken away from a page and restored.
//   eklo_book_answer_edit_bench [problems=2000]
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/problem_pages/answer_list_update.h"
#include "eklo_book/editor/problem_pages/answer_slot_restore.h"
#include "eklo_book/problem_book/problem_book_pdf.h"
#include "eklo_book/problem_book/problem_book_rebuild.h"
#include "eklo_book/problem_book/problem_book_storage.h"
#include "eklo_book/problem_book/problem_snapshots.h"
#include "eklo_core/event_guard.h"
#include "eklo_problems/ingest/unified_problems_repository.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace eklo::book;
using namespace eklo::book::problem_book;

// Each timed step works on the book as the steps before it left it, so their order matters. Both
// failure exits return 1 and leave the bench schemas on the server; the next run drops them before
// it builds its own.
int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;
    const QByteArray host = qgetenv("EKLO_TEST_PG_HOST");
    // Without a server the result is still 0, so a machine that has none does not count as a
    // failed run.
    if (host.isEmpty()) {
        std::printf("(no EKLO_TEST_PG_* server: nothing to measure)\n");
        return 0;
    }
    PostgresParams params{QString::fromLocal8Bit(host),
                          qEnvironmentVariableIntValue("EKLO_TEST_PG_PORT"),
                          qEnvironmentVariable("EKLO_TEST_PG_DATABASE"),
                          qEnvironmentVariable("EKLO_TEST_PG_USER"),
                          qEnvironmentVariable("EKLO_TEST_PG_PASSWORD"),
                          {},
                          5};
    // Both the start and the end of the run drop these three schemas with everything in them, so
    // the names must never be those of schemas holding data to keep.
    const eklo::problems::UnifiedProblemsSchemas schemas{
        QStringLiteral("bench_ae_problems"), QStringLiteral("bench_ae_staging"), QStringLiteral("bench_ae_books")};
    eklo::problems::UnifiedProblemsRepository repo(params, schemas);
    auto &c = repo.conn();
    c.run(QStringLiteral("SET client_min_messages = warning"));
    for (const QString &s : {schemas.problems, schemas.staging, schemas.books})
        c.run(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(s));
    // The commit also makes the SET above last for the session; a rollback would undo it, and
    // later steps do roll back.
    c.commit();
    repo.initialize_schema();
    repo.ensure_support_tables();
    BookshelfSchemaOptions shelf;
    shelf.schema = schemas.books;
    shelf.library_catalogue = false;
    create_bookshelf_schema(c.shared_from_this(), shelf);
    // generate_series makes one row per problem, g being its id. The same number in hex, padded to
    // 64 digits, fills both sha256 columns, so their values differ from row to row: 255 gives 62
    // zeros and then ff. The game tree has three branches at the first move, which leaves other
    // variations for the edits below to switch to.
    c.run(repo.sql(QStringLiteral(
              "INSERT INTO {problems}.problem (problem_id, region_kind, board_width, board_height, to_play, "
              "canonical_sgf, position_sha256, tree_sha256, transform_name, normalization_policy, rating, "
              "difficulty_group) SELECT g, 'corner', 19, 19, 'B', "
              "'(;SZ[19]AB[cq][dq][eq]AW[cp][dp][ep][fq](;B[bp]C[Correct];W[bo];B[br])(;B[ar])(;B[bq]))', "
              "lpad(to_hex(g), 64, '0'), lpad(to_hex(g), 64, '0'), 'identity', 'black_to_play_bottom_left_v3', 2050, "
              "'Intermediate' FROM generate_series(1, ?) g")),
          {count});
    c.run(repo.sql(QStringLiteral("INSERT INTO {problems}.problem_text (problem_id, language_code, title, question, "
                                  "explanation) SELECT g, 'en', 'Problem ' || g, 'Black to play and live', "
                                  "'The hane at the edge makes two eyes.' FROM generate_series(1, ?) g")),
          {count});
    c.commit();

    // The ids 1 to count are those that generate_series gave the rows above.
    QList<qint64> ids;
    for (int i = 1; i <= count; ++i) ids << i;
    std::vector<ProblemSnapshot> problems = snapshots_from_repository(repo, ids, QStringLiteral("en"));
    QTemporaryDir dir;
    ProblemBookOptions options;
    options.title = QStringLiteral("Two thousand problems");
    // Two answers for each problem: the deletion further down relies on position 2 of the page
    // being the second answer of its first problem.
    options.solution_policy = QStringLiteral("fixed");
    options.fixed_solutions = 2;
    options.output_dir = dir.path();
    options.validate();
    QElapsedTimer t;
    t.start();
    const PdfBuildResult pdf = generate_problem_book_pdf(problems, options, dir.filePath("book.pdf"));
    qint64 book_id = 0;
    {
        Transaction transaction(c);
        book_id = c.run(QStringLiteral("INSERT INTO %1.books (primary_language) VALUES ('en') RETURNING book_id")
                            .arg(schemas.books))
                      .rows.first()
                      .value(0)
                      .toLongLong();
        ensure_problem_book_tables(c, schemas.books, schemas.problems);
        store_problem_book_pages(c, schemas.books, book_id, problems, options, pdf);
    }
    std::printf("%-48s %10.2f ms (%d pages, not counted)\n", "rendering and storing the book", t.nsecsElapsed() / 1e6,
                pdf.page_count);

    // The length is that of the value written out as JSON text, which is not the space its stored
    // form takes. LIMIT 1 has no ORDER BY, so the link may be any one of the book's.
    std::printf("%-48s %10s bytes\n", "one problem link's layout_options",
                qPrintable(c.run(QStringLiteral("SELECT octet_length(layout_options::text) FROM %1.book_problem_links "
                                                "WHERE book_id = ? LIMIT 1")
                                     .arg(schemas.books),
                                 {book_id})
                               .rows.first()
                               .value(0)
                               .toString()));
    c.rollback();
    int page = 0;
    // Finds the answer page of the problem in the middle of the book: with 2000 problems, the
    // first "solutions" placement whose sequence number is 1000. The page stays 0 when no
    // placement matches.
    for (const DiagramPlacement &placement : pdf.placements)
        if (placement.section == QLatin1String("solutions") && placement.sequence_number == count / 2) {
            page = placement.page_number;
            break;
        }
    const QString schema = schemas.books;

    // This measurement runs until the store below has returned, so it covers finding the slot,
    // ending the read and writing the new values.
    t.restart();
    const std::optional<problem_pages::AnswerSlot> slot = problem_pages::read_answer_slot(
        c, schema, book_id, page, std::nullopt, std::nullopt, std::nullopt);
    c.rollback();
    if (!slot) {
        std::printf("no answer slot on page %d\n", page);
        return 1;
    }
    // Variation 1 becomes 2 and any other becomes 1, so the stored variation really changes.
    problem_pages::store_answer_area(c, schema, book_id, page, slot->position,
                                     {slot->n_var == 1 ? 2 : 1, QStringLiteral("side"), 9, 7});
    std::printf("%-48s %10.2f ms\n", "answer / board area: read and store", t.nsecsElapsed() / 1e6);

    // Planning and storing are timed apart: only the second part runs under the lock, where it can
    // hold up other users of the book.
    t.restart();
    const QList<problem_pages::PageAnswer> answers = problem_pages::read_page_answers(c, schema, book_id, page);
    auto [loaded, loaded_options] = load_problem_book_definition(c, book_id, schema);
    // The plan is made from the page's first answer, so the page must have at least one.
    const problem_pages::AnswerInsertPlan plan = problem_pages::plan_answer_insert(
        c, schema, book_id, loaded, loaded_options, answers.first(), std::nullopt);
    // Ends the transaction of the reads, so the store does not start inside it; the plan is held
    // in memory and outlives it.
    c.rollback();
    const double plan_ms = t.nsecsElapsed() / 1e6;
    t.restart();
    problem_pages::store_answer_insert(c, schema, book_id, plan, {3, QStringLiteral("corner"), 8, 8});
    const double store_ms = t.nsecsElapsed() / 1e6;
    std::printf("%-48s %10.2f ms\n", "insert dia: answers, definition and plan", plan_ms);
    std::printf("%-48s %10.2f ms\n", "insert dia: store under the lock", store_ms);

    // The second answer of the page's first problem taken away, as the user deletes a slot.
    c.run(QStringLiteral("DELETE FROM %1.page_diagram_links WHERE position_on_page = 2 AND page_id = (SELECT page_id "
                         "FROM %1.book_pages WHERE book_id = ? AND page_number = ?)")
              .arg(schema),
          {book_id, page});
    // Committed before the clock restarts, so the deletion is not part of the measured time.
    c.commit();
    t.restart();
    // The callback chooses among the free positions: 2, the one just emptied, when it is offered,
    // else the first free one.
    const std::optional<problem_pages::RestoredSlot> restored = problem_pages::restore_answer_slot(
        c, schema, book_id, page, [](const QList<int> &free, int) { return free.contains(2) ? 2 : free.first(); });
    const double restore_ms = t.nsecsElapsed() / 1e6;
    if (!restored) {
        std::printf("no slot restored on page %d\n", page);
        return 1;
    }
    std::printf("%-48s %10.2f ms\n", "add diagram: one answer slot restored", restore_ms);

    // Reached only after a full run, when all three schemas exist, so no IF EXISTS is needed here.
    for (const QString &s : {schemas.books, schemas.problems, schemas.staging})
        c.run(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(s));
    c.commit();
    return 0;
}
