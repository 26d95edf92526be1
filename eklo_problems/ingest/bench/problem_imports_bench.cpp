// Figures of the book and mirror imports, on the server that EKLO_TEST_PG_* name
// (scripts/pg-cluster.sh start DIR): a bookshelf book of 2,000 problem diagrams on 500 pages
// imported new and again unchanged, and a GoProblems mirror (a database of its own) imported new
// and again unchanged, with the resident memory after each run.
//   problem_imports_bench [mirror_rows=100000]
#include "eklo_book/db/postgres_pool.h"
#include "eklo_core/event_guard.h"
#include "eklo_problems/ingest/unified_problems_repository.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <functional>

using namespace eklo::problems;

namespace {

// Takes the number from the VmRSS line: "VmRSS:   5124 kB" loses its first six characters, is
// trimmed to "5124 kB" and gives 5124. Where /proc or the line is absent the result is -1, which
// is printed as it is.
long resident_kib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The memory printed is what this process holds once the import has returned, not its peak, and
// the memory of the database server is not in it.
void timed(const char *what, const std::function<ImportCounters()> &run) {
    QElapsedTimer t;
    t.start();
    const ImportCounters c = run();
    std::printf("%-40s %8.2f s  processed %d created %d linked %d skipped %d  rss %ld KiB\n", what,
                t.nsecsElapsed() / 1e9, c.value("processed"), c.value("created"), c.value("linked"), c.value("skipped"),
                resident_kib());
}

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    const int mirror_rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const QByteArray host = qgetenv("EKLO_TEST_PG_HOST");
    if (host.isEmpty()) {
        std::printf("(no EKLO_TEST_PG_* server: the figures are left out)\n");
        return 0;
    }
    eklo::book::PostgresParams params{QString::fromLocal8Bit(host),
                                      qEnvironmentVariableIntValue("EKLO_TEST_PG_PORT"),
                                      qEnvironmentVariable("EKLO_TEST_PG_DATABASE"),
                                      qEnvironmentVariable("EKLO_TEST_PG_USER"),
                                      qEnvironmentVariable("EKLO_TEST_PG_PASSWORD"),
                                      {},
                                      5};
    UnifiedProblemsSchemas schemas{QStringLiteral("bench_i_problems"), QStringLiteral("bench_i_staging"),
                                   QStringLiteral("bench_i_books")};
    UnifiedProblemsRepository repo(params, schemas);
    auto &c = repo.conn();
    const auto run = [&](const QString &statement, const QVariantList &p = {}) { c.run(repo.sql(statement), p); };
    // Unlike the problem and staging schemas, the books schema is filled by this bench itself, so
    // it is dropped here too; the CREATE SCHEMA further down would fail on one left by an earlier
    // run.
    const auto drop = [&] {
        run("SET client_min_messages = warning");
        for (const char *schema : {"{problems}", "{staging}", "{books}"})
            run(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(QLatin1String(schema)));
        c.commit();
    };
    drop();
    repo.initialize_schema();
    repo.ensure_support_tables();

