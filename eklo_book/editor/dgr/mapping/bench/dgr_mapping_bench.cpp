// Visual matching and automatic linking at book scale: one frame scored against 2,000 DGR files
// with an empty and with a filled score cache, 5,000 candidates ranked by the coarse index, and a
// 300-frame run walked with its manifest after every step, then resumed.
#include "eklo_book/editor/dgr/mapping/dgr_auto_sequence.h"
#include "eklo_book/editor/dgr/mapping/dgr_batch_compare.h"
#include "eklo_book/editor/dgr/mapping/dgr_fast_index.h"
#include "eklo_book/editor/dgr/mapping/dgr_match_cache.h"
#include "eklo_core/event_guard.h"
#include "eklo_core/stored_files.h"
#include "eklo_recognition/testing/page_generator.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtEndian>
#include <benchmark/benchmark.h>

using namespace eklo::book;
using namespace eklo::book::dgr;
using namespace eklo::recognition::test_pages;

namespace {

// A whole-board DGR whose stones spell the bits of `seed` over the first rows.
QString write_dgr(const QString &path, quint32 seed) {
    QByteArray b;
    const auto u32 = [&](quint32 v) {
        char c[4];
        qToLittleEndian(v, c);
        b.append(c, 4);
    };
    u32(0xABCDEF12u), u32(19), u32(19), u32(6);
    for (int i = 0; i < 361; ++i) {
        const quint32 h = (seed * 2654435761u) ^ (quint32(i) * 40503u);
        const int stone = (h >> 7) % 5 == 0 ? 1 : (h >> 9) % 6 == 0 ? 2 : 0;
        const char e[6] = {0, 0, 0, char(stone), 0, 0};
        b.append(e, 6);
    }
    eklo::core::write_file_atomic(path, b);
    return path;
}

struct Scene {
    QTemporaryDir dir;
    cv::Mat crop;
    Placement item;
    Candidates paths;
    explicit Scene(int files) {
        const DrawnDiagram spec = random_diagram(5, 19, 1, 1, 9, 8, 0.35, true, false);
        crop = render_diagram(spec, 30).image;
        item.page = 1;
        item.position = 1;
        item.box = {0, 0, 100, 100};
        item.stored = BoardView(1, 9, 12, 19);
        for (int i = 0; i < files; ++i)
            paths.push_back({QStringLiteral("%1.dgr").arg(i),
                             write_dgr(dir.filePath(QStringLiteral("%1.dgr").arg(i)), quint32(i))});
    }
};

// One frame of the visual batch against 500 free files (a run of 100 frames is 100 of these; the
// cells of each file are read once per run, so later frames take the warm time).
void BM_BatchFrameAgainst500(benchmark::State &state) {
    Scene scene(500);
    NamedPaths candidates(scene.paths.begin(), scene.paths.end());
    CellsCache cells;
    compare_frame(scene.crop, scene.item, candidates, {}, cells, {});
    for (auto _ : state) benchmark::DoNotOptimize(compare_frame(scene.crop, scene.item, candidates, {}, cells, {}));
}
BENCHMARK(BM_BatchFrameAgainst500)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScoreFrameAgainst2000Cold(benchmark::State &state) {
    Scene scene(2000);
    int round = 0;
    for (auto _ : state) {
        const QString db = scene.dir.filePath(QStringLiteral("cold%1/match_cache.sqlite").arg(round++));
        benchmark::DoNotOptimize(compare_cached(scene.crop, scene.item, {}, scene.paths, db));
    }
}
BENCHMARK(BM_ScoreFrameAgainst2000Cold)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ScoreFrameAgainst2000Cached(benchmark::State &state) {
    Scene scene(2000);
    const QString db = scene.dir.filePath(QStringLiteral("warm/match_cache.sqlite"));
    compare_cached(scene.crop, scene.item, {}, scene.paths, db);
    for (auto _ : state) {
        const auto out = compare_cached(scene.crop, scene.item, {}, scene.paths, db);
        if (out.hits != 2000) state.SkipWithError("not every candidate was cached");
    }
}
BENCHMARK(BM_ScoreFrameAgainst2000Cached)->Unit(benchmark::kMillisecond);

void BM_Rank5000WithTheCoarseIndex(benchmark::State &state) {
    Scene scene(5000);
    const QString db = scene.dir.filePath(QStringLiteral("index/match_cache.sqlite"));
    const FastFrame prepared = prepare_fast(scene.crop, scene.item, {}, db);
    rank_candidates(prepared, scene.paths, db); // the DGR cells are read once, then served by the index
    for (auto _ : state) benchmark::DoNotOptimize(rank_candidates(prepared, scene.paths, db));
}
BENCHMARK(BM_Rank5000WithTheCoarseIndex)->Unit(benchmark::kMillisecond);

void BM_Run300FramesSavedAndResumed(benchmark::State &state) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("dgr"));
    std::vector<SequenceSource> sources;
    std::vector<Slot> frames;
    for (int i = 1; i <= 300; ++i) {
        sources.push_back({write_dgr(QStringLiteral("%1/%2.dgr").arg(folder).arg(i), quint32(i)), {}});
        frames.push_back({(i + 1) / 2, 2 - i % 2});
    }
    for (auto _ : state) {
        WorkingSequence run(folder, linking_context(sources, frames, {}), {});
        while (true) {
            run.prepare_next_frame();
            if (run.cursor >= int(frames.size())) break;
            Decision d;
            d.action = QStringLiteral("match");
            d.name = run.pending.front();
            d.score = 97.0;
            run.step(d);
        }
        run.persist(QStringLiteral("ready"));
        benchmark::DoNotOptimize(WorkingSequence::resume(run.run, frames, run.mapping()));
    }
}
BENCHMARK(BM_Run300FramesSavedAndResumed)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QGuiApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
