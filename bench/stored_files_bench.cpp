// The common layer's stored files: JSON text of a settings file of about 1 MB, and its atomic
// write (temporary file, sync, rename) and read back.
#include "eklo_core/dotted_keys.h"
#include "eklo_core/stored_files.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// About 1 MB of indented JSON: sections of nested settings with numbers, flags, lists and
// Cyrillic text, like a large tool settings file.
const QJsonObject &settings() {
    // Built on the first call and shared by all benchmarks here; later calls only return the
    // reference. 400 sections of 12 entries make 4,800 entries.
    static const QJsonObject tree = [] {
        QJsonObject root;
        for (int s = 0; s < 400; ++s) {
            QJsonObject section;
            for (int k = 0; k < 12; ++k) {
                // For k = 11 this gives enabled false, width 111 and scale 13.75, so whole
                // numbers, fractions and flags all get written.
                QJsonObject entry{{"enabled", k % 2 == 0},
                                  {"width", 100 + k},
                                  {"scale", 1.25 * k},
                                  {"title", QString("Задача %1 — розділ %2").arg(k).arg(s)},
                                  {"recent", QJsonArray{"/books/a.pdf", "/books/b.pdf", k}}};
                section.insert(QString("key_%1").arg(k), entry);
            }
            root.insert(QString("section_%1").arg(s), section);
        }
        return root;
    }();
    return tree;
}

void BM_JsonTextIndented(benchmark::State &state) {
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray text = eklo::core::to_json_text(settings(), 4);
        // The tree never changes, so each pass yields the same size and the last one can stand for
        // all of them below.
        bytes = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    // Reports the real text size next to the throughput, which shows whether the tree is still
    // near the intended 1 MB after a change to it.
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_JsonTextIndented)->Unit(benchmark::kMillisecond);

void BM_JsonTextCompact(benchmark::State &state) {
    // The temporary text lives until the end of the full expression, so the pointer is still valid
    // inside DoNotOptimize.
    for (auto _ : state) benchmark::DoNotOptimize(eklo::core::to_json_text(settings(), -1).constData());
}
BENCHMARK(BM_JsonTextCompact)->Unit(benchmark::kMillisecond);

void BM_WriteJsonFileAtomic(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    // Every pass writes the same path, so from the second one on an existing file is replaced.
    for (auto _ : state) eklo::core::write_json_file(path, settings(), 4);
}
BENCHMARK(BM_WriteJsonFileAtomic)->Unit(benchmark::kMillisecond);

void BM_ReadJsonFile(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    // Written once before the loop, so only the reading is timed.
    eklo::core::write_json_file(path, settings(), 4);
    for (auto _ : state) {
        const QJsonValue value = eklo::core::read_json_file(path);
        // Without this check a read that yields no object would be reported as a very fast one.
        if (!value.isObject()) state.SkipWithError("settings file did not read back");
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ReadJsonFile)->Unit(benchmark::kMillisecond);

void BM_DottedGet(benchmark::State &state) {
    // Fetched before the loop, so building the tree is not part of the lookup's time.
    const QJsonObject &tree = settings();
    // Goes down three levels, to the last section and last key made above; both names must change
    // if the loop bounds in settings() shrink.
    for (auto _ : state) benchmark::DoNotOptimize(eklo::core::get_dotted(tree, "section_399.key_11.title"));
}
BENCHMARK(BM_DottedGet);

} // namespace

BENCHMARK_MAIN();
