// Opening a diagram of a 300-move game record: parse, replay the display frame (301 states) and
// draw the first picture, on a recording canvas (the work of the viewer itself) and painted into a
// 600x600 image (what a window shows).
#include "eklo_core/event_guard.h"
#include "eklo_reader/diagrams/diagram_viewer_behavior.h"
#include "eklo_shared/render/painter_canvas.h"
#include "eklo_shared/render/recording_canvas.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <QSet>

namespace {

using namespace eklo::reader;

// A legal-looking 300-move record on 19x19 (points in a fixed scattered order), framed at its end.
QString game_300() {
    QString sgf = QStringLiteral("(;GM[1]SZ[19]C[A long game.]");
    QSet<QPoint> used;
    int moves = 0;
    // `i` counts attempts and `moves` the accepted points. The first two give (0,0) and (7,11),
    // written as ";B[aa]" and ";W[hl]". The `i / 19` term shifts the row after every 19 steps;
    // without it the same 19 points would come round again.
    for (int i = 0; moves < 300; ++i) {
        const QPoint p((i * 7) % 19, (i * 11 + i / 19) % 19);
        if (used.contains(p)) continue;
        used.insert(p);
        sgf += QStringLiteral(";%1[%2%3]").arg(moves % 2 ? "W" : "B").arg(QChar(u'a' + p.x())).arg(QChar(u'a' + p.y()));
        // Moves 1, 51, 101 and so on up to 251 get a comment in their own node.
        if (moves % 50 == 0) sgf += QStringLiteral("C[Move %1.]").arg(moves + 1);
        ++moves;
        // Lets the count go past 361: on a full board every further point would be skipped and the
        // loop would never end.
        if (used.size() == 361) used.clear();
    }
    // No semicolon precedes this property, so it belongs to the node of the last move.
    return sgf + QStringLiteral("EKFR[1])");
}

class Source : public DiagramViewerSource {
public:
    // Built once with the source, outside the timed loops, so generating the game is not measured.
    eklo::book::Diagram record = eklo::book::Diagram::from_json(QVariantMap{{"SGF", game_300()}});
    bool has_diagram_for_viewer() const override { return true; }
    std::optional<eklo::book::Diagram> get_diagram_for_viewer(int) override { return record; }
};

template <class Canvas>
class BenchViewer : public DiagramViewerBehavior {
public:
    BenchViewer(DiagramViewerSource *source, Canvas *canvas) : DiagramViewerBehavior(source, 1, 1), canvas_(canvas) {}
    // Runs the opening steps in one call, loading first and drawing last.
    void open() {
        _load_diagram_from_db();
        _configure_viewport();
        _select_sequence();
        _draw();
    }

protected:
    eklo::shared::BoardCanvas *board_canvas() override { return canvas_; }
    QSize canvas_size() const override { return QSize(600, 600); }

private:
    // Not owned. The benchmarks declare the canvas before the viewer, so it outlives it.
    Canvas *canvas_;
};

void BM_OpenDiagram300Recorded(benchmark::State &state) {
    Source source;
    for (auto _ : state) {
        eklo::shared::RecordingCanvas canvas;
        BenchViewer<eklo::shared::RecordingCanvas> viewer(&source, &canvas);
        viewer.open();
        // Guards the figure: a record that was only partly read would look fast.
        if (viewer.moves.size() != 300) state.SkipWithError("not 300 moves");
        benchmark::DoNotOptimize(canvas.items().size());
    }
}
BENCHMARK(BM_OpenDiagram300Recorded)->Unit(benchmark::kMillisecond);

void BM_OpenDiagram300Painted(benchmark::State &state) {
    Source source;
    for (auto _ : state) {
        QImage image = eklo::shared::make_canvas_image(QSize(600, 600), 1, QColor(DiagramViewerBehavior::BOARD_COLOR));
        QPainter painter(&image);
        eklo::shared::PainterCanvas canvas(painter, QColor(DiagramViewerBehavior::BOARD_COLOR));
        BenchViewer<eklo::shared::PainterCanvas> viewer(&source, &canvas);
        viewer.open();
        // Painting must be finished before the image's pixels are read.
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_OpenDiagram300Painted)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // Must be set before the application object is made, which is when Qt picks its platform
    // plugin. A value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QGuiApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
