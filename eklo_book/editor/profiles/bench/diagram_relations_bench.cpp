// A 300-page book with 3,000 frames: relation groups read out of its Russian page texts, and a
// validated write of 3,000 relation records on a SQLite file and, when the test server is
// reachable, on a PostgreSQL schema.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/profiles/diagram_connection_inference.h"

#include <benchmark/benchmark.h>

using namespace eklo::book;
using namespace eklo::book::editor::diagram_relation_store;
using namespace eklo::book::editor::diagram_connection_inference;
namespace fx = eklo::book::testing;

namespace {

constexpr int PAGES = 300, PER_PAGE = 10;

// Builds the frames in memory; fill stores links with the same ids, positions and boxes, so the
// records made from this list refer to rows that exist.
QList<FrameRow> frames() {
    QList<FrameRow> rows;
    for (int p = 1; p <= PAGES; ++p)
        for (int k = 1; k <= PER_PAGE; ++k) {
            FrameRow f;
            // page * 100 + position is unique for up to 99 frames a page: page 300, position 10
            // gives 30010.
            f.link_id = p * 100 + k;
            f.page = p;
            f.position = k;
            // Boxes are 90 wide but start only 10 apart, so neighbours overlap: the first spans 10
            // to 100, the second 20 to 110.
            f.box = {double(k * 10), 0, double(k * 10 + 90), 90};
            rows << f;
        }
    return rows;
}

// Even pages print five tasks, odd pages the answers to them, two per task.
QMap<int, QString> texts() {
    QMap<int, QString> out;
    for (int p = 1; p <= PAGES; ++p) {
        QString text = QStringLiteral("# Глава %1\nТекст страницы с пояснениями.\n").arg(p);
        for (int k = 1; k <= PER_PAGE; ++k) {
            // On odd pages the first five frames are tasks numbered page * 10 + position, so page
            // 1 prints tasks 11 to 15; its other five frames get plain captions.
            if (p % 2 == 1 && k <= 5)
                text += QStringLiteral("@DIAGRAM%1:Задача %2@\nХод чёрных.\n").arg(k).arg(p * 10 + k);
            else if (p % 2 == 1) text += QStringLiteral("@DIAGRAM%1:Диаграмма %1@\n").arg(k);
            else {
                // An even page refers to the tasks of the page before it, with a new heading at
                // every odd position. On page 2, positions 1 and 2 fall under task 11, positions 3
                // and 4 under 12, and 9 and 10 under 15.
                if (k % 2 == 1) text += QStringLiteral("## Ответ на задачу %1\n").arg((p - 1) * 10 + (k + 1) / 2);
                text += QStringLiteral("**@DIAGRAM%1:Диа %1@** Правильно.\n").arg(k);
            }
        }
        out.insert(p, text);
    }
    return out;
}

void BM_InferRecords(benchmark::State &state) {
    const QList<FrameRow> rows = frames();
    const QMap<int, QString> book = texts();
    // Keeps the size of the last result for the counter; the rounds work on the same input.
    qsizetype records = 0;
    for (auto _ : state) {
        const QList<RelationRecord> out = infer_records(rows, book);
        records = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["records"] = double(records);
}
BENCHMARK(BM_InferRecords)->Unit(benchmark::kMillisecond);

// The statements use "?" for both databases and leave the choice of schema to qualified_table.
// Everything is committed once at the end.
void fill(const ConnectionPtr &c, const QString &schema) {
    BookshelfSchemaOptions options;
    options.schema = schema;
    create_bookshelf_schema(c, options);
    const auto t = [&](const char *table) { return qualified_table(schema, QString::fromLatin1(table)); };
    c->execute(
        QStringLiteral("INSERT INTO %1 (book_id, book_name, pdf_path) VALUES (1, 'b', 'b.pdf')").arg(t("books")));
    for (int p = 1; p <= PAGES; ++p) {
        c->execute(
            QStringLiteral("INSERT INTO %1 (page_id, book_id, page_number) VALUES (?, 1, ?)").arg(t("book_pages")),
            {p, p});
        for (int k = 1; k <= PER_PAGE; ++k)
            c->execute(QStringLiteral("INSERT INTO %1 (link_id, page_id, position_on_page, x0, y0, x1, y1) "
                                      "VALUES (?, ?, ?, ?, 0, ?, 90)")
                           .arg(t("page_diagram_links")),
                       {p * 100 + k, p, k, k * 10, k * 10 + 90});
    }
    c->commit();
}

// Filling the tables and building the records happen before the loop. Each round then writes the
// same 3,000 records in a transaction of its own.
void write_all(benchmark::State &state, const ConnectionPtr &c, const QString &schema) {
    fill(c, schema);
    QList<RelationRecord> records;
    QSet<int> pages;
    for (const FrameRow &f : frames()) {
        RelationRecord r;
        r.link_id = f.link_id;
        r.page = f.page;
        r.position = f.position;
        r.box = f.box;
        r.task = f.page;
        // The variation number counts from zero while positions count from one, so positions 1 to
        // 10 become 0 to 9. The task is the page number, which keeps the pair of task and
        // variation distinct for every record.
        r.n_var = std::optional<int>(f.position - 1);
        r.role = QStringLiteral("diagram");
        records << r;
        pages.insert(f.page);
    }
    const QString table = qualified_table(schema, QString::fromLatin1(TABLE));
    // write_records takes the placeholder as an argument, so it has to be chosen here to suit the
    // database.
    const QString ph = c->is_postgresql() ? QStringLiteral("%s") : QStringLiteral("?");
    for (auto _ : state) {
        // An immediate transaction takes SQLite's write lock at its start rather than at the first
        // write, so a competing writer shows up before any work is done. PostgreSQL has no such
        // lock to take.
        Transaction guard(*c, c->is_postgresql() ? TransactionLock::Deferred : TransactionLock::Immediate);
        Cursor cursor = c->cursor();
        write_records(cursor, table, ph, 1, MODES()[0], records, pages, std::nullopt, true);
        // Committing inside the loop makes the cost of the commit part of the measured time.
        guard.commit();
    }
    state.counters["records"] = double(records.size());
}

void BM_WriteRecords3000Sqlite(benchmark::State &state) {
    fx::SqliteTestShelf shelf;
    ConnectionPtr c = shelf.shelf.connect();
    write_all(state, c, QString());
    c->close();
}
BENCHMARK(BM_WriteRecords3000Sqlite)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WriteRecords3000Postgresql(benchmark::State &state) {
    fx::PgTestShelf shelf;
    if (!shelf.ok()) {
        state.SkipWithError("no PostgreSQL test server");
        // The return is needed because SkipWithError does not stop the function by itself.
        return;
    }
    ConnectionPtr c = shelf.shelf.connect();
    write_all(state, c, shelf.schema.schema());
    c->close();
}
BENCHMARK(BM_WriteRecords3000Postgresql)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
BENCHMARK_MAIN();
