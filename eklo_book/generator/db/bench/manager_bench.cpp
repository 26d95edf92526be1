// add_sgfs_to_book of 2,000 files (goal 3 s) and save_zev1_tasks of 500 tasks with two answers each
// (goal 2 s) on a legacy SQLite file whose pages were scanned into slots.
#include "eklo_book/generator/db/manager.h"
#include "eklo_core/event_guard.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/transaction.h"
#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace eklo::book;

// Book 1 with `pages` pages of `per_page` slots from page 1.
QString shelf(const QTemporaryDir &dir, int pages, int per_page) {
    const QString path = dir.filePath("shelf.sqlite");
    const ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
    create_legacy_bookshelf_schema(c, true);
    {
        // One transaction holds the inserts, because SQLite would otherwise commit each of some
        // 2,000 statements on its own, which makes the setup far slower.
        Transaction t(*c);
        c->run("INSERT INTO Books (Book_ID, title) VALUES (1, 'bench')");
        for (int page = 1; page <= pages; ++page) {
            c->run("INSERT INTO Book_Pages (Book_ID, N_Page, Num_Dias) VALUES (1, ?, 0)", {page});
            for (int p = 1; p <= per_page; ++p)
                c->run("INSERT INTO Book_Pages_Dias (Book_ID, N_Page, N_Position, N_Var) VALUES (1, ?, ?, 0)",
                       {page, p});
        }
    }
    // Closed here, after the transaction has ended, so the measured call works through a
    // connection of its own.
    c->close();
    return path;
}

const QString SGF = QStringLiteral("(;FF[4]GM[1]SZ[19]CA[UTF-8]AB[cc][dd]AW[ee](;B[pd];W[qf]C[Ответ])(;B[dp]))\n");

void BM_AddSgfsToBook(benchmark::State &state) {
    eklo::core::configure_logging({.level = eklo::core::LogLevel::Warning, .file_path = {}, .console = true});
    constexpr int FILES = 2000;
    QTemporaryDir dir;
    QStringList files;
    for (int i = 1; i <= FILES; ++i) {
        files << dir.filePath(QString::number(i) + ".sgf");
        eklo::core::write_file_atomic(files.last(), SGF.toUtf8());
    }
    // 2,000 files at 5 a page need exactly 400 pages: the last file, index 1999, goes to page 1 +
    // 1999 / 5 = 400 and slot index 1999 % 5 = 4.
    const QString path = shelf(dir, FILES / 5, 5);
    // The files and the shelf are made before this loop, so only the import is timed.
    for (auto _ : state) {
        if (add_sgfs_to_book(files, 1, 1, 0, path, 5).added != FILES) state.SkipWithError("not every file was added");
    }
}
// With a single iteration the import meets a freshly made shelf; real time also counts waiting for
// the disk, which CPU time leaves out.
BENCHMARK(BM_AddSgfsToBook)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveZev1Tasks(benchmark::State &state) {
    // At Warning level the info lines that the save logs for each task stay out of the
    // measurement.
    eklo::core::configure_logging({.level = eklo::core::LogLevel::Warning, .file_path = {}, .console = true});
    constexpr int TASKS = 500;
    QTemporaryDir dir;
    // Questions on pages 1-100 (5 a page), answers from page 101 (two per task, 10 a page).
    const QString path = shelf(dir, 200, 10);
    // The 1,000 answers use up pages 101 to 200 at 10 a page. One more answer would ask for page
    // 201, which has no slots, and the whole save would fail.
    QList<Zev1Task> tasks;
    for (int n = 1; n <= TASKS; ++n)
        tasks << Zev1Task{n, QString("Задача %1").arg(n), SGF, {}, {"a) Живут.", "b) Ко."}};
    for (auto _ : state) {
        if (!BookDatabaseManager(path).save_zev1_tasks(1, tasks, 1, 101)) state.SkipWithError("the save failed");
    }
}
BENCHMARK(BM_SaveZev1Tasks)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
