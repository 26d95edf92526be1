// The diagram region viewer: cutting and fitting a box from a 12-megapixel page image, and a page
// synchronisation with 20 boxes (the first one cut and shown).
#include "eklo_book/editor/viewer/diagram_viewer.h"
#include "eklo_core/event_guard.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace eklo::book;

namespace {

class ImageHost : public DiagramViewerHost {
public:
    QJsonValue setting(const QString &) const override { return {}; }
    bool set_setting(const QString &, const QJsonValue &) override { return true; }
    QImage page_image() const override { return image; }
    std::optional<int> current_page_index() const override { return 0; }
    QList<QList<double>> detected_diagrams() const override { return {}; }
    void detach_diagram_viewer(QWidget *) override {}
    QImage image;
};

std::shared_ptr<ImageHost> twelve_megapixel_page() {
    auto host = std::make_shared<ImageHost>();
    host->image = QImage(3000, 4000, QImage::Format_RGB32);
    host->image.fill(qRgb(240, 236, 228));
    return host;
}

// One large box (shrunk with Lanczos filtering) per sync.
void BM_CropAndFitLargeBox(benchmark::State &state) {
    auto host = twelve_megapixel_page();
    DiagramViewer viewer(nullptr, host);
    viewer.show();
    QApplication::processEvents();
    const QList<QList<double>> boxes{{100, 200, 2400, 2400}};
    for (auto _ : state) viewer.sync_with_page(std::optional<int>(1), std::optional<QList<QList<double>>>(boxes));
}
BENCHMARK(BM_CropAndFitLargeBox)->Unit(benchmark::kMillisecond);

// A page with 20 board-sized boxes; the first is shown unscaled.
void BM_SyncPageWithTwentyBoxes(benchmark::State &state) {
    auto host = twelve_megapixel_page();
    DiagramViewer viewer(nullptr, host);
    viewer.show();
    QApplication::processEvents();
    QList<QList<double>> boxes;
    for (int i = 0; i < 20; ++i) boxes.append({100.0 + (i % 4) * 700, 100.0 + (i / 4) * 760, 600, 600});
    for (auto _ : state) viewer.sync_with_page(std::optional<int>(1), std::optional<QList<QList<double>>>(boxes));
}
BENCHMARK(BM_SyncPageWithTwentyBoxes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
