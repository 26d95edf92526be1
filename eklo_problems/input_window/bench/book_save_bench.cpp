// The book save and the open dialog's read over 20 books of 500 pages with 3,000 slots each
// (60,000 links and diagrams), on a SQLite file and, when the test server of scripts/test.sh is
// reachable (EKLO_TEST_PG_*), on a PostgreSQL schema through the pool: a quick save of a 200-node
// problem, four savers of one book at once (taking turns under the problem-book lock), and the
// 3,000 rows of one book's open dialog.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/connection_manager.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_core/event_guard.h"
#include "eklo_problems/input_window/book_save.h"
#include "eklo_problems/input_window/book_slot_list.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <atomic>
#include <thread>

using namespace eklo::book;
using namespace eklo::problems::input_window;
namespace fx = eklo::book::testing;

namespace {

constexpr int BOOKS = 20, PAGES = 500, PER_PAGE = 6;
constexpr qint64 BOOK = 10;

// Coordinates count from 1, so (1, 1) gives "aa" and (19, 10) gives "sj".
QString point(int x, int y) { return QString(QChar(u'a' + x - 1)) + QChar(u'a' + y - 1); }

// 10 lines of 20 moves below a corner position: 200 nodes.
QString problem_200() {
    QString s = "(;FF[4]GM[1]SZ[19]AB[pd][qf]AW[qd][pe]";
    for (int line = 0; line < 10; ++line) {
        s += "(";
        // Each line stays on its own row, and the remainder keeps the column within 1 to 19: the
        // twentieth move is back in column 1.
        for (int i = 0; i < 20; ++i) s += QStringLiteral(";%1[%2]").arg(i % 2 ? "W" : "B", point(1 + i % 19, 1 + line));
        s += ")";
    }
    return s + ")";
}

// Every id is computed from a running counter, so a row's place in the shelf follows from its id
// alone. diagram_at relies on this; a change to the numbering here must be made there too.
void fill(const ConnectionPtr &c, const QString &schema) {
    BookshelfSchemaOptions options;
    options.schema = schema;
    create_bookshelf_schema(c, options);
    const auto t = [&](const char *name) { return qualified_table(schema, QString::fromLatin1(name)); };
    // The recursive query yields 1 up to the given limit and is run on both databases.
    const QString numbers = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                                           "%1) ");
    c->execute(numbers.arg(BOOKS) + "INSERT INTO " + t("books") +
               " (book_id, book_name, pdf_path) SELECT i, 'Book ' || i, 'b.pdf' FROM n");
    // Integer division picks the book and the remainder the page: page_id 4750 is page 250 of book
    // 10.
    c->execute(numbers.arg(BOOKS * PAGES) + "INSERT INTO " + t("book_pages") +
               QStringLiteral(" (page_id, book_id, page_number) SELECT i, (i - 1) / %1 + 1, (i - 1) % %1 + 1 FROM n")
                   .arg(PAGES));
    c->execute(numbers.arg(BOOKS * PAGES * PER_PAGE) + "INSERT INTO " + t("book_diagrams") +
               QStringLiteral(" (diagram_id, book_id, dia_name, sgf, diagram_type) SELECT i, (i - 1) / %1 + 1, "
                              "'Diagram ' || i, '(;SZ[19]AB[pd])', 'manual' FROM n")
                   .arg(PAGES * PER_PAGE));
    // Link and diagram share one id, so each diagram stands on exactly one page. Link 28497 falls
    // on page_id 4750 at position 3, the same id that diagram_at(250, 3) returns.
    c->execute(numbers.arg(BOOKS * PAGES * PER_PAGE) + "INSERT INTO " + t("page_diagram_links") +
               QStringLiteral(" (link_id, page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) SELECT i, "
                              "(i - 1) / %1 + 1, i, (i - 1) % %1 + 1, 0, 10, 10, 200, 200 FROM n")
                   .arg(PER_PAGE));
    c->commit();
}

// The diagram at (page, position) of the benchmark's book.
qint64 diagram_at(int page, int position) { return ((BOOK - 1) * PAGES + page - 1) * PER_PAGE + position; }

// Fixed answers let a save run without anyone to ask.
struct NoQuestions : BookSaveQuestions {
    std::optional<bool> shared_sgf(const QString &) override { return false; }
    bool update_diagram(const QString &) override { return true; }
};

void save_once(const ConnectionPtr &connection, const QString &schema, int page, int position, const QString &sgf) {
    BookDiagramSave saver(connection, schema, BOOK);
    BookSaveContext context;
    context.book_id = BOOK;
    context.page_num = page;
    context.dia_position = position;
    context.n_var = 0;
    // Both ids name the diagram that fill put in this slot, so the context agrees with the stored
    // link.
    context.dia_id = context.loaded_dia_id = diagram_at(page, position);
    context.confirm_updates = false;
    BookSaveParameters p;
    p.board_width = p.board_height = 19;
    NoQuestions answers;
    // The SGF callback ignores its arguments and hands back the same text each time. A save that
    // reports failure throws, so it cannot pass for a fast one.
    if (!saver
             .write(
                 context, p, [&](int, bool, int) { return sgf; }, answers)
             .saved)
        throw std::runtime_error("not saved");
    saver.close();
}

