// An illustrated contents page of 200 entries and 400 frames, two frames and two captions an entry.
#include "eklo_book/editor/profiles/illustrated_toc_text.h"

#include <QJsonArray>

#include <benchmark/benchmark.h>

namespace it = eklo::book::editor::illustrated_toc;

namespace {

void BM_IllustratedTocOf200EntriesAnd400Frames(benchmark::State &state) {
    QList<QJsonObject> entries;
    QList<it::TocFrame> frames;
    for (int i = 0; i < 200; ++i) {
        // Each entry owns a band 100 high: heading at 0 to 10, frames at 20 to 85, captions at 90
        // to 95. For i = 2 the frames lie between 220 and 285, clear of the neighbouring entries.
        const double top = 100.0 * i;
        const QJsonArray left_caption{0, top + 90, 200, top + 95}, right_caption{300, top + 90, 500, top + 95};
        entries.append({{"name", QStringLiteral("Глава %1 .... %2").arg(i + 1).arg(5 + 2 * i)},
                        {"toc_heading_box", QJsonArray{0, top, 500, top + 10}},
                        {"toc_caption_lines", QJsonArray{QJsonObject{{"bbox", left_caption}, {"text", "Диа. 1"}},
                                                         QJsonObject{{"bbox", right_caption}, {"text", "Диа. 2"}}}}});
        // Left and right frames take the numbers 2i + 1 and 2i + 2, which gives 1 to 400 without
        // repeats.
        frames.append(it::TocFrame{2 * i + 1, {0.0, top + 20, 200.0, top + 85}});
        frames.append(it::TocFrame{2 * i + 2, {300.0, top + 20, 500.0, top + 85}});
    }
    // A minimal formatter that returns the first entry's name, or an empty string for an empty
    // list, so that the time goes to arranging entries and frames.
    const it::TocEntryFormatter format = [](const QList<QJsonObject> &e, bool) {
        return e.value(0).value("name").toString();
    };
    for (auto _ : state) benchmark::DoNotOptimize(it::format_illustrated_toc(entries, frames, format));
}
BENCHMARK(BM_IllustratedTocOf200EntriesAnd400Frames)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