    // A position per diagram: two stones of each colour placed by the diagram's number.
    const QString sgf = QStringLiteral(
        "'(;SZ[19]AB[' || chr(97 + g % 19) || chr(97 + g / 19 % 19) || '][' || chr(97 + (g / 361) % 19) || "
        "'s]AW[rr];B[ss])'");
    // A small stand-alone bookshelf, with the tables and columns the book import reads. A column
    // that import_books starts to read must be added here as well.
    run("CREATE SCHEMA {books}");
    run("CREATE TABLE {books}.books (book_id BIGINT PRIMARY KEY, primary_language TEXT)");
    run("CREATE TABLE {books}.book_translations (book_id BIGINT, language TEXT, title TEXT, author TEXT)");
    run("CREATE TABLE {books}.book_diagrams (diagram_id BIGINT PRIMARY KEY, book_id BIGINT, dia_name TEXT, sgf TEXT, "
        "board_part TEXT, base_language TEXT, diagram_type TEXT)");
    run("CREATE TABLE {books}.book_pages (page_id BIGINT PRIMARY KEY, book_id BIGINT, page_number INTEGER)");
    run("CREATE TABLE {books}.page_translations (page_id BIGINT, language TEXT, content TEXT)");
    run("CREATE TABLE {books}.page_diagram_links (link_id BIGSERIAL PRIMARY KEY, page_id BIGINT, diagram_id BIGINT, "
        "position_on_page INTEGER, n_var INTEGER DEFAULT 0)");
    run("CREATE INDEX ON {books}.page_diagram_links (diagram_id)");
    run("INSERT INTO {books}.books VALUES (1, 'en')");
    run("INSERT INTO {books}.book_translations VALUES (1, 'en', 'Two thousand problems', 'Bench')");
    // The sgf text is an SQL expression over g, not a value, so it is joined into the statement
    // and the server works it out for each row. For g = 20 both 20 % 19 and 20 / 19 are 1 and 20 /
    // 361 is 0, which gives AB[bb][as].
    run("INSERT INTO {books}.book_diagrams SELECT g, 1, 'd' || g, " + sgf +
        ", 'corner', NULL, 'problem' FROM generate_series(1, 2000) g");
    run("INSERT INTO {books}.book_pages SELECT p, 1, p FROM generate_series(1, 500) p");
    // Page p carries four markers with the problem numbers 4p - 3 to 4p: page 1 has 1 to 4 and
    // page 500 has 1997 to 2000. The number after @DIAGRAM is the position on the page, which the
    // links below must match.
    run("INSERT INTO {books}.page_translations SELECT p, 'en', '@DIAGRAM1:Problem ' || (4 * p - 3) || '@ Black to "
        "live.\n@DIAGRAM2:Problem ' || (4 * p - 2) || '@ Kill.\n@DIAGRAM3:Problem ' || (4 * p - 1) || "
        "'@ Live.\n@DIAGRAM4:Problem ' || (4 * p) || '@ Ko.' FROM generate_series(1, 500) p");
    // Integer division puts four diagrams on a page: g = 4 gives page 7 / 4 = 1 at position 4, g =
    // 5 gives page 8 / 4 = 2 at position 1, and g = 2000 gives page 500 at position 4.
    run("INSERT INTO {books}.page_diagram_links (page_id, diagram_id, position_on_page) SELECT (g + 3) / 4, g, "
        "(g - 1) % 4 + 1 FROM generate_series(1, 2000) g");
    c.commit();
    timed("import_books, 2,000 diagrams, new", [&] { return repo.import_books({1}, 1550); });
    // Same book and same rating as before, so this times the import when its problems are already
    // stored.
    timed("import_books, 2,000 diagrams, unchanged", [&] { return repo.import_books({1}, 1550); });

    const QString mirror_db = QStringLiteral("eklo_bench_mirror");
    // PostgreSQL refuses CREATE DATABASE and DROP DATABASE inside a transaction block, so the open
    // transaction is ended and autocommit switched on for these two statements.
    c.commit();
    c.set_autocommit(true);
    run("DROP DATABASE IF EXISTS " + mirror_db);
    run("CREATE DATABASE " + mirror_db);
    c.set_autocommit(false);
    {
        // Same server and user, with just the database changed. This second connection is needed
        // because a PostgreSQL session stays in the database it was opened on.
        eklo::book::PostgresParams m = params;
        m.database = mirror_db;
        auto mc = eklo::book::open_postgresql(m);
        mc->run("CREATE TABLE goproblems_problems (source_id INTEGER PRIMARY KEY, sgf TEXT, difficulty TEXT, "
                "title TEXT, firstmove TEXT, status TEXT, is_deleted BOOLEAN)");
        // The extra white stone on qq sets these positions apart from those of the book. The black
        // stones repeat after 19 * 19 * 19 = 6859 rows, so a larger mirror also holds records with
        // equal SGF. The ranks run from 1k to 30k: g = 29 gives 30k and g = 30 gives 1k.
        mc->run(QStringLiteral("INSERT INTO goproblems_problems SELECT g, ") +
                    QString(sgf).replace("[rr]", "[qq][rr]") +
                    ", (g % 30 + 1) || 'k', 'Problem ' || g, 'B[ss]', 'ok', false FROM generate_series(1, ?) g",
                {mirror_rows});
        // The import reads the mirror over another connection, which sees these rows only once
        // they are committed.
        mc->commit();
        mc->close();
    }
    const QVariantMap mirror{{"host", params.host},
                             {"port", params.port},
                             {"database", mirror_db},
                             {"user", params.user},
                             {"password", params.password}};
    std::printf("mirror rows: %d\n", mirror_rows);
    timed("import_external_database, new", [&] { return repo.import_external_database("goproblems", mirror); });
    timed("import_external_database, unchanged", [&] { return repo.import_external_database("goproblems", mirror); });
    c.set_autocommit(true);
    // PostgreSQL does not drop a database that still has sessions, so the filling connection was
    // closed above and the import must have let go of its own by now.
    run("DROP DATABASE IF EXISTS " + mirror_db);
    c.set_autocommit(false);
    drop();
    return 0;
}
