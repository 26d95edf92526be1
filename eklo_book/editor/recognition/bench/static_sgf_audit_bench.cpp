// The static diagram audit's own work per frame with the package's recognisers: a 10 x 6 corner
// whose profile size is the first fixed size (one grid and one stone pass), and a frame that
// matches no size so that every fixed size is tried. Goal: 1,000 placements within 5 minutes,
// 0.25 s a frame when the first size fits.
#include "eklo_book/editor/recognition/static_sgf_audit.h"
#include "eklo_core/event_guard.h"
#include "eklo_recognition/stone_recognition.h"
#include "eklo_recognition/testing/page_generator.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

using namespace eklo::book;
namespace tp = eklo::recognition::test_pages;

namespace {

cv::Mat corner_crop() {
    tp::DrawnDiagram d;
    d.start_x = 10, d.start_y = 14, d.columns = 10, d.rows = 6;
    d.stones = {{{12, 16}, eklo::recognition::BLACK_TEXT},
                {{13, 16}, eklo::recognition::BLACK_TEXT},
                {{14, 17}, eklo::recognition::WHITE_TEXT},
                {{17, 17}, eklo::recognition::WHITE_TEXT}};
    return tp::render_diagram(d, 30, 12).image;
}

const QVariantMap SETTINGS = {
    {"board_type", "corner"}, {"corner_position", "bottom right"}, {"region_width", 10}, {"region_height", 6}};

void BM_FrameWhoseFirstSizeFits(benchmark::State &state) {
    const cv::Mat crop = corner_crop();
    StaticAuditSource source;
    source.page = 1, source.position = 1, source.diagram_id = 1;
    source.sgf = QStringLiteral("(;GM[1]FF[4]SZ[19]AB[lp][mp]AW[nq][qq])");
    for (auto _ : state) {
        const AuditEntry e = audit_static_frame(crop, source, SETTINGS);
        if (e.status != QLatin1String("OK")) state.SkipWithError(e.details.toUtf8().constData());
    }
}

void BM_FrameThatMatchesNoSize(benchmark::State &state) {
    const cv::Mat crop = corner_crop();
    StaticAuditSource source;
    source.page = 1, source.position = 1, source.diagram_id = 1;
    source.sgf = QStringLiteral("(;GM[1]FF[4]SZ[19]AB[aa])");
    for (auto _ : state) benchmark::DoNotOptimize(audit_static_frame(crop, source, SETTINGS));
}

} // namespace

BENCHMARK(BM_FrameWhoseFirstSizeFits)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameThatMatchesNoSize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QGuiApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