// Members are destroyed in reverse order: the manager goes before the PostgreSQL schema, and the
// temporary home goes last. The connect functions may hold plain pointers into this object, so
// they must not be used once the shelf is gone.
struct Shelf {
    fx::TemporaryDataHome home;
    std::optional<fx::PgTestSchema> pg;
    QString schema;
    std::function<ConnectionPtr()> connect;        // unpooled
    std::function<ConnectionPtr()> connect_pooled; // the editor's road
    std::unique_ptr<ConnectionManager> manager;
    bool ok = false;
};

// Filled once, on first use, and then shared by the benchmarks, which therefore see the rows left
// by earlier saves. The owning pointer is returned by reference so that main can release it.
std::unique_ptr<Shelf> &sqlite_shelf() {
    static std::unique_ptr<Shelf> shelf = [] {
        auto s = std::make_unique<Shelf>();
        const QString path = s->home.path("shelf.sqlite");
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        fill(c, QString());
        c->close();
        s->connect = [path] { return Connection::open_sqlite(path); };
        // SQLite has no pool here, so both roads open the file directly.
        s->connect_pooled = s->connect;
        s->ok = true;
        return s;
    }();
    return shelf;
}

std::unique_ptr<Shelf> &pg_shelf() {
    static std::unique_ptr<Shelf> shelf = [] {
        auto s = std::make_unique<Shelf>();
        // Without a usable server the shelf is returned with ok still false. The static keeps that
        // result, so the server is not tried again.
        if (qEnvironmentVariableIsEmpty("EKLO_TEST_PG_HOST")) return s;
        s->pg.emplace();
        if (!s->pg->ok()) return s;
        s->schema = s->pg->schema();
        ConnectionPtr c = s->pg->connect();
        fill(c, s->schema);
        c->close();
        s->connect = [p = &*s->pg] { return p->connect(); };
        s->manager = std::make_unique<ConnectionManager>(s->pg->config());
        s->connect_pooled = [m = s->manager.get()] { return m->connect(); };
        s->ok = true;
        return s;
    }();
    return shelf;
}

// Marks the benchmark as skipped and returns null when the shelf is not usable; the caller must
// then return before its timing loop.
Shelf *shelf_for(benchmark::State &state, bool postgres) {
    Shelf *s = postgres ? pg_shelf().get() : sqlite_shelf().get();
    if (!s->ok) state.SkipWithError("no PostgreSQL test server (EKLO_TEST_PG_*)");
    return s->ok ? s : nullptr;
}

void BM_QuickSave200Nodes(benchmark::State &state) {
    Shelf *s = shelf_for(state, state.range(0) == 1);
    if (!s) return;
    const QString sgf = problem_200();
    // Getting the connection is part of the measured time, and every round saves the same slot
    // again.
    for (auto _ : state) save_once(s->connect_pooled(), s->schema, 250, 3, sgf);
    state.SetLabel(state.range(0) ? "postgresql, pooled" : "sqlite");
}

// Four editors saving four slots of one book at once.
void BM_FourSaversOfOneBook(benchmark::State &state) {
    Shelf *s = shelf_for(state, state.range(0) == 1);
    if (!s) return;
    const QString sgf = problem_200();
    std::atomic<int> failures = 0;
    for (auto _ : state) {
        std::vector<std::thread> savers;
        for (int k = 1; k <= 4; ++k) {
            // k is copied because the loop goes on changing it. The rest is captured by reference,
            // which holds because all four threads are joined before the round ends.
            savers.emplace_back([&, k] {
                try {
                    // Savers 1 to 4 take pages 101 to 104 at positions 1 to 4, so they share the
                    // book but no slot. Each opens its own unpooled connection.
                    save_once(s->connect(), s->schema, 100 + k, k, sgf);
                } catch (...) {
                    // An exception leaving a thread would end the whole program, so it is counted
                    // and reported instead.
                    ++failures;
                }
            });
        }
        for (std::thread &t : savers) t.join();
    }
    state.counters["failures"] = failures.load();
    state.counters["saves/s"] = benchmark::Counter(4.0 * state.iterations(), benchmark::Counter::kIsRate);
    state.SetLabel(state.range(0) ? "postgresql" : "sqlite");
}

void BM_OpenDialogRows3000(benchmark::State &state) {
    Shelf *s = shelf_for(state, state.range(0) == 1);
    if (!s) return;
    // Opened before the loop, so only the reading is timed, not the connecting.
    ConnectionPtr c = s->connect_pooled();
    for (auto _ : state) {
        const QList<BookSlotRow> rows = read_book_slot_rows(c, BOOK, s->schema);
        if (rows.size() != PAGES * PER_PAGE) throw std::runtime_error("rows");
        benchmark::DoNotOptimize(rows);
    }
    c->close();
    state.SetLabel(state.range(0) ? "postgresql, pooled" : "sqlite");
}

} // namespace

BENCHMARK(BM_QuickSave200Nodes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// The work happens in other threads, so wall-clock time is what counts, for the saves per second
// as well.
BENCHMARK(BM_FourSaversOfOneBook)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenDialogRows3000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Releases the shelves while the application object still exists; as statics they would
    // otherwise outlive it and go only after main has returned.
    sqlite_shelf().reset();
    pg_shelf().reset();
    return 0;
}
