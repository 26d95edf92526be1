// An automatic linking run as the automatic sequence window walks it: 300 drawn frames against
// 2,000 DGR files in file order, each frame searched by the window's frame search (fast path:
// coarse index, staged exact comparisons, cached scores) and stepped in the working copy.
// Reports the exact comparisons and the time per frame.
#include "eklo_book/editor/dgr/mapping/dgr_auto_sequence_dialog.h"
#include "eklo_book/editor/dgr/mapping/tests/drawn_dgr.h"
#include "eklo_core/event_guard.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace eklo::book;
using namespace eklo::book::dgr;
using namespace eklo::recognition::test_pages;

namespace {

// Files and crops are prepared before the benchmark loop and stay out of its time. Within an
// iteration, a separate clock per frame covers preparing, searching and stepping, but not building
// the run.
void BM_AutoLinkRun300FramesAgainst2000Files(benchmark::State &state) {
    constexpr int FILES = 2000, FRAMES = 300;
    QTemporaryDir dir;
    const QString folder = dir.filePath("DGR");
    QDir().mkpath(folder);
    std::vector<SequenceSource> sources;
    std::vector<cv::Mat> crops;
    for (int i = 1; i <= FILES; ++i) {
        // The same spec is written to the file and, for the first 300, drawn as the crop, so crop
        // i belongs to file i. The first argument depends only on the file number, which keeps the
        // input the same from run to run.
        const DrawnDiagram spec = random_diagram(uint32_t(1000 + i), 19, 1, 1, 9, 8, 0.35, true, false);
        // Padding to four digits, as in bk-0007.DGR, makes name order equal number order up to
        // 2,000.
        const QString path = QStringLiteral("%1/bk-%2.DGR").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
        testing::write_dgr(path, spec);
        sources.push_back({path, {}});
        if (i <= FRAMES) crops.push_back(render_diagram(spec, 30).image);
    }
    std::vector<Slot> frames;
    for (int i = 1; i <= FRAMES; ++i) frames.push_back({i, 1});
    for (auto _ : state) {
        WorkingSequence run(folder, linking_context(sources, frames, {}), QJsonObject{});
        // The database lies inside the temporary folder, so scores from an earlier start of the
        // program cannot be reused.
        const QString database = QDir(folder).filePath(QStringLiteral("_sequence_review/match_cache.sqlite"));
        CandidateCache cache;
        qint64 compared = 0, matched_compared = 0, elapsed = 0;
        int matches = 0, gaps = 0;
        for (int frame = 0; frame < FRAMES; ++frame) {
            QElapsedTimer clock;
            clock.start();
            run.prepare_next_frame();
            // The run's cursor, not the loop counter, selects the slot and its crop, and the loop
            // ends once it has passed the last frame.
            if (std::size_t(run.cursor) >= frames.size()) break;
            editor::FrameJob job;
            job.item.page = frames[std::size_t(run.cursor)].first;
            job.item.position = 1;
            job.item.box = {0, 0, 100, 100};
            job.item.stored = BoardView(1, 9, 12, 19);
            job.crop = crops[std::size_t(run.cursor)];
            // No file hint is applied, so the hinted candidates equal the full list.
            job.candidates = job.hinted = candidates(run, false, &cache);
            for (const QString &key : run.pending) job.pending << key;
            job.all_pending = job.pending;
            job.fast = true;
            // The search is unanchored before the first match and whenever the number of matches
            // is a multiple of 20. A gap does not raise that number, so the frame after it is
            // unanchored too.
            job.anchored = matches % 20 != 0 && has_sequence_anchor(run);
            job.database = database;
            const editor::FrameOutcome out = editor::search_frame(
                job, [] { return false; }, [] {});
            // Results taken from the cache are subtracted, leaving the comparisons made for this
            // frame.
            const qint64 exact = out.results.size() - out.cache_hits;
            compared += exact;
            if (qEnvironmentVariableIsSet("EKLO_BENCH_TRACE"))
                qInfo("%d %s %s %.1f %s compared %d", frame + 1, qPrintable(out.decision ? out.decision->name : "-"),
                      qPrintable(out.decision ? out.decision->action : out.error),
                      out.decision ? out.decision->score.value_or(-1) : -1, qPrintable(out.label), int(exact));
            // With tracing on, the ranking is repeated while the frame's clock is running, so
            // traced times are higher than untraced ones.
            if (qEnvironmentVariableIsSet("EKLO_BENCH_TRACE") && out.label == QLatin1String("global")) {
                const FastFrame fast = prepare_fast(job.crop, job.item, {}, database);
                const Ranking ranking = rank_candidates(fast, job.hinted, database);
                if (!ranking.errors.empty())
                    qInfo("  %d index errors, first %s: %s", int(ranking.errors.size()),
                          qPrintable(ranking.errors.begin()->first), qPrintable(ranking.errors.begin()->second));
            }
            // A missing decision or a review would pause the run, so the benchmark reports an
            // error and returns before any counters are set.
            if (!out.decision || out.decision->action == QLatin1String("review")) {
                state.SkipWithError(qPrintable(QStringLiteral("frame %1 paused: %2")
                                                   .arg(frame + 1)
                                                   .arg(out.decision ? out.decision->reason : out.error)));
                return;
            }
            if (out.decision->action == QLatin1String("gap")) {
                ++gaps; // a frame the generator drew beyond the recogniser: an automatic gap
                run.step(*out.decision);
                elapsed += clock.elapsed();
                continue;
            }
            QStringList reserve;
            for (const ReserveEntry &e : run.excluded) reserve << e.original;
            // When this yields an action other than a match, that action is stepped first and the
            // same decision is then stepped again as a match. Each frame that is not a gap thus
            // counts as one match.
            Decision decision = sequence_decision(run.pending, reserve, *out.decision);
            run.step(decision);
            if (decision.action != QLatin1String("match")) {
                decision.action = QStringLiteral("match");
                run.step(decision);
            }
            ++matches;
            // Comparisons spent on gaps are in the overall sum but not in this one, so the two
            // averages can differ.
            matched_compared += exact;
            elapsed += clock.elapsed();
        }
        state.counters["comparisons_per_frame"] = double(compared) / FRAMES;
        state.counters["ms_per_frame"] = double(elapsed) / FRAMES;
        state.counters["comparisons_per_matched_frame"] = matches ? double(matched_compared) / matches : 0;
        state.counters["matched"] = matches;
        state.counters["gaps"] = gaps;
    }
}
// A single iteration keeps the run on a fresh folder; a second would meet whatever the first left
// there.
BENCHMARK(BM_AutoLinkRun300FramesAgainst2000Files)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) {
    // Qt chooses its platform plugin when the application object is built, so this must be set
    // before that. The offscreen plugin needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
