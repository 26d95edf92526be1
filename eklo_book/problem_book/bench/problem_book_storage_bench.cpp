// Figures of a problem book's way into the bookshelf database, on the server that EKLO_TEST_PG_*
// name (scripts/pg-cluster.sh start DIR): snapshots of 1,000 problems read through get_problem, and
// the storing of a rendered 1,000-problem book (tasks and one answer each) apart from its rendering,
// and its rebuild in place (loading, rendering unlocked, replacing the rows) less the rendering.
//   problem_book_storage_bench [problems=1000]
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/transaction.h"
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

using namespace eklo::book::problem_book;

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    // Text that is not a number gives 0, and generate_series(1, 0) below then yields no rows.
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    const QByteArray host = qgetenv("EKLO_TEST_PG_HOST");
    if (host.isEmpty()) {
        std::printf("(no EKLO_TEST_PG_* server: nothing to measure)\n");
        // Leaving with 0 lets a machine without a configured server count as a success.
        return 0;
    }
    eklo::book::PostgresParams params{QString::fromLocal8Bit(host),
                                      qEnvironmentVariableIntValue("EKLO_TEST_PG_PORT"),
                                      qEnvironmentVariable("EKLO_TEST_PG_DATABASE"),
                                      qEnvironmentVariable("EKLO_TEST_PG_USER"),
                                      qEnvironmentVariable("EKLO_TEST_PG_PASSWORD"),
                                      {},
                                      5};
    // The bench works in schemas of its own names, since it drops them with all they hold both
    // before and after the run.
    const eklo::problems::UnifiedProblemsSchemas schemas{
        QStringLiteral("bench_pb_problems"), QStringLiteral("bench_pb_staging"), QStringLiteral("bench_pb_books")};
    eklo::problems::UnifiedProblemsRepository repo(params, schemas);
    auto &c = repo.conn();
    c.run(QStringLiteral("SET client_min_messages = warning"));
    // A run that stopped early leaves its schemas behind. IF EXISTS covers a first run, and the
    // drops are committed before the tables are created again.
    for (const QString &s : {schemas.problems, schemas.staging, schemas.books})
        c.run(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(s));
    c.commit();
    repo.initialize_schema();
    repo.ensure_support_tables();
    eklo::book::BookshelfSchemaOptions shelf;
    shelf.schema = schemas.books;
    shelf.library_catalogue = false;
    eklo::book::create_bookshelf_schema(c.shared_from_this(), shelf);
    // One statement fills the table on the server. The two hash columns get the row number in hex
    // padded to 64 characters, so they differ from row to row although the SGF is the same: row
    // 255 gives 62 zeros and "ff".
    c.run(repo.sql(QStringLiteral(
              "INSERT INTO {problems}.problem (problem_id, region_kind, board_width, board_height, to_play, "
              "canonical_sgf, position_sha256, tree_sha256, transform_name, normalization_policy, rating, "
              "difficulty_group) SELECT g, 'corner', 19, 19, 'B', "
              "'(;SZ[19]AB[cq][dq][eq]AW[cp][dp][ep][fq](;B[bp]C[Correct];W[bo];B[br])(;B[ar]))', "
              "lpad(to_hex(g), 64, '0'), lpad(to_hex(g), 64, '0'), 'identity', 'black_to_play_bottom_left_v3', 2050, "
              "'Intermediate' FROM generate_series(1, ?) g")),
          {count});
    // The text rows use the same series of numbers, giving each problem one English text, the
    // language the snapshots are read in below.
    c.run(repo.sql(QStringLiteral("INSERT INTO {problems}.problem_text (problem_id, language_code, title, question, "
                                  "explanation) SELECT g, 'en', 'Problem ' || g, 'Black to play and live', "
                                  "'The hane at the edge makes two eyes.' FROM generate_series(1, ?) g")),
          {count});
    // Filling the tables ends here, before any clock starts, so its cost is in none of the
    // figures.
    c.commit();

    QList<qint64> ids;
    // These ids match the problem_id values that generate_series gave the rows, 1 to count.
    for (int i = 1; i <= count; ++i) ids << i;
    QElapsedTimer t;
    t.start();
    std::vector<ProblemSnapshot> problems = snapshots_from_repository(repo, ids, QStringLiteral("en"));
    std::printf("%-48s %10.2f ms\n", "snapshots of the problems", t.nsecsElapsed() / 1e6);

    QTemporaryDir dir;
    ProblemBookOptions options;
    options.title = QStringLiteral("A thousand problems");
    // A fixed policy with one solution gives one answer per problem, so 1,000 problems carry 1,000
    // answers.
    options.solution_policy = QStringLiteral("fixed");
    options.fixed_solutions = 1;
    options.output_dir = dir.path();
    options.validate();
    // Rendering has its own span because storing needs its result; the clock restarts afterwards
    // so that none of it enters the storing figure.
    t.restart();
    const PdfBuildResult pdf = generate_problem_book_pdf(problems, options, dir.filePath("book.pdf"));
    std::printf("%-48s %10.2f ms (%d pages, %zu diagrams)\n", "rendering (not counted)", t.nsecsElapsed() / 1e6,
                pdf.page_count, pdf.placements.size());
    t.restart();
    {
        // The block closes before the figure is printed, so the time includes whatever the
        // transaction does when it ends.
        eklo::book::Transaction transaction(c);
        // The book's row comes first because storing the pages and recording the artifact both
        // need its id.
        const qint64 book_id = c.run(QStringLiteral("INSERT INTO %1.books (primary_language) VALUES ('en') "
                                                    "RETURNING book_id")
                                         .arg(schemas.books))
                                   .rows.first()
                                   .value(0)
                                   .toLongLong();
        // Making sure of the tables falls within the timed span, so on these fresh schemas the
        // figure includes that work.
        ensure_problem_book_tables(c, schemas.books, schemas.problems);
        store_problem_book_pages(c, schemas.books, book_id, problems, options, pdf);
        record_book_artifact(c, book_id, QStringLiteral("draft_pdf"), pdf.path, problem_book_options_json(options),
                             schemas.books, schemas.problems);
    }
    std::printf("%-48s %10.2f ms\n", "storing the rendered book", t.nsecsElapsed() / 1e6);

    // The rebuild of the stored book: its whole time less a rendering of the loaded inputs.
    const qint64 book_id = c.run(QStringLiteral("SELECT max(book_id) FROM %1.books").arg(schemas.books))
                               .rows.first()
                               .value(0)
                               .toLongLong();
    // Ends the lookup's transaction before the clock starts; the rollback after the loading is
    // part of the loading figure.
    c.rollback();
    t.restart();
    auto [loaded_problems, loaded] = load_problem_book_definition(c, book_id, schemas.books);
    c.rollback();
    std::printf("%-48s %10.2f ms\n", "loading the stored definition", t.nsecsElapsed() / 1e6);
    // The trial rendering gets a copy, so the rebuild below receives the options as they were
    // loaded.
    ProblemBookOptions rerender = loaded;
    t.restart();
    generate_problem_book_pdf(loaded_problems, rerender, dir.filePath("rerender.pdf"));
    // This rendering of the same loaded inputs stands for the one inside the rebuild, which cannot
    // be timed from here.
    const double render_ms = t.nsecsElapsed() / 1e6;
    t.restart();
    regenerate_problem_book_in_database(c, book_id, loaded, schemas.books);
    const double rebuild_ms = t.nsecsElapsed() / 1e6;
    std::printf("%-48s %10.2f ms\n", "rebuild, whole", rebuild_ms);
    // The difference of two separate runs is an estimate that moves with their noise: a rebuild of
    // 900 ms against a rendering of 850 ms shows 50 ms.
    std::printf("%-48s %10.2f ms\n", "rebuild beyond the render", rebuild_ms - render_ms);

    // No IF EXISTS here, since the three schemas were created above. An exception before this
    // point skips the cleanup and leaves it to the next run's first drops.
    for (const QString &s : {schemas.books, schemas.problems, schemas.staging})
        c.run(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(s));
    c.commit();
    return 0;
}
