// The connection map of a 300-page book read from the bookshelf: 3,000 frames with their
// diagrams, 1,000 stored relation records and the Russian page texts, on SQLite and, when the test
// server is reachable, on a PostgreSQL schema.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/dgr/planning/diagram_connections.h"
#include "eklo_book/shell/book_editor_settings.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace eklo::book;
using namespace eklo::book::editor::diagram_connections;
namespace rs = eklo::book::editor::diagram_relation_store;
namespace fx = eklo::book::testing;

namespace {

constexpr int PAGES = 300, PER_PAGE = 10;

// Makes the schema, the rows and the stored records for book 1. The config is read only on
// PostgreSQL, where it must be set, since its schema qualifies the table names.
void fill(const ConnectionPtr &c, const std::optional<DatabaseConfig> &config) {
    const bool pg = c->is_postgresql();
    BookshelfSchemaOptions options;
    if (pg) options.schema = config->pg_schema;
    create_bookshelf_schema(c, options);
    const auto t = [&](const char *table) {
        return pg ? qualified_table(config->pg_schema, QString::fromLatin1(table)) : QString::fromLatin1(table);
    };
    c->execute(
        QStringLiteral("INSERT INTO %1 (book_id, book_name, pdf_path) VALUES (1, 'b', 'b.pdf')").arg(t("books")));
    for (int p = 1; p <= PAGES; ++p) {
        c->execute(
            QStringLiteral("INSERT INTO %1 (page_id, book_id, page_number) VALUES (?, 1, ?)").arg(t("book_pages")),
            {p, p});
        QString text = QStringLiteral("# Глава %1\n").arg(p);
        for (int k = 1; k <= PER_PAGE; ++k) {
            // One number serves as both diagram id and link id: page 7, frame 3 is 703. The stored
            // records further down rebuild it from p and k, so the formula must stay the same in
            // both places.
            const int id = p * 100 + k;
            c->execute(
                QStringLiteral("INSERT INTO %1 (diagram_id, book_id, sgf) VALUES (?, 1, ?)").arg(t("book_diagrams")),
                {id, QStringLiteral("(;GM[1]FF[4]SZ[19]AB[dd];B[qd])")});
            c->execute(QStringLiteral("INSERT INTO %1 (link_id, page_id, diagram_id, position_on_page, x0, y0, x1, y1) "
                                      "VALUES (?, ?, ?, ?, ?, 0, ?, 90)")
                           .arg(t("page_diagram_links")),
                       {id, p, id, k, k * 10, k * 10 + 90});
            // The first five frames of a page are captioned as tasks and the others as diagrams.
            // Task numbers do not repeat across the book, as k stays below 10 there: page 7, frame
            // 3 is "Задача 73". In the second pattern a single arg() fills both places of %1.
            text += k <= 5 ? QStringLiteral("@DIAGRAM%1:Задача %2@\nХод чёрных.\n").arg(k).arg(p * 10 + k)
                           : QStringLiteral("@DIAGRAM%1:Диаграмма %1@\n").arg(k);
        }
        c->execute(QStringLiteral("INSERT INTO %1 (page_id, language, content) VALUES (?, 'ru', ?)")
                       .arg(t("page_translations")),
                   {p, text});
    }
    // Ends the work on the plain rows before the Transaction below takes over the connection for
    // the records.
    c->commit();
    // Every third frame has a stored record: groups of a base and its variations.
    QList<RelationRecord> records;
    QSet<int> pages;
    for (int p = 1; p <= PAGES; ++p)
        for (int k = 1; k <= PER_PAGE; ++k) {
            const int id = p * 100 + k;
            // The test picks exactly 1,000 of the 3,000 ids, so the limit is met only at the very
            // end and each page has three or four records.
            if (id % 3 != 0 || records.size() >= 1000) continue;
            RelationRecord r;
            r.link_id = id;
            r.page = p;
            r.position = k;
            r.box = {double(k * 10), 0, double(k * 10 + 90), 90};
            // The root is the first frame of the page, whether or not that frame has a record
            // itself: 201 divides by 3 and is stored, 101 does not and is only pointed to.
            r.task = p * 100 + 1;
            r.task_link_id = p * 100 + 1;
            r.n_var = std::optional<int>(k - 1);
            r.role = QStringLiteral("diagram");
            records << r;
            pages.insert(p);
        }
    const QString table = pg ? qualified_table(config->pg_schema, QString::fromLatin1(rs::TABLE))
                             : QString::fromLatin1(rs::TABLE);
    Transaction guard(*c);
    Cursor cursor = c->cursor();
    // The inserts above pass "?" on both databases, but write_records is told which placeholder to
    // use, and that must suit the database behind the cursor.
    rs::write_records(cursor, table, pg ? QStringLiteral("%s") : QStringLiteral("?"), 1, rs::MODES()[0], records,
                      pages);
    guard.commit();
}

// Shared by both databases; the caller's shelf must stay alive throughout, because the viewer's
// callback holds it by reference. The filling has its own connection, closed before the loop, so
// the timed part starts from committed rows.
void load_all(benchmark::State &state, const fx::ShelfAccess &shelf) {
    QTemporaryDir dir;
    BookEditorSettings settings(dir.filePath("book_editor_config.json"));
    {
        ConnectionPtr c = shelf.connect();
        fill(c, shelf.config);
        c->close();
    }
    ConnectionsViewer viewer;
    viewer.book_id = 1;
    viewer.settings = &settings;
    // Each call opens a new connection, so the cost of connecting counts in the measured time
    // whenever load_connections asks for one.
    viewer.open_connection = [&] { return BooksConnection{shelf.connect(), nullptr, shelf.config}; };
    qsizetype groups = 0;
    for (auto _ : state) {
        const Connections map = load_connections(viewer);
        // Kept outside the loop so that the group count of the last map can be reported after the
        // map itself is gone.
        groups = map.groups.size();
        benchmark::DoNotOptimize(map);
    }
    state.counters["groups"] = double(groups);
}

void BM_LoadConnectionsSqlite(benchmark::State &state) {
    fx::SqliteTestShelf shelf;
    load_all(state, shelf.shelf);
}
// With a fixed iteration count the library does not repeat the function to find a suitable one, so
// the slow filling of the database is not repeated for that.
BENCHMARK(BM_LoadConnectionsSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadConnectionsPostgresql(benchmark::State &state) {
    fx::PgTestShelf shelf;
    if (!shelf.ok()) {
        // SkipWithError only marks the run as failed and does not leave the function, so the
        // return is needed to keep load_all away from a shelf that is not there.
        state.SkipWithError("no PostgreSQL test server");
        return;
    }
    load_all(state, shelf.shelf);
}
BENCHMARK(BM_LoadConnectionsPostgresql)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
BENCHMARK_MAIN();
