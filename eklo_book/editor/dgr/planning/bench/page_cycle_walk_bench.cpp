// The page-cycle walk over a 300-page book of nine boards a page (goal: at most 20 ms), and the
// frames' profiles from the headings of 300 page texts (goal: at most 100 ms).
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

void BM_AnalyzeFrameProfiles300Pages(benchmark::State &state) {
    QList<BookTarget> records;
    QMap<int, QString> texts;
    for (int page = 1; page <= 300; ++page) {
        QString text = QStringLiteral("[H2] Глава %1\n").arg(page);
        for (int i = 0; i < 9; ++i) {
            BookTarget f;
            f.page = page;
            f.position = i + 1;
            f.link_id = page * 10 + i;
            const double x = (i % 3) * 150.0, y = (i / 3) * 150.0;
            f.box = {x, y, x + 100, y + 100};
            records << f;
            text += QStringLiteral("Задача %1\nЧёрные начинают и живут. Белые отвечают на 1-2.\n").arg(page * 9 + i);
        }
        texts.insert(page, text);
    }
    for (auto _ : state) {
        QList<BookTarget> copy = records;
        benchmark::DoNotOptimize(pcs::analyze_frame_profiles(copy, texts));
    }
}
BENCHMARK(BM_AnalyzeFrameProfiles300Pages)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
