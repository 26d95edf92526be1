// The candidates of a frame at book scale: a run over 5,000 DGR files with a "Done" folder of
// 2,000 more, asked again and again as the window does at every frame (warm caches), and a file
// hint applied to 10,000 candidates.
#include "eklo_book/editor/dgr/mapping/dgr_file_hint.h"
#include "eklo_book/editor/dgr/mapping/dgr_link_candidates.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace eklo::book::dgr;

namespace {

struct BigRun {
    QTemporaryDir dir;
    std::optional<WorkingSequence> sequence;
    BigRun(int files, int done) {
        const QString folder = dir.filePath("dgr");
        QDir().mkpath(folder + "/Done");
        std::vector<SequenceSource> sources;
        std::vector<Slot> frames;
        for (int i = 1; i <= files; ++i) {
            const QString path = QStringLiteral("%1/b-%2.dgr").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
            eklo::core::write_file_atomic(path, QByteArray("diagram ") + QByteArray::number(i));
            sources.push_back({path, {}});
            if (i <= 300) frames.push_back({i, 1});
        }
        for (int i = 1; i <= done; ++i)
            eklo::core::write_file_atomic(QStringLiteral("%1/Done/old-%2.dgr").arg(folder).arg(i),
                                          QByteArray("old diagram ") + QByteArray::number(i));
        sequence.emplace(folder, linking_context(sources, frames, {}), QJsonObject{});
    }
};

void BM_CandidatesOf5000WithDone2000Warm(benchmark::State &state) {
    BigRun run(5000, 2000);
    CandidateCache cache;
    candidates(*run.sequence, true, &cache); // the first frame fills the caches
    for (auto _ : state) benchmark::DoNotOptimize(candidates(*run.sequence, true, &cache));
}
BENCHMARK(BM_CandidatesOf5000WithDone2000Warm)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ApplyHintTo10000(benchmark::State &state) {
    CandidatePaths paths;
    FileLabels labels;
    FileNumbers numbers;
    for (int i = 1; i <= 10000; ++i) {
        const QString key = QStringLiteral("k%1").arg(i);
        paths.emplace_back(key, "/dgr/" + key);
        labels.insert(key, QStringLiteral("ch%1_%2.dgr").arg(i % 12).arg(i, 5, 10, QLatin1Char('0')));
        numbers.insert(key, i);
    }
    const FileHint ranges = numbered_ranges(numbers, "1-40, 900-920, 5000-5200, 9950");
    FileHint filter;
    filter.mode = "filter";
    filter.query = "ch3, *_09??.dgr";
    for (auto _ : state) {
        benchmark::DoNotOptimize(apply_hint(paths, labels, ranges, numbers));
        benchmark::DoNotOptimize(apply_hint(paths, labels, filter, numbers));
    }
}
BENCHMARK(BM_ApplyHintTo10000)->Unit(benchmark::kMillisecond);

// Display numbers for 10,000 keys: all new (a folder seen the first time), or all known (every
// later frame).
void BM_DisplayNumbersFor10000(benchmark::State &state) {
    CandidatePaths paths;
    FileLabels labels;
    for (int i = 1; i <= 10000; ++i) {
        const QString key = QStringLiteral("k%1").arg(i);
        paths.emplace_back(key, "/dgr/" + key);
        labels.insert(key, QStringLiteral("ch%1_%2.dgr").arg(i % 12).arg((i * 7919) % 10007));
    }
    const bool known = state.range(0) == 1;
    FileRangeState seen;
    seen.file_numbers_for(paths, labels);
    for (auto _ : state) {
        FileRangeState range = known ? seen : FileRangeState{};
        benchmark::DoNotOptimize(range.file_numbers_for(paths, labels));
    }
}
BENCHMARK(BM_DisplayNumbersFor10000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
