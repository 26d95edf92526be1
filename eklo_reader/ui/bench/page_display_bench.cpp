// Showing a long page in the reader window: the 20,000-character page with 40 diagram tokens laid
// out, rendered into the text area with its links and symbols, and laid out by Qt.
#include "eklo_reader/core/reader_app.h"
#include "eklo_reader/core/reader_state_dir.h"
#include "eklo_reader/ui/layout/tests/long_page.h"
#include "eklo_reader/ui/main_window.h"
#include "eklo_reader/ui/tests/reader_window_test_peer.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace eklo::reader;

namespace {

void BM_DisplayLongPage(benchmark::State &state) {
    QTemporaryDir dir;
    qputenv(READER_STATE_DIR_ENV, dir.path().toUtf8());
    ReaderAppOptions options;
    options.shipped_config_path = dir.filePath(QStringLiteral("none.json"));
    options.server_url = QStringLiteral("https://127.0.0.1:9");
    ReaderApp app(options);
    MainReaderWindow window(app);
    window.resize(900, 800);
    window.show();
    ReaderWindowTestPeer peer(&window);
    for (int i = 1; i <= LONG_PAGE_DIAGRAMS; ++i)
        peer.diagram_items() << PageDiagram{100 + i, 0, QStringLiteral("Diagram %1").arg(i)};
    const QString text = long_page_text();
    for (auto _ : state) {
        peer.display_text(text);
        QApplication::processEvents();
    }
    state.counters["chars"] = double(text.size());
}
BENCHMARK(BM_DisplayLongPage)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt_app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
