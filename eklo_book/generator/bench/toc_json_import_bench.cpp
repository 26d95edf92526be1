// A contents import of 2,000 entries into a book that has none (one transaction), and the contents
// text pages of 40 PDF pages, on SQLite and on the PostgreSQL test server.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/generator/toc_json_import.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace eklo::book;
using namespace eklo::book::generator::toc_json;
namespace fx = eklo::book::testing;

namespace {

// Five entries share a contents page and fifty share a PDF page. For 2,000 entries the last one (i
// = 1999) has num_page 409, level 2 and PDF page 42, so the PDF pages run from 3 to 42, which is
// 40 pages.
QList<TocJsonEntry> entries(int count) {
    QList<TocJsonEntry> out;
    for (int i = 0; i < count; ++i) {
        TocJsonEntry e;
        e.num_page = 10 + i / 5;
        e.level = 1 + i % 3;
        e.language = "ru";
        e.name = QStringLiteral("Задача %1. Тесуджи в углу").arg(i + 1);
        e.source_pdf_page = 3 + i / 50;
        out << e;
    }
    return out;
}

// Schema, book and entry list are prepared once per call, outside the timing. text_pages chooses
// between writing the text pages and inserting the contents entries.
void run(benchmark::State &state, const fx::ShelfAccess &shelf, bool text_pages) {
    ConnectionPtr c = shelf.connect();
    BookshelfSchemaOptions options;
    const bool pg = c->is_postgresql();
    if (pg) options.schema = shelf.config->pg_schema;
    create_bookshelf_schema(c, options);
    const auto t = [&](const char *name) {
        return pg ? qualified_table(shelf.config->pg_schema, QString::fromLatin1(name)) : QString::fromLatin1(name);
    };
    c->execute(QStringLiteral("INSERT INTO %1 (book_id, book_name) VALUES (1, 'b')").arg(t("books")));
    c->commit();
    const QList<TocJsonEntry> list = entries(2000);
    for (auto _ : state) {
        if (text_pages) benchmark::DoNotOptimize(write_toc_json_text_pages(c, shelf.config, 1, list, std::nullopt));
        else benchmark::DoNotOptimize(insert_toc_json_candidates(c, shelf.config, 1, list));
        // Whichever mode ran, its rows are removed and the removal committed with the clock
        // stopped. Without this the second iteration would meet the contents left by the first.
        state.PauseTiming();
        c->execute(QStringLiteral("DELETE FROM %1").arg(t("content_translations")));
        c->execute(QStringLiteral("DELETE FROM %1").arg(t("book_contents")));
        c->execute(QStringLiteral("DELETE FROM %1").arg(t("page_translations")));
        c->commit();
        state.ResumeTiming();
    }
    c->close();
}

void BM_ImportContents2000Sqlite(benchmark::State &state) {
    fx::SqliteTestShelf sqlite;
    run(state, sqlite.shelf, state.range(0) != 0);
}
// Argument 0 times the contents import and 1 the text pages. The count is fixed at three
// iterations.
BENCHMARK(BM_ImportContents2000Sqlite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportContents2000Postgresql(benchmark::State &state) {
    fx::PgTestShelf pg;
    if (!pg.ok()) {
        // The run is only marked as skipped by this call; the return is what prevents run() from
        // using the shelf.
        state.SkipWithError("no PostgreSQL test server");
        return;
    }
    run(state, pg.shelf, state.range(0) != 0);
}
BENCHMARK(BM_ImportContents2000Postgresql)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
