// A 300-page batch written into the book: each page's cleaned text (prose, a diagram mention, a
// colour-abbreviated move) with two reviewed links, on SQLite and, when the test server's
// EKLO_TEST_PG_* variables are set, on PostgreSQL.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/connection.h"
#include "eklo_book/db/database_config.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/postgres_pool.h"
#include "eklo_book/editor/wud_text/page_text_import.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>

using namespace eklo::book;
using namespace eklo::book::editor::wud_text;

namespace {

// Shared by the filling, the batch and the rate, so the pages written, the pages imported and the
// pages counted agree.
constexpr int PAGES = 300;

// Creates the tables and one book on either database and returns the book's generated id, which
// the import needs. The SQLite caller passes an empty schema, and table names are then left
// unqualified.
qint64 fill(const ConnectionPtr &c, const QString &schema) {
    create_bookshelf_schema(c, {.schema = schema});
    const auto t = [&](const char *name) { return c->is_postgresql() ? qualified_table(schema, name) : QString(name); };
    // Returns the id of the new row as the database offers it: PostgreSQL through a RETURNING
    // clause on the named column, SQLite through the last insert id. The id argument is therefore
    // unused on SQLite.
    const auto insert = [&](const QString &sql, const QVariantList &params, const QString &id) {
        if (c->is_postgresql()) return c->run(sql + " RETURNING " + id, params).rows.at(0).at(0).toLongLong();
        return c->run(sql, params).last_insert_id.toLongLong();
    };
    const qint64 book = insert("INSERT INTO " + t("books") + " (primary_language) VALUES ('ru')", {}, "book_id");
    const qint64 diagram = insert("INSERT INTO " + t("book_diagrams") + " (book_id, dia_name) VALUES (?, 'd')", {book},
                                  "diagram_id");
    for (int page = 1; page <= PAGES; ++page) {
        const qint64 page_id = insert("INSERT INTO " + t("book_pages") + " (book_id, page_number) VALUES (?, ?)",
                                      {book, page}, "page_id");
        // Two frames a page, one above the other: position 1 spans y 40 to 220 and position 2
        // spans y 290 to 470. Both link the same diagram, so they differ by position and not by
        // diagram.
        for (int p = 1; p <= 2; ++p)
            c->run("INSERT INTO " + t("page_diagram_links") +
                       " (page_id, diagram_id, position_on_page, x0, y0, x1, y1) VALUES (?, ?, ?, 20, ?, 200, ?)",
                   {page_id, diagram, p, 40 + 250 * (p - 1), 220 + 250 * (p - 1)});
    }
    // The import runs over connections of its own, so the rows must be committed before this one
    // is let go.
    c->commit();
    return book;
}

// One entry for each page number from 1 to 300, the same numbers that fill() creates. The text
// mentions diagram 2, which matches a position present on each page, and a move with an
// abbreviated colour, so both options set in run_import have something to work on.
QList<std::pair<int, QString>> batch() {
    QList<std::pair<int, QString>> entries;
    for (int page = 1; page <= PAGES; ++page)
        entries.append({page, QStringLiteral("Глава %1\nЧёрные играют в угол, см. Диа. 2, и ход б.5 сильный.\n"
                                             "Белые отвечают и строят стену вдоль края доски.")
                                  .arg(page)});
    return entries;
}

// The shared measuring loop: the caller supplies a way to connect, the matching config and the
// book id, so both databases go through the same steps. The batch and the options are prepared
// before the loop and are not timed.
void run_import(benchmark::State &state, const std::function<ConnectionPtr()> &connect, const DatabaseConfig &config,
                qint64 book) {
    const auto entries = batch();
    ImportOptions options;
    options.link_diagram_titles = true;
    options.normalize_stone_references = true;
    ImportWindow window;
    window.book_id = book;
    // The style profile is given explicitly as disabled with no types, so styling takes no part in
    // the measured import.
    window.style_profile = QJsonObject{{"enabled", false}, {"types", QJsonArray()}};
    for (auto _ : state) {
        // Opening and closing the connection counts in the time. The passes share one book, so
        // from the second on the import meets pages that were already written.
        ConnectionPtr c = connect();
        benchmark::DoNotOptimize(write_extra_text_blocks_to_db(c, config, entries, "ru", options, window));
        c->close();
    }
    // One pass handles 300 pages, so the count is scaled before it is divided by the time: two
    // passes in one second would give 600 pages/s.
    state.counters["pages/s"] = benchmark::Counter(double(PAGES) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

void import_sqlite(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("bench.sqlite");
    // The file is created and filled through this connection before the timing starts; the lambda
    // below then opens the existing file again by its path.
    const qint64 book = fill(Connection::open_sqlite(path, {5.0, false, true}), {});
    run_import(
        state, [&] { return Connection::open_sqlite(path); }, DatabaseConfig::create_sqlite(path), book);
}
BENCHMARK(import_sqlite)->Unit(benchmark::kMillisecond);

void import_postgresql(benchmark::State &state) {
    if (qEnvironmentVariable("EKLO_TEST_PG_HOST").isEmpty()) {
        state.SkipWithError("no PostgreSQL test server");
        return;
    }
    PostgresParams params{qEnvironmentVariable("EKLO_TEST_PG_HOST"),
                          qEnvironmentVariableIntValue("EKLO_TEST_PG_PORT"),
                          qEnvironmentVariable("EKLO_TEST_PG_DATABASE"),
                          qEnvironmentVariable("EKLO_TEST_PG_USER"),
                          qEnvironmentVariable("EKLO_TEST_PG_PASSWORD"),
                          {},
                          5};
    // Twelve hexadecimal digits of a random UUID keep runs apart on a shared server. The prefix
    // makes the name start with a letter, and the digits are lower case, so the unquoted name in
    // the DROP below means the same schema. It must be set before fill(), the config and the
    // lambda use params.
    params.schema = "bench_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
    const qint64 book = fill(open_postgresql(params), params.schema);
    const DatabaseConfig config = DatabaseConfig::create_postgresql(params.host, params.database, params.user,
                                                                    params.password, params.port, params.schema);
    run_import(
        state, [&] { return open_postgresql(params); }, config, book);
    // The cleanup uses a connection of its own after the measured ones have been closed, and the
    // drop takes effect with the commit. CASCADE is needed because the schema still holds the
    // tables.
    auto c = open_postgresql(params);
    c->run("SET client_min_messages = warning");
    c->run("DROP SCHEMA " + params.schema + " CASCADE");
    c->commit();
}
BENCHMARK(import_postgresql)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
