// Figures of the detection window's drain of its event queue: every event waiting is taken at
// once and turned into the progress line. At 10^6 problems in batches of 250 a run posts 4,000
// progress events; the worst drain finds all of them waiting, the usual one a single event.
//   detection_queue_bench [problems=1000000]
#include "eklo_core/event_guard.h"
#include "eklo_problems/unified_editor/type_detection_run.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace eklo::problems;

namespace {

constexpr int BATCH = 250;

// Best of `repeats` drains of a queue holding `waiting` progress events, in milliseconds.
double drain_ms(int waiting, int total, int repeats) {
    double best = 1e300;
    qsizetype sink = 0;
    for (int r = 0; r < repeats; ++r) {
        DetectionEvents events;
        for (int i = 1; i <= waiting; ++i) {
            DetectionEvent e;
            e.counts = {i * BATCH, total, i * 200, i * 60, i * 50, i * 30, i * 20, i % 3};
            events.push(e);
        }
        QElapsedTimer t;
        t.start();
        for (const DetectionEvent &e : events.take_all()) sink += detection_progress_text(e.counts).size();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    if (sink < 0) std::printf("%lld\n", static_cast<long long>(sink));
    return best;
}

} // namespace

int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    const int problems = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    const int batches = std::max(1, problems / BATCH);
    std::printf("%-44s %10.3f ms\n", "drain of 1 waiting event", drain_ms(1, problems, 1000));
    std::printf("%-44s %10.3f ms (%d events)\n", "drain of every batch's event at once",
                drain_ms(batches, problems, 20), batches);
    return 0;
}
