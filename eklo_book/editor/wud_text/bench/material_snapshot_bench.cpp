// The material snapshot of 300 pages with 1,500 frames and a Russian text per page on a SQLite
// bookshelf and, when EKLO_TEST_PG_* name a server (scripts/pg-cluster.sh), in a PostgreSQL
// schema; and the suggestions alone.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/connection.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/postgres_pool.h"
#include "eklo_book/editor/wud_text/book_material_structure.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace eklo::book;
namespace ms = eklo::book::editor::book_material_structure;

namespace {

constexpr int PAGES = 300;

// A bookshelf file that lives as long as its directory. The directory is declared before the path
// because the path is computed from it during initialisation.
struct Shelf {
    QTemporaryDir dir;
    QString path = dir.filePath("shelf.sqlite");
    Shelf() {
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        create_bookshelf_schema(c, {});
        // The book and its single diagram go in before the pages, since the rows below refer to
        // both by the fixed id 1.
        c->run("INSERT INTO books (book_id, book_name) VALUES (1, 'Bench')");
        c->run("INSERT INTO book_diagrams (diagram_id, book_id, dia_name) VALUES (1, 1, 'd')");
        for (int page = 1; page <= PAGES; ++page) {
            // The page number doubles as the page id, so the text and the frames can refer to the
            // page without reading a generated id back.
            c->run("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (?, 1, ?)", {page, page});
            c->run("INSERT INTO page_translations (page_id, language, content) VALUES (?, 'ru', ?)",
                   {page, QStringLiteral("Задача %1\nДиа. 1 и Диа. 2: ход черных.").arg(page)});
            // Five frames on each of 300 pages make 1,500 in all. Odd positions start at x 100 and
            // even ones at x 20, and all end at x 180. Position 1 spans y 130 to 220 and position
            // 2 spans 230 to 320, so the frames are staggered sideways and never overlap.
            for (int position = 1; position <= 5; ++position)
                c->run("INSERT INTO page_diagram_links (page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) "
                       "VALUES (?, 1, ?, 0, ?, ?, ?, ?)",
                       {page, position, 20 + 80 * (position % 2), 30 + 100 * position, 180, 120 + 100 * position});
        }
        c->commit();
        c->close();
    }
};

// The shelf is static, so it is filled once even if the library calls this function several times
// to settle the iteration count. Opening and closing the connection is inside the loop and counts
// in the time.
void snapshot_300_pages(benchmark::State &state) {
    static Shelf shelf;
    QTemporaryDir sources;
    // The viewer stands for book 1, the id inserted by Shelf, and is given an empty directory for
    // its sources, so no stored source text enters the snapshot.
    ms::MaterialViewer viewer{1, nullptr, {}, sources.path()};
    for (auto _ : state) {
        ConnectionPtr c = Connection::open_sqlite(shelf.path);
        benchmark::DoNotOptimize(ms::load_snapshot(viewer, c, std::nullopt, 1, PAGES));
        c->close();
    }
}
BENCHMARK(snapshot_300_pages)->Unit(benchmark::kMillisecond);

// The same book in a schema of its own on the test server.
struct PgShelf {
    DatabaseConfig config;
    // The process id keeps benchmark processes running at the same time on one machine out of each
    // other's schema.
    QString schema = QStringLiteral("snapshot_bench_%1").arg(QCoreApplication::applicationPid());
    // Builds each connection from config, so it must not be called before the constructor has
    // filled config. The schema name is passed along, so the connection is tied to this
    // benchmark's schema.
    ConnectionPtr connect() const {
        return open_postgresql(
            {config.pg_host, config.pg_port, config.pg_database, config.pg_user, config.pg_password, schema, 5});
    }
    PgShelf() {
        config = DatabaseConfig::create_postgresql(
            qEnvironmentVariable("EKLO_TEST_PG_HOST"), qEnvironmentVariable("EKLO_TEST_PG_DATABASE"),
            qEnvironmentVariable("EKLO_TEST_PG_USER"), qEnvironmentVariable("EKLO_TEST_PG_PASSWORD"),
            qEnvironmentVariableIntValue("EKLO_TEST_PG_PORT"), schema);
        ConnectionPtr c = connect();
        // PostgreSQL sends a notice when DROP SCHEMA IF EXISTS finds nothing and when CASCADE
        // removes tables. Raising the level keeps those out of the benchmark's output.
        c->run("SET client_min_messages = warning");
        // Process ids are reused, so a schema of the same name may remain from a run that ended
        // before its cleanup. Without the drop, the CREATE below would fail on it.
        c->run("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
        c->run("CREATE SCHEMA " + schema);
        create_bookshelf_schema(c, {.schema = schema});
        // Puts the schema in front of each table name, so the inserts go to this schema whatever
        // the search path is.
        const auto t = [&](const char *name) { return qualified_table(schema, QString::fromLatin1(name)); };
        c->run("INSERT INTO " + t("books") + " (book_id, book_name) VALUES (1, 'Bench')");
        c->run("INSERT INTO " + t("book_diagrams") + " (diagram_id, book_id, dia_name) VALUES (1, 1, 'd')");
        // Writes the same ids, texts and frame coordinates as the SQLite shelf, so the two
        // snapshot timings are over equal data. A change to one loop has to be made in the other
        // as well.
        for (int page = 1; page <= PAGES; ++page) {
            c->run("INSERT INTO " + t("book_pages") + " (page_id, book_id, page_number) VALUES (?, 1, ?)",
                   {page, page});
            c->run("INSERT INTO " + t("page_translations") + " (page_id, language, content) VALUES (?, 'ru', ?)",
                   {page, QStringLiteral("Задача %1\nДиа. 1 и Диа. 2: ход черных.").arg(page)});
            for (int position = 1; position <= 5; ++position)
                c->run("INSERT INTO " + t("page_diagram_links") +
                           " (page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) VALUES (?, 1, ?, 0, ?, ?, "
                           "?, ?)",
                       {page, position, 20 + 80 * (position % 2), 30 + 100 * position, 180, 120 + 100 * position});
        }
        // Each snapshot pass opens its own connection, which would see neither the schema nor the
        // rows without this commit.
        c->commit();
        c->close();
    }
    // The object is static in its benchmark, so this runs at program exit. An exception leaving a
    // destructor would terminate the process, so a server that has gone away is tolerated and the
    // schema then stays behind.
    ~PgShelf() {
        try {
            ConnectionPtr c = connect();
            c->run("SET client_min_messages = warning");
            c->run("DROP SCHEMA " + schema + " CASCADE");
            c->commit();
            c->close();
        } catch (...) {
        }
    }
};

void snapshot_300_pages_postgresql(benchmark::State &state) {
    // The test stands before the static shelf, whose constructor connects at once. Without a
    // server named, the benchmark is reported as skipped and no connection is tried.
    if (qEnvironmentVariable("EKLO_TEST_PG_HOST").isEmpty()) {
        state.SkipWithError("EKLO_TEST_PG_* not set");
        return;
    }
    static PgShelf shelf;
    QTemporaryDir sources;
    ms::MaterialViewer viewer{1, nullptr, {}, sources.path()};
    for (auto _ : state) {
        ConnectionPtr c = shelf.connect();
        // Differs from the SQLite call in passing the database config, where that one passes
        // nullopt.
        benchmark::DoNotOptimize(ms::load_snapshot(viewer, c, shelf.config, 1, PAGES));
        c->close();
    }
}
BENCHMARK(snapshot_300_pages_postgresql)->Unit(benchmark::kMillisecond);

// Measures the suggestions with no database: the text and the three frames are fixed. The layout
// suggested for one page is handed to the next as the previous one, so the 300 calls form a chain,
// and each pass starts the chain again with no previous layout.
void suggest_300_pages(benchmark::State &state) {
    const QList<ms::Frame> frames{{1, 300, 50, 400, 150}, {2, 20, 200, 120, 300}, {3, 150, 200, 250, 300}};
    for (auto _ : state) {
        std::optional<QString> previous;
        for (int page = 0; page < PAGES; ++page)
            previous = ms::suggest_page(QStringLiteral("Вариант 2\nДиа. 3 — ход белых"), frames, previous).layout;
        // The last layout depends on the whole chain, so keeping it alive stops the compiler from
        // dropping the work.
        benchmark::DoNotOptimize(previous);
    }
}
BENCHMARK(suggest_300_pages)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
