// A book of the bookshelf imported into the corpus on a real server: 300 pages in two languages,
// 200 contents entries, 1,000 diagrams and 1,200 placements; first and again in place.
#include "eklo_core/event_guard.h"
#include "eklo_knowledge/bench/bench_cluster.h"
#include "eklo_knowledge/eklo_books_import.h"
#include "eklo_knowledge/repository.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/transaction.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace eklo::knowledge;
using eklo::book::Transaction;
using eklo::knowledge::bench::cluster;

namespace {

// Times the import of a generated book, with everything but the import itself kept off the clock.
// Each run gets its own database, where fill_book writes the bookshelf tables and the importer
// then reads them through the repository's connection. The benchmark argument chooses between a
// first import and one that finds the book already imported.
constexpr int PAGES = 300, CONTENTS = 200, DIAGRAMS = 1'000, PLACEMENTS = 1'200;

QString diagram_sgf(int i) {
    const QString letters = "abcdefghijklmnopqrs";
    QString sgf = "(;GM[1]SZ[19]";
    for (int m = 0; m < 12; ++m) {
        // The step of 31 shares no factor with 361, so the twelve moves fall on twelve different
        // points. For i = 1 the first two are 7 and 38, which give B[ha] and W[ac]. Diagrams 361
        // apart get the same record.
        const int p = (i * 7 + m * 31) % 361;
        sgf += QString(m % 2 ? ";W[%1%2]" : ";B[%1%2]").arg(letters[p % 19]).arg(letters[p / 19]);
    }
    return sgf + ")";
}

void fill_book(const eklo::book::ConnectionPtr &c) {
    eklo::book::create_bookshelf_schema(c, {.schema = "books_schema"});
    c->run("INSERT INTO books_schema.books (book_id, book_name) VALUES (1, 'bench')");
    c->run("INSERT INTO books_schema.book_pages (page_id, book_id, page_number) SELECT g, 1, g FROM "
           "generate_series(1, ?) g",
           {PAGES});
    // Two rows per page, one for each language with the same text: 25 characters repeated 40
    // times, then the page number, which keeps the pages distinct.
    c->run("INSERT INTO books_schema.page_translations (page_id, language, content) SELECT g, l, "
           "repeat('Чёрные начинают и живут. ', 40) || g FROM generate_series(1, ?) g, unnest(ARRAY['en', 'ru']) l",
           {PAGES});
    c->run("INSERT INTO books_schema.book_contents (content_id, book_id, num_page, level) SELECT g, 1, g, 1 + g % 3 "
           "FROM generate_series(1, ?) g",
           {CONTENTS});
    c->run("INSERT INTO books_schema.content_translations (content_id, language, name) SELECT g, l, 'Глава ' || g "
           "FROM generate_series(1, ?) g, unnest(ARRAY['en', 'ru']) l",
           {CONTENTS});
    for (int i = 1; i <= DIAGRAMS; ++i) {
        c->run("INSERT INTO books_schema.book_diagrams (diagram_id, book_id, dia_name, sgf) VALUES (?, 1, ?, ?)",
               {i, QString("Dia %1").arg(i), diagram_sgf(i)});
        c->run("INSERT INTO books_schema.diagram_translations (dia_id, language, comment) VALUES (?, 'ru', ?)",
               {i, QString("Комментарий %1").arg(i)});
    }
    // Row g = 1000 puts diagram 1 on page 101 at position 4. Every page gets four placements, and
    // diagrams 1 to 200 are placed twice. Odd rows leave the column and row bounds NULL, since
    // their CASE has no ELSE.
    c->run("INSERT INTO books_schema.page_diagram_links (page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1, "
           "col_from, col_to, row_from, row_to) SELECT 1 + g % ?, 1 + g % ?, 1 + g / ?, 0, 10, 20, 200, 210, "
           "CASE WHEN g % 2 = 0 THEN 1 END, CASE WHEN g % 2 = 0 THEN 10 END, CASE WHEN g % 2 = 0 THEN 1 END, "
           "CASE WHEN g % 2 = 0 THEN 10 END FROM generate_series(0, ? - 1) g",
           {PAGES, DIAGRAMS, PAGES, PLACEMENTS});
    c->commit();
}

void BM_ImportBook(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto db = cluster().create_database();
        auto c = eklo::book::open_postgresql(db);
        GoKnowledgeRepository repo(c);
        qint64 source = 0;
        {
            Transaction t(*c);
            repo.ensure_schema();
            source = repo.register_source("book", "bench").source_id;
        }
        fill_book(c);
        EkloBookImporter importer(repo);
        // With argument 1 an untimed import goes first, in its own transaction, so the timed one
        // below meets rows that already exist.
        if (state.range(0) != 0) {
            Transaction t(*c);
            importer.import_book(source, 1);
        }
        state.ResumeTiming();
        {
            // The transaction ends within this block, before the clock is paused, so its commit is
            // part of the result.
            Transaction t(*c);
            benchmark::DoNotOptimize(importer.import_book(source, 1));
        }
        state.PauseTiming();
        c->close();
        cluster().drop_database(db);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportBook)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
