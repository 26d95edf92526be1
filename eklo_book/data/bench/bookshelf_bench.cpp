// Opening a bookshelf and loading one page with its text and diagram links, and listing 1,000
// books, on a SQLite file and (when the EKLO_TEST_PG_* variables name a server) on PostgreSQL.
#include "eklo_book/data/books_repository.h"
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/books_connection.h"
#include "eklo_book/db/postgres_pool.h"
#include "eklo_core/event_guard.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <optional>

using namespace eklo::book;

namespace {

// Benchmarks cycle through pages 1 to PAGES, and fill creates exactly those numbers, so both sides
// must keep using this constant.
constexpr int PAGES = 300;
constexpr int BOOKS = 1000;

// Builds the schema and its rows on one connection and commits once at the end. An empty schema
// name goes with SQLite, where t leaves table names unqualified.
void fill(const ConnectionPtr &c, const QString &schema, int books, int pages) {
    create_bookshelf_schema(c, {schema, TableSpelling::LowerCase, true});
    const auto t = [&](const char *name) { return c->is_postgresql() ? schema + "." + name : QString(name); };
    // Returns the new row's key. PostgreSQL hands it back through RETURNING, so id must name the
    // key column there; SQLite reads last_insert_id and ignores id.
    const auto insert = [&](const QString &sql, const QVariantList &params, const char *id) {
        if (c->is_postgresql()) return c->run(sql + " RETURNING " + id, params).rows.at(0).at(0).toLongLong();
        return c->run(sql, params).last_insert_id.toLongLong();
    };
    for (int b = 0; b < books; ++b) {
        const qint64 book = insert("INSERT INTO " + t("books") + " (book_name, primary_language) VALUES (?, 'en')",
                                   {QString("book %1").arg(b)}, "book_id");
        c->run("INSERT INTO " + t("book_translations") + " (book_id, language, title, author) VALUES (?, 'en', ?, ?)",
               {book, QString("Title %1").arg(b), "Author"});
        // Only the first book gets pages, so a shelf of 1,000 books still holds just one book with
        // content. load_page asks for book_id 1, which relies on this book getting the first id of
        // a fresh table.
        if (b == 0) {
            for (int p = 1; p <= pages; ++p) {
                const qint64 page = insert("INSERT INTO " + t("book_pages") + " (book_id, page_number) VALUES (?, ?)",
                                           {book, p}, "page_id");
                c->run("INSERT INTO " + t("page_translations") + " (page_id, language, content) VALUES (?, 'en', ?)",
                       {page, QString("@DIAGRAM1:Problem@ ").repeated(20)});
                // Each position gets its own diagram row and one link: 300 pages give 900 diagrams
                // and 900 links.
                for (int pos = 1; pos <= 3; ++pos) {
                    const qint64 dia = insert("INSERT INTO " + t("book_diagrams") + " (book_id, sgf) VALUES (?, ?)",
                                              {book, "(;SZ[19]AB[aa])"}, "diagram_id");
                    c->run("INSERT INTO " + t("page_diagram_links") +
                               " (page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) VALUES (?, ?, ?, 0, 1, "
                               "2, 3, 4)",
                           {page, dia, pos});
                }
            }
        }
    }
    // The benchmarks read through connections of their own, which see these rows only once they
    // are committed.
    c->commit();
}

// Performs the reads of one page turn: page id, English text, then diagram links. The page must
// exist in book 1, because the first result row is taken directly. Table names come from the
// caller, since PostgreSQL needs them qualified by schema.
void load_page(const ConnectionPtr &c, BooksRepository &repo, const QString &pages_table, const QString &texts_table,
               int page_number) {
    const auto page = c->run("SELECT page_id FROM " + pages_table + " WHERE book_id = 1 AND page_number = ?",
                             {page_number});
    const qint64 page_id = page.rows.at(0).at(0).toLongLong();
    const auto text = c->run("SELECT content FROM " + texts_table + " WHERE page_id = ? AND language = ?",
                             {page_id, "en"});
    // Keeps the compiler from dropping results that nothing else uses.
    benchmark::DoNotOptimize(text.rows);
    benchmark::DoNotOptimize(repo.get_page_diagram_links(page_id));
}

// Owns a temporary directory with a filled database file. dir must stay declared before path,
// which is built from it. Benchmarks declare the shelf before their connection, so the connection
// goes first and the directory is removed last.
struct SqliteShelf {
    QTemporaryDir dir;
    QString path;
    explicit SqliteShelf(int books) : path(QDir(dir.path()).filePath("bench.sqlite")) {
        fill(Connection::open_sqlite(path, {5.0, false, true}), {}, books, PAGES);
    }
};

// An empty host means no server, and the PostgreSQL benchmarks then skip themselves. A port that
// is unset or not a number reads as 0.
std::optional<PostgresParams> pg_server() {
    const QString host = qEnvironmentVariable("EKLO_TEST_PG_HOST");
    if (host.isEmpty()) return std::nullopt;
    return PostgresParams{host,
                          qEnvironmentVariableIntValue("EKLO_TEST_PG_PORT"),
                          qEnvironmentVariable("EKLO_TEST_PG_DATABASE"),
                          qEnvironmentVariable("EKLO_TEST_PG_USER"),
                          qEnvironmentVariable("EKLO_TEST_PG_PASSWORD"),
                          {},
                          5};
}

// Gives each benchmark run a schema of its own on the server and drops it at the end.
struct PgShelf {
    PostgresParams params;
    explicit PgShelf(PostgresParams p, int books) : params(std::move(p)) {
        // Id128 text is bare hex digits without braces or dashes, so the 12 kept characters fit an
        // unquoted SQL name. The schema is set before fill, and the benchmarks later read it from
        // params.
        params.schema = "bench_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
        fill(open_postgresql(params), params.schema, books, PAGES);
    }
    // Runs after the benchmark's own connections are destroyed, because those are declared after
    // the shelf. A transaction still open on these tables would make the DROP wait.
    ~PgShelf() {
        auto c = open_postgresql(params);
        // Silences the notice PostgreSQL sends about the objects a CASCADE drop takes along.
        c->run("SET client_min_messages = warning");
        c->run("DROP SCHEMA " + params.schema + " CASCADE");
        c->commit();
    }
};

// Times opening, configuring, reading and closing together; filling the shelf stays outside the
// timed loop. The page number wraps: iteration 0 loads page 1, iteration 299 page 300, iteration
// 300 page 1 again.
void BM_SqliteOpenAndLoadPage(benchmark::State &state) {
    SqliteShelf shelf(1);
    int page = 0;
    for (auto _ : state) {
        auto c = Connection::open_sqlite(shelf.path);
        _viewer_configure_sqlite_connection(*c);
        SQLiteBooksRepository repo(c);
        load_page(c, repo, "book_pages", "page_translations", 1 + (page++ % PAGES));
        c->close();
    }
}
BENCHMARK(BM_SqliteOpenAndLoadPage)->Unit(benchmark::kMicrosecond);

// Keeps one connection for the whole loop, so the difference from the opening benchmark shows what
// opening and configuring cost.
void BM_SqliteLoadPageOnOpenShelf(benchmark::State &state) {
    SqliteShelf shelf(1);
    auto c = Connection::open_sqlite(shelf.path);
    SQLiteBooksRepository repo(c);
    int page = 0;
    for (auto _ : state) load_page(c, repo, "book_pages", "page_translations", 1 + (page++ % PAGES));
}
BENCHMARK(BM_SqliteLoadPageOnOpenShelf)->Unit(benchmark::kMicrosecond);

void BM_SqliteListThousandBooks(benchmark::State &state) {
    SqliteShelf shelf(BOOKS);
    auto c = Connection::open_sqlite(shelf.path);
    SQLiteBooksRepository repo(c);
    for (auto _ : state) benchmark::DoNotOptimize(repo.get_all_books("en"));
}
BENCHMARK(BM_SqliteListThousandBooks)->Unit(benchmark::kMillisecond);

void BM_PostgresOpenAndLoadPage(benchmark::State &state) {
    const auto server = pg_server();
    // Returning here also protects the dereference of server below.
    if (!server) {
        state.SkipWithError("EKLO_TEST_PG_* not set: no PostgreSQL server to measure");
        return;
    }
    PgShelf shelf(*server, 1);
    int page = 0;
    for (auto _ : state) {
        auto c = open_postgresql(shelf.params);
        PostgreSQLBooksRepository repo(c, shelf.params.schema);
        load_page(c, repo, shelf.params.schema + ".book_pages", shelf.params.schema + ".page_translations",
                  1 + (page++ % PAGES));
        c->close();
    }
}
BENCHMARK(BM_PostgresOpenAndLoadPage)->Unit(benchmark::kMillisecond);

void BM_PostgresLoadPageOnPooledConnection(benchmark::State &state) {
    const auto server = pg_server();
    if (!server) {
        state.SkipWithError("EKLO_TEST_PG_* not set: no PostgreSQL server to measure");
        return;
    }
    PgShelf shelf(*server, 1);
    // Declared after the shelf so that the pool is destroyed before the shelf drops the schema.
    PostgresPool pool(shelf.params, 1, 2);
    int page = 0;
    for (auto _ : state) {
        auto c = pool.getconn();
        PostgreSQLBooksRepository repo(c, shelf.params.schema);
        load_page(c, repo, shelf.params.schema + ".book_pages", shelf.params.schema + ".page_translations",
                  1 + (page++ % PAGES));
        c->close();
    }
}
BENCHMARK(BM_PostgresLoadPageOnPooledConnection)->Unit(benchmark::kMicrosecond);

void BM_PostgresListThousandBooks(benchmark::State &state) {
    const auto server = pg_server();
    if (!server) {
        state.SkipWithError("EKLO_TEST_PG_* not set: no PostgreSQL server to measure");
        return;
    }
    PgShelf shelf(*server, BOOKS);
    auto c = open_postgresql(shelf.params);
    PostgreSQLBooksRepository repo(c, shelf.params.schema);
    for (auto _ : state) {
        benchmark::DoNotOptimize(repo.get_all_books("en"));
        // Ends any transaction the listing left open, so that each round starts afresh and none is
        // pending when the schema is dropped.
        c->rollback();
    }
}
BENCHMARK(BM_PostgresListThousandBooks)->Unit(benchmark::kMillisecond);

} // namespace

// Written by hand so that the Qt application object exists while the benchmarks run. Initialize
// takes the benchmark flags it knows out of argv.
int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
