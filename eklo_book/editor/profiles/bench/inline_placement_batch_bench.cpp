// A page-range placement over 10,000 stored single-diagram placements of two books.
#include "eklo_book/editor/profiles/inline_placement_batch.h"
#include "eklo_book/shell/book_editor_settings.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace ip = eklo::book::editor::inline_placements;

namespace {

void BM_AssignGroupOver10000Placements(benchmark::State &state) {
    QTemporaryDir dir;
    eklo::book::BookEditorSettings settings(dir.filePath("book_editor_config.json"));
    QJsonObject diagrams;
    // Odd k belongs to book 7, even k to book 8, with twenty keys a page over pages 1 to 500; the
    // closing k keeps keys unique. Pages 100 to 300 of book 7 hold 2,010 of them.
    for (int k = 0; k < 10000; ++k)
        diagrams.insert(QStringLiteral("%1:%2:%3:%4:0").arg(k % 2 ? 7 : 8).arg(k / 20 + 1).arg(k % 10).arg(k), "Left");
    for (auto _ : state) {
        // The assignment works on the settings themselves, so the original placements are put
        // back, untimed, before every round.
        state.PauseTiming();
        settings.set(ip::DIAGRAM_PLACEMENTS_KEY, diagrams);
        state.ResumeTiming();
        ip::assign_group(settings, 7, "Right", 100, 300);
    }
}
BENCHMARK(BM_AssignGroupOver10000Placements)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
