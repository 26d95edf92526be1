// The page-cycle walk over a 300-page book of nine boards a page (goal: at most 20 ms).
#include "eklo_book/editor/dgr/planning/page_cycle_scheme.h"

#include <benchmark/benchmark.h>

namespace pcs = eklo::book::editor::page_cycle_scheme;
using eklo::book::editor::BookTarget;

namespace {

void BM_MapFrames300Pages(benchmark::State &state) {
    QMap<int, QList<BookTarget>> frames;
    for (int page = 1; page <= 300; ++page)
        for (int i = 0; i < 9; ++i) {
            BookTarget f;
            f.page = page;
            f.position = i + 1;
            f.link_id = page * 10 + i;
            const double x = (i % 3) * 150.0, y = (i / 3) * 150.0;
            f.box = {x, y, x + 100, y + 100};
            frames[page] << f;
        }
    const QJsonObject scheme = pcs::preset();
    for (auto _ : state) benchmark::DoNotOptimize(pcs::map_frames(scheme, 1, 300, frames));
}
BENCHMARK(BM_MapFrames300Pages)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
