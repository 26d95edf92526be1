// The markup editor's load and save of a 40-box page on a SQLite shelf (every box a stored link
// with its diagram; each save moves one box, so every row is written). Goal: 30 ms each.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/detection/markup_editor_store.h"

#include <benchmark/benchmark.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

struct FortyBoxPage {
    fx::SqliteTestShelf file;
    ConnectionPtr c;
    FortyBoxPage() {
        c = file.shelf.connect();
        create_bookshelf_schema(c, {});
        c->execute("INSERT INTO books (book_id, book_name) VALUES (1, 'Bench')");
        c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (1, 1, 1)");
        for (int k = 1; k <= 40; ++k) {
            c->execute("INSERT INTO book_diagrams (diagram_id, book_id, sgf, diagram_type) VALUES (?, 1, "
                       "'(;GM[1]FF[4]SZ[19])', 'markup_placeholder')",
                       {k});
            c->execute("INSERT INTO page_diagram_links (link_id, page_id, diagram_id, position_on_page, n_var, x0, y0, "
                       "x1, y1) VALUES (?, 1, ?, ?, 0, ?, ?, ?, ?)",
                       {k, k, k, (k % 5) * 100.0, (k / 5) * 90.0, (k % 5) * 100.0 + 80, (k / 5) * 90.0 + 80});
        }
        c->commit();
    }
};

void BM_LoadFortyBoxPage(benchmark::State &state) {
    FortyBoxPage page;
    for (auto _ : state) benchmark::DoNotOptimize(load_page_markup({*page.c, page.file.shelf.config, 1, 1}).size());
}

void BM_SaveFortyBoxPage(benchmark::State &state) {
    FortyBoxPage page;
    const MarkupPage where{*page.c, page.file.shelf.config, 1, 1};
    QList<MarkupBox> boxes = load_page_markup(where);
    for (auto _ : state) {
        boxes[0].x += 0.5;
        save_page_markup(where, boxes);
    }
}

} // namespace

BENCHMARK(BM_LoadFortyBoxPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveFortyBoxPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
