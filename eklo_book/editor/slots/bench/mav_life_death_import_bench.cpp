// The life-and-death import of 1,000 forms from 4,000 DGR files into a 600-page book on SQLite and,
// when the test server of scripts/pg-cluster.sh is reachable (EKLO_TEST_PG_*), on PostgreSQL; and
// its preview report.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/slots/mav_life_death_diagram_import.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QTemporaryDir>
#include <optional>

#include <benchmark/benchmark.h>

namespace ml = eklo::book::editor::mav_life_death;
namespace fx = eklo::book::testing;
using eklo::problems::dgr::testing::DgrBuilder;
using eklo::problems::dgr::testing::write_bytes;

namespace {

struct Book : fx::TestShelf {
    QTemporaryDir folder;
    qint64 book = 0;

    // When the server is not reachable, book stays 0 and the folder stays empty, so the PostgreSQL
    // benchmark checks ready() before it calls request().
    explicit Book(bool postgres = false) : fx::TestShelf(postgres) {
        if (!ready()) return;
        eklo::book::ConnectionPtr c = shelf.connect();
        eklo::book::create_bookshelf_schema(c, {.schema = postgres ? shelf.config->pg_schema : QString()});
        book = fx::insert_returning_key(c, "INSERT INTO books (book_name) VALUES ('Mav')", {}, "book_id");
        // Five forms a page, three parts of 334 forms; an index page lists every form's page.
        QString index;
        // form counts from 0 through the whole book, part_form from 1 within a part: form 333 is
        // number 334 of the first part, form 334 is number 1 of the second, and form 999 is number
        // 332 of the third, which is therefore two forms shorter.
        int form = 0, part_form = 0;
        for (int page = 1; page <= 600; ++page) {
            QString text;
            // At five forms a page, the 1,000 forms fill pages 16 to 215; the pages after them
            // carry no form text.
            if (page >= 16 && form < 1000) {
                for (int k = 0; k < 5 && form < 1000; ++k, ++form) {
                    part_form = form % 334 + 1;
                    text += QStringLiteral(
                                "## Форма %1\n### Условие\n### Решение 1\n### Решение 2\n### Решение 3\nтекст\n")
                                .arg(part_form);
                    index += QStringLiteral("Форма %1 — %2\n").arg(part_form).arg(std::min(page, 199));
                }
            }
            const qint64 id = fx::insert_returning_key(c, "INSERT INTO book_pages (book_id, page_number) VALUES (?, ?)",
                                                       {book, page}, "page_id");
            c->execute("INSERT INTO page_translations (page_id, language, content) VALUES (?, 'ru', ?)",
                       {id, page == 6 ? index : text});
        }
        c->commit();
        c->close();
        // Built once and written to all 4,000 files, so the files differ by name alone.
        const QByteArray bytes = DgrBuilder(19, 19).stone("dd", 'B').stone("pp", 'W', 1).bytes();
        // The same division by 334 as for the headings above, so file names and headings agree: f
        // = 334 gives MavAllL&Dv1-2-p1. Changing one without the other breaks the match.
        for (int f = 0; f < 1000; ++f) {
            const QString stem = QStringLiteral("MavAllL&Dv1-%1-p%2").arg(f / 334 + 1).arg(f % 334 + 1);
            write_bytes(folder.path(), stem + ".dgr", bytes);
            for (int answer = 1; answer <= 3; ++answer)
                write_bytes(folder.path(), stem + QStringLiteral("-%1.dgr").arg(answer), bytes);
        }
    }
    ml::ImportRequest request() const {
        ml::ImportRequest r;
        r.book_id = book;
        r.dgr_folder = folder.path();
        // The lambda keeps a pointer to this Book, so a request must not be used after its Book is
        // gone.
        r.open_connection = [this] { return eklo::book::BooksConnection{shelf.connect(), nullptr, shelf.config}; };
        return r;
    }
};

void BM_ImportOf1000FormsOnSqlite(benchmark::State &state) {
    Book book;
    // The book is built once, outside the timed loop; the second and third imports run over what
    // the first left in it.
    for (auto _ : state) benchmark::DoNotOptimize(ml::run_mav_life_death_import(book.request()));
}
BENCHMARK(BM_ImportOf1000FormsOnSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportOf1000FormsOnPostgres(benchmark::State &state) {
    Book book(true);
    if (!book.ready()) return state.SkipWithError("no PostgreSQL test server (EKLO_TEST_PG_*)");
    for (auto _ : state) benchmark::DoNotOptimize(ml::run_mav_life_death_import(book.request()));
}
// Wall time, because the server's share of the work is not in this process's CPU time.
BENCHMARK(BM_ImportOf1000FormsOnPostgres)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PreviewReportOf1000Forms(benchmark::State &state) {
    Book book;
    for (auto _ : state) benchmark::DoNotOptimize(ml::build_preview_report(book.request()));
}
BENCHMARK(BM_PreviewReportOf1000Forms)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
