// The quick viewer's speed: a folder of 5,000 DGR files listed in natural order, alone and into
// the viewer's rows (goal: 100 ms), and one 19 x 19 diagram converted and drawn at 900 pixels
// (goal: 50 ms), alone and as the viewer shows a selected row (conversion, drawing, shrinking).
#include "eklo_core/event_guard.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_problems/dgr_viewer/dgr_file_list.h"
#include "eklo_problems/dgr_viewer/dgr_picture.h"
#include "eklo_problems/dgr_viewer/dgr_viewer.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

namespace {

using eklo::problems::dgr::testing::DgrBuilder;

constexpr int FILES = 5000;

QByteArray board(std::mt19937 &rng) {
    DgrBuilder grid(21, 21);
    grid.corners(19, 19);
    for (int s = 0; s < 40; ++s) {
        const QString point = QString(QChar(u'a' + int(rng() % 19))) + QChar(u'a' + int(rng() % 19));
        grid.stone(point, s % 2 ? 'W' : 'B', s % 3 == 0 ? s + 1 : 0);
    }
    return grid.bytes();
}

// 5,000 diagrams named as books number them ("12-3.dgr") with some other files among them.
const QTemporaryDir &folder() {
    static const QTemporaryDir dir;
    static const bool filled = [] {
        std::mt19937 rng(11);
        const QByteArray bytes = board(rng);
        for (int i = 0; i < FILES; ++i)
            eklo::problems::dgr::testing::write_bytes(dir.path(), QStringLiteral("%1-%2.dgr").arg(i / 40).arg(i % 40),
                                                      bytes);
        for (int i = 0; i < 200; ++i)
            eklo::problems::dgr::testing::write_bytes(dir.path(), QStringLiteral("page%1.sgf").arg(i), "(;)");
        return true;
    }();
    (void)filled;
    return dir;
}

void BM_ListFiveThousandFiles(benchmark::State &state) {
    const QString path = folder().path();
    for (auto _ : state) benchmark::DoNotOptimize(eklo::problems::dgr_viewer::list_dgr_files(path));
    state.counters["files"] = FILES;
}
BENCHMARK(BM_ListFiveThousandFiles)->Unit(benchmark::kMillisecond);

// The same folder as Refresh lists it into the viewer's rows.
void BM_ViewerListsFiveThousandFiles(benchmark::State &state) {
    QWidget owner;
    auto *viewer = new eklo::problems::dgr_viewer::DgrViewer(&owner, {}, QString(), folder().path());
    viewer->show();
    QApplication::processEvents();
    for (auto _ : state) {
        viewer->load_list();
        benchmark::DoNotOptimize(viewer->paths().size());
    }
    viewer->destroy_window();
}
BENCHMARK(BM_ViewerListsFiveThousandFiles)->Unit(benchmark::kMillisecond);

void BM_DrawOneDiagramAt900(benchmark::State &state) {
    const QString path = QDir(folder().path()).filePath("7-3.dgr");
    for (auto _ : state) benchmark::DoNotOptimize(eklo::problems::dgr_viewer::render_dgr_picture(path));
}
BENCHMARK(BM_DrawOneDiagramAt900)->Unit(benchmark::kMillisecond);

// Alternating between two rows with a cache of one picture, so every selection converts and draws.
void BM_ViewerShowsASelectedFile(benchmark::State &state) {
    QTemporaryDir two;
    std::mt19937 rng(5);
    for (const char *name : {"1.dgr", "2.dgr"}) eklo::problems::dgr::testing::write_bytes(two.path(), name, board(rng));
    QWidget owner;
    auto *viewer = new eklo::problems::dgr_viewer::DgrViewer(&owner, {}, QString(), two.path());
    viewer->show();
    QApplication::processEvents();
    int row = 0;
    for (auto _ : state) {
        state.PauseTiming();
        viewer->load_list(); // empties the cache
        viewer->files()->selection_set({QString::number(1 - row)});
        state.ResumeTiming();
        viewer->files()->selection_set({QString::number(row)});
        row = 1 - row;
    }
    viewer->destroy_window();
}
BENCHMARK(BM_ViewerShowsASelectedFile)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The viewer reads and writes its settings: keep the user's own out of it.
    QTemporaryDir home;
    qputenv("EKLO_DATA_HOME", home.path().toUtf8());
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
