// Named DGR files of one lesson into a book: the merged-mode preparation of 500 files (250 tasks
// with one answer each) and the direct import of 300 trees (150 tasks with one answer each) on a
// shelf whose page texts name every slot: SQLite, and PostgreSQL when the test server of
// scripts/pg-cluster.sh is reachable through EKLO_TEST_PG_*. Goals: 5 s each.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/slots/dgr_book_import.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <optional>

using namespace eklo::book;
namespace fx = eklo::book::testing;
using eklo::problems::dgr::testing::DgrBuilder;
using eklo::problems::dgr::testing::write_bytes;

namespace {

// Lesson 1 of `tasks` tasks, ten a page: task n and its answer on the same page, each slot marked.
struct LessonShelf : fx::TestShelf {
    // Declared before folder because folder's initializer calls dir.filePath, and members are
    // built in declaration order. The directory and its files go when the shelf is destroyed.
    QTemporaryDir dir;
    QString folder = dir.filePath("Glava1");
    LessonShelf(int tasks, bool postgres) : fx::TestShelf(postgres) {
        // Without a reachable server the shelf stays unfilled and no files are written, so each
        // benchmark asks ready() again before it builds a request.
        if (!ready()) return;
        eklo::book::ConnectionPtr c = shelf.connect();
        create_bookshelf_schema(c, {.schema = postgres ? shelf.config->pg_schema : QString()});
        c->execute("INSERT INTO books (book_id, book_name, primary_language) VALUES (1, 'Bench', 'ru')");
        qint64 link = 0;
        // The page count rounds up: 250 tasks give 25 pages and 150 give 15.
        for (int page = 1; page <= (tasks + 9) / 10; ++page) {
            QString text = page == 1 ? QStringLiteral("# Урок 1\n") : QString();
            c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (?, 1, ?)", {page, page});
            int position = 0;
            // Page 2 takes tasks 11 to 20; the min stops a last page that is not full.
            for (int n = (page - 1) * 10 + 1; n <= std::min(tasks, page * 10); ++n) {
                for (const QString &caption : {QStringLiteral("Задача %1").arg(n), QStringLiteral("Ответ %1").arg(n)}) {
                    ++position;
                    ++link;
                    // The marker number must equal position_on_page of the link row below, as both
                    // name the same slot. position restarts on every page while link runs through
                    // the book: task 12 on page 2 gets positions 3 and 4 and links 23 and 24.
                    text += QStringLiteral("@DIAGRAM%1:%2@\n").arg(position).arg(caption);
                    c->execute("INSERT INTO book_diagrams (diagram_id, book_id, sgf, dia_name, diagram_type) VALUES "
                               "(?, 1, '(;GM[1]FF[4]SZ[19])', 'placeholder', 'markup_placeholder')",
                               {link});
                    c->execute("INSERT INTO page_diagram_links (link_id, page_id, diagram_id, position_on_page, n_var, "
                               "x0, y0, x1, y1) VALUES (?, ?, ?, ?, 0, 10, 10, 90, 90)",
                               {link, page, link, position});
                }
            }
            // Written after the inner loop, when the text holds the markers of all slots on the
            // page.
            c->execute("INSERT INTO page_translations (page_id, language, content) VALUES (?, 'ru', ?)", {page, text});
        }
        // The import reads through connections of its own, so the rows have to be committed before
        // this one closes.
        c->commit();
        c->close();
        QDir().mkpath(folder);
        for (int n = 1; n <= tasks; ++n) {
            // Task 12 becomes drl2-gl1-p12.dgr and its answer drl2-gl1-p12-1.dgr, so the folder
            // holds two files per task.
            write_bytes(folder, QStringLiteral("drl2-gl1-p%1.dgr").arg(n), DgrBuilder(19, 19).stone("cc", 'B').bytes());
            write_bytes(folder, QStringLiteral("drl2-gl1-p%1-1.dgr").arg(n),
                        DgrBuilder(19, 19).stone("dd", 'W', 1).bytes());
        }
    }
    // Every call opens a new connection and passes the shelf's config along with it.
    BooksConnection open() const {
        BooksConnection b;
        b.connection = shelf.connect();
        b.config = shelf.config;
        return b;
    }
};

void BM_PrepareMergedLessonOf500Files(benchmark::State &state, bool postgres) {
    LessonShelf shelf(250, postgres);
    if (!shelf.ready()) return state.SkipWithError("no PostgreSQL test server (EKLO_TEST_PG_*)");
    DgrPrepareRequest request;
    request.book_id = 1;
    request.dgr_folder = shelf.folder;
    request.chapter_number = 1;
    // The lambda holds the shelf by reference, so the shelf must outlive the request.
    request.open_connection = [&] { return shelf.open(); };
    for (auto _ : state) {
        const DgrPrepareResult r = _prepare_dgr_sgf_files(request);
        // Counted per task and not per file: 500 files make 250 merged results.
        if (r.merged_count != 250) state.SkipWithError("not every task was prepared");
    }
}

void BM_DirectImportOf300Trees(benchmark::State &state, bool postgres) {
    LessonShelf shelf(150, postgres);
    if (!shelf.ready()) return state.SkipWithError("no PostgreSQL test server (EKLO_TEST_PG_*)");
    DgrImportRequest request;
    request.book_id = 1;
    request.dgr_folder = shelf.folder;
    request.chapter_number = 1;
    request.open_connection = [&] { return shelf.open(); };
    for (auto _ : state) {
        // The shelf is not reset between iterations. Later passes write to slots that the first
        // has already filled, and each must still report 300 updated links, one for a task and one
        // for its answer.
        const DgrImportResult r = _import_dgr_diagrams_into_book(request);
        if (r.links_updated != 300) state.SkipWithError("not every slot was written");
    }
}

} // namespace

// Real time is measured so that the SQLite and PostgreSQL figures compare: the server works in
// another process, whose CPU time is not counted here.
BENCHMARK_CAPTURE(BM_PrepareMergedLessonOf500Files, sqlite, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_PrepareMergedLessonOf500Files, postgres, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_DirectImportOf300Trees, sqlite, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_DirectImportOf300Trees, postgres, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_MAIN();
