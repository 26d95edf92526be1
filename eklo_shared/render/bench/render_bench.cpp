// Drawing a 19x19 position of 200 numbered stones into a 600x600 image: straight through the
// renderer, and as an SGF preview (drawn at three times the size, then scaled down).
#include "eklo_core/event_guard.h"
#include "eklo_shared/preview/render_sgf_preview.h"
#include "eklo_shared/render/board_image.h"
#include "eklo_shared/sgf/sgf_points.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

namespace {

using namespace eklo::shared;

// 200 points of a 19x19 board in a fixed scattered order.
QList<QPoint> points_200() {
    QList<QPoint> points;
    // The column runs through all 19 values before it repeats, and i / 19 then moves the row on by
    // one: i = 0 gives (0, 0), i = 19 gives (0, 1). The first 200 values of i therefore give 200
    // different points.
    for (int i = 0; points.size() < 200; ++i) {
        const QPoint p((i * 7) % 19, (i * 11 + i / 19) % 19);
        if (!points.contains(p)) points.append(p);
    }
    return points;
}

void BM_RenderBoard600(benchmark::State &state) {
    GoBoard board;
    int n = 1;
    for (const QPoint &p : points_200()) {
        // Board points count from 1, the list from 0. Odd numbers are black, so the first marker
        // is "Move:B:1".
        board.board.at(p.x() + 1, p.y() + 1).stone = QStringLiteral("Move:%1:%2").arg(n % 2 ? "B" : "W").arg(n);
        ++n;
    }
    const QVariantMap settings{{"show_coordinates", false}};
    for (auto _ : state) {
        // 19 lines have 18 gaps: 18 × 30 plus two margins of 30 make the 600 pixels checked below.
        const QImage image = render_board_image(board, settings, 1, 30, 30);
        if (image.width() != 600) state.SkipWithError("not 600 pixels wide");
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["images_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderBoard600)->Unit(benchmark::kMillisecond);

void BM_RenderSgfPreview600(benchmark::State &state) {
    QString sgf = QStringLiteral("(;SZ[19]");
    int n = 0;
    // Here n starts at 0, so even values are black and the game opens with B.
    for (const QPoint &p : points_200()) sgf += QStringLiteral(";%1[%2]").arg(n++ % 2 ? "W" : "B", sgf::point_text(p));
    sgf += u')';
    for (auto _ : state) {
        const QImage image = render_sgf_preview(sgf, 600, true, std::nullopt, std::nullopt, true);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["images_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderSgfPreview600)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Has to come before the application object, which picks its platform plugin when constructed;
    // a platform set by the caller stays.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QGuiApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
