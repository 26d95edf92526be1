// The markup editor's load and save of a 40-box page (every box a stored link with its diagram;
// each save moves one box, so every row is written). Goals: 30 ms each on SQLite, 80 ms on
// PostgreSQL (when the test server is reachable, EKLO_TEST_PG_*).
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/detection/markup_editor_store.h"

#include <benchmark/benchmark.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

void fill(const ConnectionPtr &c, const QString &schema) {
    BookshelfSchemaOptions options;
    options.schema = schema;
    create_bookshelf_schema(c, options);
    // With an empty schema, as on SQLite, this gives the bare table name; with schema "s",
    // `t("books")` is "s.books".
    const auto t = [&](const char *name) {
        return schema.isEmpty() ? QString::fromLatin1(name) : schema + "." + QString::fromLatin1(name);
    };
    c->execute("INSERT INTO " + t("books") + " (book_id, book_name) VALUES (1, 'Bench')");
    c->execute("INSERT INTO " + t("book_pages") + " (page_id, book_id, page_number) VALUES (1, 1, 1)");
    for (int k = 1; k <= 40; ++k) {
        c->execute("INSERT INTO " + t("book_diagrams") +
                       " (diagram_id, book_id, sgf, diagram_type) VALUES (?, 1, '(;GM[1]FF[4]SZ[19])', "
                       "'markup_placeholder')",
                   {k});
        // The boxes are 80 x 80 on a five-column grid with steps of 100 and 90, so none overlap: k
        // = 1 starts at (100, 0), k = 5 wraps to (0, 90) and k = 40 stands alone at (0, 720).
        c->execute("INSERT INTO " + t("page_diagram_links") +
                       " (link_id, page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) VALUES (?, 1, ?, ?, "
                       "0, ?, ?, ?, ?)",
                   {k, k, k, (k % 5) * 100.0, (k / 5) * 90.0, (k % 5) * 100.0 + 80, (k / 5) * 90.0 + 80});
    }
    c->commit();
}

// `file` is declared before `c`, so the connection is released before the shelf it was opened
// from.
struct FortyBoxPage {
    fx::SqliteTestShelf file;
    ConnectionPtr c;
    FortyBoxPage() {
        c = file.shelf.connect();
        fill(c, QString());
    }
};

void BM_LoadFortyBoxPage(benchmark::State &state) {
    FortyBoxPage page;
    for (auto _ : state) benchmark::DoNotOptimize(load_page_markup({*page.c, page.file.shelf.config, 1, 1}).size());
}

void BM_SaveFortyBoxPage(benchmark::State &state) {
    FortyBoxPage page;
    const MarkupPage where{*page.c, page.file.shelf.config, 1, 1};
    // Loaded once, outside the timing; the list is carried from save to save, so the first box
    // stands 0.5 further right each time and no save repeats the one before.
    QList<MarkupBox> boxes = load_page_markup(where);
    for (auto _ : state) {
        boxes[0].x += 0.5;
        save_page_markup(where, boxes);
    }
}

void BM_LoadAndSaveFortyBoxPagePostgresql(benchmark::State &state) {
    // An unset variable and an empty one both skip. SkipWithError does not leave the function, so
    // the return is needed to keep the code below from running.
    if (qEnvironmentVariableIsEmpty("EKLO_TEST_PG_HOST")) {
        state.SkipWithError("no PostgreSQL test server (EKLO_TEST_PG_*)");
        return;
    }
    fx::PgTestSchema pg;
    if (!pg.ok()) {
        state.SkipWithError("the PostgreSQL test server does not answer");
        return;
    }
    ConnectionPtr c = pg.connect();
    fill(c, pg.schema());
    const std::optional<DatabaseConfig> config = pg.config();
    const MarkupPage where{*c, config, 1, 1};
    // The load is inside the loop here, so the time covers a load and a save together, and each
    // round starts from the position the last one stored.
    for (auto _ : state) {
        QList<MarkupBox> boxes = load_page_markup(where);
        boxes[0].x += 0.5;
        save_page_markup(where, boxes);
    }
    c->close();
}

} // namespace

// Wall-clock time is used because CPU time would leave out the waiting for the disk or the server.
BENCHMARK(BM_LoadFortyBoxPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveFortyBoxPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadAndSaveFortyBoxPagePostgresql)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
