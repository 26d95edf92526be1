// The marks of the last display frame of a framed 300-move SGF with a label on every tenth move.
#include "eklo_book/editor/profiles/diagram_marks.h"

#include "eklo_shared/sgf/sgf_points.h"

#include <benchmark/benchmark.h>

using namespace eklo::book::editor::diagram_marks;

namespace {

QString framed_game() {
    QString sgf = QStringLiteral("(;GM[1]FF[4]SZ[19]");
    for (int k = 0; k < 300; ++k) {
        // Points walk the board row by row: no point is played twice.
        const QString at = eklo::shared::sgf::point_text(k % 19, (k / 19) % 19);
        sgf += QStringLiteral(";%1[%2]").arg(k % 2 ? "W" : "B", at);
        if (k % 10 == 9) sgf += QStringLiteral("LB[%1:%2]").arg(at, QChar(u'a' + (k / 10) % 26));
        if (k % 50 == 49) sgf += QStringLiteral("EKFR[%1]").arg(k / 50 + 1);
    }
    return sgf + u')';
}

void BM_FrameMarksOfA300MoveFrame(benchmark::State &state) {
    const QString sgf = framed_game();
    for (auto _ : state) benchmark::DoNotOptimize(frame_marks(sgf, 6));
}
BENCHMARK(BM_FrameMarksOfA300MoveFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
