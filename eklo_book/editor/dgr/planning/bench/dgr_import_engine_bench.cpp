// The import engine at book size: a plan of 500 records (one DGR file and one frame each) imported
// into a SQLite file and, when the test server is there, a PostgreSQL schema; then the same plan
// imported again over the rows it made.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/editor/dgr/planning/dgr_import_engine.h"
#include "eklo_book/editor/dgr/planning/dgr_mapped_plan.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QDir>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <cstdio>

using namespace eklo::book;
using namespace eklo::book::editor;
namespace fx = eklo::book::testing;

namespace {

constexpr int RECORDS = 500;

// Inserts one row and returns its generated id. PostgreSQL hands the id back through a RETURNING
// clause, so key must name the id column of that table; the other branch reads lastrowid and
// ignores key.
qint64 insert(const ConnectionPtr &c, const QString &sql, const QVariantList &values, const char *key) {
    if (c->is_postgresql()) return c->execute(sql + " RETURNING " + key, values).fetchone().value()[0].toLongLong();
    return c->execute(sql, values).lastrowid().toLongLong();
}

// A book of RECORDS pages with one placeholder frame each.
qint64 fill_book(const ConnectionPtr &c, const std::optional<DatabaseConfig> &config) {
    // With no config pg is false and the schema name stays empty, so the PostgreSQL schema is read
    // only when there is a config to read it from.
    const bool pg = config && config->db_type == DatabaseType::POSTGRESQL;
    create_bookshelf_schema(c, {.schema = pg ? config->pg_schema : QString()});
    const auto T = [&](const char *name) { return _dgr_table_name(config, QString::fromLatin1(name)); };
    const qint64 book = insert(c, "INSERT INTO " + T("books") + " (book_name) VALUES ('Bench')", {}, "book_id");
    for (int page = 1; page <= RECORDS; ++page) {
        const qint64 page_id = insert(c, "INSERT INTO " + T("book_pages") + " (book_id, page_number) VALUES (?, ?)",
                                      {book, page}, "page_id");
        const qint64 diagram = insert(c,
                                      "INSERT INTO " + T("book_diagrams") +
                                          " (book_id, sgf, base_language, dia_name, board_part, w, h, diagram_type)"
                                          " VALUES (?, '(;GM[1]FF[4]SZ[19])', 'en', 'Markup', 'arbitrary', 100, 100,"
                                          " 'markup_placeholder')",
                                      {book}, "diagram_id");
        // Each page gets its single frame at position 1. plan_for maps its files to exactly these
        // places, so a change to the page numbers or the position here has to be repeated there.
        c->execute(
            "INSERT INTO " + T("page_diagram_links") +
                " (page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) VALUES (?, ?, 1, 0, 10, 10, 200, 200)",
            {page_id, diagram});
    }
    // The import opens connections of its own, and they can see these rows only once they are
    // committed.
    c->commit();
    return book;
}

void write_sources(const QString &folder) {
    QDir().mkpath(folder);
    for (int i = 0; i < RECORDS; ++i) {
        eklo::problems::dgr::testing::DgrBuilder board(19, 19);
        // The black stone walks over the board with the file index: i = 25 gives column 6, row 1,
        // which is "gb". After 361 files the walk starts again at "aa", so file 362 holds the same
        // stones as file 1.
        board.corners(19, 19)
            .stone(QStringLiteral("%1%2").arg(QChar('a' + i % 19)).arg(QChar('a' + (i / 19) % 19)), 'B')
            .stone("jj", 'W');
        eklo::problems::dgr::testing::write_bytes(folder, QStringLiteral("d-%1.dgr").arg(i + 1), board.bytes());
    }
}

// Reads the book's frames as they are now and pairs them with the files by name. The names must
// match those of write_sources: index 0 is d-1.dgr and goes to page 1, index 499 is d-500.dgr and
// goes to page 500.
ImportPlan plan_for(const ConnectionPtr &c, const QString &schema, qint64 book, const QString &folder) {
    const LoadedTargets loaded = load_book_targets(c, schema, TargetsSource{book, {}, {}, {}, {}});
    QList<dgr_workflows::WorkflowSource> sources;
    dgr_workflows::SourceMapping mapping;
    for (int i = 0; i < RECORDS; ++i) {
        const QString name = QStringLiteral("d-%1.dgr").arg(i + 1);
        sources << dgr_workflows::WorkflowSource{QDir(folder).filePath(name), 1, i + 1, {}, {}, {}, {}, false};
        mapping.insert(name, QVariantMap{{"page", i + 1}, {"position", 1}});
    }
    return dgr_workflows::build_mapped_plan(folder, QStringLiteral("independent"), sources, loaded.targets, mapping);
}

// ru_maxrss is in kilobytes on Linux, hence the division. It is the peak of the whole process and
// never falls, so the figures printed for PostgreSQL also include whatever the SQLite run reached
// before.
long peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Fills one database and times two imports into it. The connection c serves the filling and the
// planning, while the host gets a new one from connect() whenever it asks. The host's lambda
// captures connect and config by reference, which holds because the host does not outlive this
// call.
void run(const char *label, const std::function<ConnectionPtr()> &connect, const std::optional<DatabaseConfig> &config,
         const QString &schema, const QString &folder, const QString &output) {
    ConnectionPtr c = connect();
    const qint64 book = fill_book(c, config);
    dgr_sequence_import::ImportEngineHost host;
    host.book_id = book;
    // An empty callback, so the run goes on without waiting for anybody to answer.
    host.confirm_board_sizes = [](const QList<QString> &) {};
    host.open_connection = [&] { return BooksConnection{connect(), nullptr, config}; };
    for (const char *pass : {"first import", "again"}) {
        // Planned anew for each pass, because the first import changes the rows that the targets
        // are read from. This happens before the timer starts, so planning is not part of the
        // printed time.
        ImportPlan plan = plan_for(c, schema, book, folder);
        QElapsedTimer timer;
        timer.start();
        const dgr_sequence_import::ImportResult result = dgr_sequence_import::import_plan(host, plan, output);
        std::printf("import_plan %s, %d records, %s: %lld ms, %d links, peak RSS %ld MB\n", label, RECORDS, pass,
                    static_cast<long long>(timer.elapsed()), result.links_updated, peak_rss_mb());
    }
    c->close();
}

} // namespace

int main() {
    fx::TemporaryDataHome home;
    const QString folder = home.path("DGR");
    write_sources(folder);

    const QString path = home.path("bench.sqlite");
    // Creates the database file once and closes it; the connections that run() opens afterwards do
    // not ask for creation.
    Connection::open_sqlite(path, {.create = true})->close();
    run(
        "SQLite", [&] { return Connection::open_sqlite(path); }, DatabaseConfig::create_sqlite(path), QString(), folder,
        home.path("out-sqlite"));

    fx::PgTestSchema pg;
    // A missing server is not a failure: the SQLite figures are already printed and the exit code
    // stays 0.
    if (!pg.ok()) {
        std::printf("import_plan PostgreSQL: no test server\n");
        return 0;
    }
    // Uses the same source files as the SQLite run but an output folder of its own, so neither run
    // meets the other's files.
    run(
        "PostgreSQL", [&] { return pg.connect(); }, pg.config(), pg.schema(), folder, home.path("out-pg"));
    return 0;
}
