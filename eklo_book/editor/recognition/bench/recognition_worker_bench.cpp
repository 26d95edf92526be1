// 100 generated crops recognised in process and through the worker (the editor program as a child
// process), one crop per iteration: the gap is the worker's start-up and the file exchange.
#include "eklo_book/editor/recognition/batch_recognition_worker.h"
#include "eklo_book/editor/recognition/recognition_worker_client.h"
#include "eklo_core/event_guard.h"
#include "eklo_recognition/testing/page_generator.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>

using namespace eklo::book;
namespace tp = eklo::recognition::test_pages;

namespace {

constexpr int CROPS = 100;

// Holds each crop twice, as pixels for the worker request and as a PNG file for the in-process
// call. The directory is removed with the static object when the program ends.
struct Crops {
    QTemporaryDir dir;
    std::vector<cv::Mat> images;
    std::vector<QString> paths;
    Crops() {
        for (int i = 0; i < CROPS; ++i) {
            const auto drawn = tp::render_diagram(tp::random_diagram(uint32_t(100 + i), 19, 1, 1, 11, 9, 0.3), 30);
            images.push_back(drawn.image);
            paths.push_back(dir.filePath(QString("%1.png").arg(i)));
            cv::imwrite(paths.back().toStdString(), drawn.image);
        }
    }
};

Crops &crops() {
    static Crops c;
    return c;
}

void BM_InProcess(benchmark::State &state) {
    Crops &c = crops();
    int i = 0;
    for (auto _ : state) {
        // The call starts from the file, so reading and decoding the PNG belong to the measured
        // time.
        const QJsonObject r = recognize_diagram_file(c.paths[size_t(i++ % CROPS)], {}, std::nullopt, std::nullopt);
        benchmark::DoNotOptimize(r);
    }
}

void BM_ThroughWorker(benchmark::State &state) {
    Crops &c = crops();
    WorkerRun run;
    run.program = QStringLiteral(EKLO_BOOK_EDITOR_PROGRAM);
    run.time_limit_seconds = 45;
    // Counting starts at 0 in each repetition, so every repetition goes through the same 100
    // crops.
    int i = 0;
    for (auto _ : state) {
        WorkerRequest request;
        request.image = c.images[size_t(i++ % CROPS)];
        request.name = "bench";
        try {
            benchmark::DoNotOptimize(recognize_with_timeout(request, run));
        } catch (const std::exception &e) {
            // One failed crop ends the run with its message, so no average is reported that mixes
            // in failures or time limits.
            state.SkipWithError(e.what());
            break;
        }
    }
}

} // namespace

BENCHMARK(BM_InProcess)->Iterations(CROPS)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();
// Three repetitions of 100 crops each; only their mean, median and spread are reported, not the
// single runs.
BENCHMARK(BM_ThroughWorker)->Iterations(CROPS)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QApplication> app(argc, argv); // the generator and the markup reader draw text
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
