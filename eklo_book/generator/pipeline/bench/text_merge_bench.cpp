// parse_tesuji_text of a 2,000-task text (goal 0.5 s), reading its parsed-text file back (goal 0.3 s),
// and the merge of 1,000 SGF files with their comments, atomic writes included (goal 5 s).
#include "eklo_book/generator/pipeline/diagram_merger.h"
#include "eklo_book/generator/pipeline/text_processing.h"
#include "eklo_core/event_guard.h"

#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Each round writes one heading for a pair of tasks, then a success and a failure section for
// both. Tasks come in twos, so an odd count yields one more: 3 gives tasks 1 to 4. The callers
// pass even counts and compare against them exactly.
QString book_text(int tasks) {
    QString text;
    for (int n = 1; n <= tasks; n += 2) {
        text +=
            QStringLiteral("Белые начинают и ловят ч1, задача %1.\nЧёрные начинают, задача %2.\n").arg(n).arg(n + 1);
        // One arg call fills both %1 places, so the two sections of a task carry the same number.
        for (const int t : {n, n + 1})
            text += QStringLiteral("%1. Успех: удар б2\nВерный ход бкт решает.\n%1. Неудача\nОшибка ч3 ведёт к ко.\n\n")
                        .arg(t);
    }
    return text;
}

void quiet() {
    eklo::core::configure_logging({.level = eklo::core::LogLevel::Warning, .file_path = {}, .console = true});
}

void BM_ParseTesujiText(benchmark::State &state) {
    quiet();
    const QString text = book_text(2000);
    for (auto _ : state) {
        const auto r = eklo::book::TesujiTextProcessor().parse_tesuji_text(text);
        if (r.tasks.size() != 2000) state.SkipWithError("not every task was parsed");
    }
}
BENCHMARK(BM_ParseTesujiText)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Parsing the text and writing the file happen before the loop, so only the reading is timed.
void BM_ReadParsedTextFile(benchmark::State &state) {
    quiet();
    QTemporaryDir dir;
    const QString path = dir.filePath("book_parsed_text.txt");
    eklo::core::write_file_atomic(path, eklo::book::parsed_text_file_content(
                                            eklo::book::TesujiTextProcessor().parse_tesuji_text(book_text(2000)).tasks)
                                            .toUtf8());
    for (auto _ : state) {
        // The count check also keeps the result in use, so the read cannot be dropped as dead
        // code.
        if (eklo::book::load_parsed_text_file(path).size() != 2000) state.SkipWithError("tasks lost on reading");
    }
}
BENCHMARK(BM_ReadParsedTextFile)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Files are named 1.sgf to 1000.sgf, the same numbers that book_text gives its tasks. Every file
// has identical content with a main line and one variation.
void BM_MergeFolder(benchmark::State &state) {
    quiet();
    constexpr int FILES = 1000;
    QTemporaryDir dir;
    const QString sgf = QStringLiteral(
        "(;FF[4]GM[1]SZ[19]CA[UTF-8]\nAB[cc][dd]\nAW[ee]\n(;B[pd];W[qf]MA[rr]\n)(;B[dp]))\n");
    for (int i = 1; i <= FILES; ++i)
        eklo::core::write_file_atomic(dir.filePath(QString::number(i) + ".sgf"), sgf.toUtf8());
    const auto tasks = eklo::book::TesujiTextProcessor().parse_tesuji_text(book_text(FILES)).tasks;
    for (auto _ : state) {
        const auto r = eklo::book::merge_sgf_folder(dir.path(), tasks);
        if (r.written != FILES) state.SkipWithError("not every file was written");
    }
}
// One iteration means the timed merge meets the freshly written folder and not one it has already
// processed.
BENCHMARK(BM_MergeFolder)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The application object is created before the benchmarks run and outlives Shutdown, so Qt code in
// them has an application throughout.
int main(int argc, char **argv) {
    eklo::core::GuardedApplication<QCoreApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
