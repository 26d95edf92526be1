// 10,000 diagrams placed on the page slots of a legacy SQLite bookshelf in one transaction: new
// rows, then moves of every diagram to another page.
#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/generator/page_link_utils.h"
#include "eklo_core/event_guard.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace eklo::book;

namespace {

void BM_UpsertPageLinks(benchmark::State &state) {
    for (auto _ : state) {
        // Each iteration builds a new database with the clock stopped, so the first round meets
        // pages that hold no links yet.
        state.PauseTiming();
        QTemporaryDir dir;
        auto conn = Connection::open_sqlite(dir.filePath("legacy.db"), {.create = true});
        create_legacy_bookshelf_schema(conn, true);
        for (int page = 1; page <= 1'000; ++page)
            conn->run("INSERT INTO Book_Pages (Book_ID, N_Page, Num_Dias) VALUES (1, ?, 0)", {page});
        conn->commit();
        state.ResumeTiming();
        for (int round = 0; round < 2; ++round)
            for (int dia = 1; dia <= 5'000; ++dia) {
                PageDiaPlacement p;
                p.book_id = 1;
                p.dia_id = dia;
                // With 5,000 dias on 1,000 pages, each page gets five per round. Dia 1 goes to
                // page 2, position 1 in round 0, and to page 9, position 11 in round 1.
                p.target_page = 1 + (dia + round * 7) % 1'000;
                p.target_position = 1 + dia / 1'000 + round * 10;
                p.variant_number = round;
                benchmark::DoNotOptimize(upsert_page_dia_link(*conn, p));
            }
        // The commit is part of the timed work, as the links are written in one transaction.
        conn->commit();
        state.PauseTiming();
        conn->close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UpsertPageLinks)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    // The application object is created before the benchmarks run and lives until main() returns.
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
