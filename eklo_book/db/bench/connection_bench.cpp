// 2,000 inserts in one transaction and a 100,000-row read, on a SQLite file and (when the
// EKLO_TEST_PG_* variables name a server) on PostgreSQL.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/db/connection.h"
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

// Both counts are also given to SetItemsProcessed, so that the reported rate is per row. The
// benchmark names spell them out as text and have to be changed with them.
constexpr int INSERTS = 2000;
constexpr int READ_ROWS = 100000;

// An empty host alone means that there is no server. The other variables are passed on as they
// are; a port that is unset or not a number becomes 0.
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

// A connection of either back end with a table `items` that `rows` rows fill.
struct Target {
    // Declared before the connection, so the directory is destroyed after it. PostgreSQL runs
    // leave it empty.
    QTemporaryDir dir;
    std::optional<PostgresParams> pg;
    ConnectionPtr c;

    // Without a configured server `c` stays null, and the benchmarks must test for that before
    // they use it.
    explicit Target(bool postgresql) {
        if (postgresql) {
            pg = pg_server();
            if (!pg) return;
            // A random part keeps runs on the same server apart. The name has only lower-case
            // letters, digits and an underscore and starts with a letter, so it can go into the
            // statements unquoted.
            pg->schema = "bench_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
            auto admin = open_postgresql(*pg);
            admin->run("CREATE SCHEMA " + pg->schema);
            // Another connection cannot see the schema until it is committed, and `c` is a
            // separate connection.
            admin->commit();
            c = open_postgresql(*pg);
        } else {
            c = Connection::open_sqlite(QDir(dir.path()).filePath("bench.sqlite"), {5.0, false, true});
            _viewer_configure_sqlite_connection(*c); // WAL and the other settings the tools use
        }
        c->run("CREATE TABLE items (item_id INTEGER PRIMARY KEY, book_id INTEGER, name TEXT, sgf TEXT)");
        // Committed at once, so that a later rollback on this connection cannot take the table
        // away.
        c->commit();
    }
    // A null connection means that nothing was created. Otherwise `c` is closed first, since a
    // transaction still open on `items` would hold a lock that makes DROP SCHEMA wait.
    ~Target() {
        if (!c) return;
        c->close();
        if (pg) {
            auto admin = open_postgresql(*pg);
            // Silences the notice the server sends about objects that a CASCADE drop removes along
            // with the schema.
            admin->run("SET client_min_messages = warning");
            admin->run("DROP SCHEMA " + pg->schema + " CASCADE");
            admin->commit();
        }
    }
    // Lets the database generate the rows in a single statement, numbered from 1: row 51 gets
    // book_id 1 and the name 'item 51'. PostgreSQL has generate_series for this; SQLite counts
    // with a recursive query.
    void fill(int rows) {
        c->run("DELETE FROM items");
        c->run(
            "INSERT INTO items (item_id, book_id, name, sgf) SELECT g, g % 50, 'item ' || g, '(;SZ[19]AB[aa])' FROM " +
            QString(pg ? "generate_series(1, %1) AS g"
                       : "(WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 "
                         "FROM s WHERE g < %1) SELECT g FROM s)")
                .arg(rows));
        c->commit();
    }
};

// `kept`: statements are prepared once and reused (the connection's default); without it every
// statement is prepared anew, as before the connection kept them.
void inserts(benchmark::State &state, bool postgresql, bool kept) {
    Target t(postgresql);
    if (!t.c) {
        state.SkipWithError("EKLO_TEST_PG_* not set: no PostgreSQL server to measure");
        return;
    }
    if (!kept) t.c->set_statement_cache_capacity(0);
    const QString sql = "INSERT INTO items (item_id, book_id, name, sgf) VALUES (?, ?, ?, ?)";
    for (auto _ : state) {
        // Emptying the table is not timed, but it is needed: each iteration inserts the ids 0 to
        // 1999 again, which would clash with the primary keys of the one before. The commit gives
        // the timed part a transaction of its own.
        state.PauseTiming();
        t.c->run("DELETE FROM items");
        t.c->commit();
        state.ResumeTiming();
        for (int i = 0; i < INSERTS; ++i)
            t.c->run(sql, {i, i % 50, QStringLiteral("item %1").arg(i), "(;SZ[19]AB[aa])"});
        // The commit is inside the timed part, so the result includes its cost once for every 2000
        // inserts.
        t.c->commit();
    }
    state.SetItemsProcessed(state.iterations() * INSERTS);
}

// `streamed`: rows come from the driver one at a time; else the result is read into memory first.
void read_rows(benchmark::State &state, bool postgresql, bool streamed) {
    Target t(postgresql);
    if (!t.c) {
        state.SkipWithError("EKLO_TEST_PG_* not set: no PostgreSQL server to measure");
        return;
    }
    // Filled once, outside the loop, because the reads change nothing.
    t.fill(READ_ROWS);
    for (auto _ : state) {
        qint64 sum = 0;
        auto cur = t.c->cursor();
        // book_id runs from 0 to 49, so the condition is true for every row; it gives the
        // statement a bound parameter without reducing the result.
        const QString sql = "SELECT item_id, book_id, name, sgf FROM items WHERE book_id >= ?";
        if (streamed) cur.stream(sql, {0});
        else cur.execute(sql, {0});
        while (const auto row = cur.fetchone()) sum += (*row)[0].toLongLong();
        // Keeps the compiler from dropping the sum, which nothing else uses.
        benchmark::DoNotOptimize(sum);
        // Nothing was written, so this only ends what the read may have begun, and the next
        // iteration starts from the same state.
        t.c->rollback();
    }
    state.SetItemsProcessed(state.iterations() * READ_ROWS);
}

// The flags are `postgresql`, then `kept`. Real time is measured because a client waiting for a
// server or a disk uses little processor time of its own.
void BM_SqliteInsert2000InOneTransaction(benchmark::State &state) { inserts(state, false, true); }
BENCHMARK(BM_SqliteInsert2000InOneTransaction)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_SqliteInsert2000PreparedEachTime(benchmark::State &state) { inserts(state, false, false); }
BENCHMARK(BM_SqliteInsert2000PreparedEachTime)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_PostgresInsert2000InOneTransaction(benchmark::State &state) { inserts(state, true, true); }
BENCHMARK(BM_PostgresInsert2000InOneTransaction)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_PostgresInsert2000PreparedEachTime(benchmark::State &state) { inserts(state, true, false); }
BENCHMARK(BM_PostgresInsert2000PreparedEachTime)->Unit(benchmark::kMillisecond)->UseRealTime();
// Here the second flag is `streamed`; the rows and the query are the same in all four read
// benchmarks.
void BM_SqliteRead100000RowsStreamed(benchmark::State &state) { read_rows(state, false, true); }
BENCHMARK(BM_SqliteRead100000RowsStreamed)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_SqliteRead100000RowsIntoMemory(benchmark::State &state) { read_rows(state, false, false); }
BENCHMARK(BM_SqliteRead100000RowsIntoMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_PostgresRead100000RowsStreamed(benchmark::State &state) { read_rows(state, true, true); }
BENCHMARK(BM_PostgresRead100000RowsStreamed)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_PostgresRead100000RowsIntoMemory(benchmark::State &state) { read_rows(state, true, false); }
BENCHMARK(BM_PostgresRead100000RowsIntoMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Written out instead of using the library's macro, so that a Qt application object exists for the
// whole run. Initialize has to come before the run because it reads the command-line options, such
// as the filter.
int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
