// A four-chapter series of 2,000 DGR files (500 tasks of four variants each on 100 pages of
// twenty marked slots) planned against a shelf, and its 500 task families imported: on SQLite,
// and on PostgreSQL when the test server of scripts/pg-cluster.sh is reachable (EKLO_TEST_PG_*).
// Goals: the plan 2 s, the import 5 s.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/dgr/planning/structured_series_plan.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

using namespace eklo::book;
using namespace eklo::book::editor::structured_series;
namespace fx = eklo::book::testing;
using eklo::problems::dgr::testing::DgrBuilder;
using eklo::problems::dgr::testing::write_bytes;

namespace {

constexpr int TASKS = 500; // numbered from 300: the series' own rules give 178, 183, 184 and 233 other meanings
constexpr int VARIANTS = 4;
// Must divide TASKS evenly, because shelf() gets its page count by integer division: 500 / 5 gives
// 100 task pages, and a remainder would leave the last tasks without slots.
constexpr int TASKS_A_PAGE = 5;

// Both statics are initialised on the first call, so the benchmarks share one folder that is
// written once and lasts until the process ends. The loop adds 500 * 4 files to the three written
// before it.
QString series_folder() {
    static QTemporaryDir dir;
    static const bool written = [] {
        write_bytes(dir.path(), "S-1-1.dgr", DgrBuilder(19, 19).stone("aa", 'B').bytes());
        write_bytes(dir.path(), "S-2-1.dgr", DgrBuilder(19, 19).stone("bb", 'B').bytes());
        write_bytes(dir.path(), "S-4-1-1.dgr", DgrBuilder(19, 19).stone("cc", 'B').bytes());
        // Variant 0 has no suffix, so task 300 becomes S-p300.dgr followed by S-p300-1.dgr to
        // S-p300-3.dgr. The four share the black stone at dd and differ in the white one, which
        // runs from ea to ed.
        for (int t = 0; t < TASKS; ++t)
            for (int v = 0; v < VARIANTS; ++v)
                write_bytes(dir.path(),
                            v ? QStringLiteral("S-p%1-%2.dgr").arg(300 + t).arg(v)
                              : QStringLiteral("S-p%1.dgr").arg(300 + t),
                            DgrBuilder(19, 19)
                                .stone("dd", 'B')
                                .stone(QStringLiteral("e%1").arg(QChar('a' + v)), 'W', v + 1)
                                .bytes());
        return true;
    }();
    (void)written;
    return dir.path();
}

using Shelf = fx::TestShelf;

// Chapters on pages 1, 2, 3 and 3 + the task pages.
std::unique_ptr<Shelf> shelf(bool postgres) {
    // The result is null when the fixture is not ready, and both benchmarks turn that into a skip.
    auto file = std::make_unique<Shelf>(postgres);
    if (!file->ready()) return nullptr;
    ConnectionPtr c = file->shelf.connect();
    create_bookshelf_schema(c, {.schema = postgres ? file->shelf.config->pg_schema : QString()});
    c->execute("INSERT INTO books (book_id, book_name, primary_language) VALUES (1, 'Bench', 'ru')");
    const int task_pages = TASKS / TASKS_A_PAGE;
    // With 100 task pages the chapters start on pages 1, 2, 3 and 103, so the third chapter spans
    // all the task pages.
    for (int start : {1, 2, 3, 3 + task_pages})
        c->execute("INSERT INTO book_contents (book_id, num_page, level) VALUES (1, ?, 1)", {start});
    qint64 id = 0;
    // One counter supplies both diagram_id and link_id, so a slot's two rows share a number. The
    // SGF holds nothing but a board size, which book_target_linked does not count as a linked
    // diagram.
    const auto slot = [&](int page, int position) {
        ++id;
        c->execute("INSERT INTO book_diagrams (diagram_id, book_id, sgf, dia_name, diagram_type) VALUES "
                   "(?, 1, '(;SZ[19])', 'placeholder', 'markup_placeholder')",
                   {id});
        c->execute("INSERT INTO page_diagram_links (link_id, page_id, diagram_id, position_on_page, n_var) "
                   "VALUES (?, ?, ?, ?, 0)",
                   {id, page, id, position});
    };
    // page_id is made equal to page_number, which lets slot() take the page number as the key of
    // its link row.
    for (int page = 1; page <= 3 + task_pages; ++page) {
        c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (?, 1, ?)", {page, page});
        QString text;
        if (page < 3 || page == 3 + task_pages) {
            text = "@DIAGRAM1:Диаграмма 1@";
            slot(page, 1);
        } else {
            int position = 0;
            for (int k = 0; k < TASKS_A_PAGE; ++k) {
                // Page 3 holds tasks 300 to 304 and page 102 ends with 300 + 99 * 5 + 4 = 799, the
                // same range that series_folder() writes.
                const int task = 300 + (page - 3) * TASKS_A_PAGE + k;
                text += QStringLiteral("## Задача %1\n").arg(task);
                for (int v = 0; v < VARIANTS; ++v) {
                    // The position runs on through the whole page, from 1 to 20, instead of
                    // restarting with each task, so the token number equals the position_on_page
                    // of the slot inserted just after it.
                    text += QStringLiteral("@DIAGRAM%1:%2@\n")
                                .arg(++position)
                                .arg(v ? QStringLiteral("Ответ") : QStringLiteral("Задача %1").arg(task));
                    slot(page, position);
                }
            }
        }
        c->execute("INSERT INTO page_translations (page_id, language, content) VALUES (?, 'ru', ?)", {page, text});
    }
    // The rows must be committed before closing, since the planner and the importer read them
    // through connections of their own.
    c->commit();
    c->close();
    return file;
}

// The returned function holds a reference to the shelf, so the shelf must outlive every plan or
// request that uses it.
std::function<BooksConnection()> opener(const Shelf &file) {
    return [&file] {
        BooksConnection b;
        b.connection = file.shelf.connect();
        b.config = file.shelf.config;
        return b;
    };
}

void BM_PlanOf2000Files(benchmark::State &state, bool postgres) {
    const QString folder = series_folder();
    const auto file = shelf(postgres);
    if (!file) return state.SkipWithError("no PostgreSQL test server (EKLO_TEST_PG_*)");
    for (auto _ : state) {
        // 503 records are expected: one for each task family and one for each of the three single
        // files.
        const SeriesPlan plan = _build_structured_series_dgr_plan(opener(*file), 1, folder, "all");
        if (!plan.errors.isEmpty() || plan.records.size() != TASKS + 3) state.SkipWithError("the plan is not whole");
    }
}

void BM_ImportOf500TaskFamilies(benchmark::State &state, bool postgres) {
    const QString folder = series_folder();
    QTemporaryDir out;
    for (auto _ : state) {
        // Building the shelf and the plan is kept out of the measured time. Each iteration gets a
        // fresh shelf, so no import meets the results of the one before.
        state.PauseTiming();
        const auto file = shelf(postgres);
        if (!file) return state.SkipWithError("no PostgreSQL test server (EKLO_TEST_PG_*)");
        const SeriesPlan plan = _build_structured_series_dgr_plan(opener(*file), 1, folder, "tasks");
        SeriesImportRequest request;
        request.book_id = 1;
        request.output_dir = out.path();
        request.open_connection = opener(*file);
        state.ResumeTiming();
        const SeriesImportResult result = _import_structured_series_dgr_plan(plan, request);
        if (result.converted != TASKS) state.SkipWithError("not every family was imported");
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_PlanOf2000Files, sqlite, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlanOf2000Files, postgres, true)->Unit(benchmark::kMillisecond);
// A fixed count stops the library from choosing its own, which matters because each iteration
// repeats the costly untimed setup.
BENCHMARK_CAPTURE(BM_ImportOf500TaskFamilies, sqlite, false)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_ImportOf500TaskFamilies, postgres, true)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
