// The text cleaner over a 50,000-line extracted text without dialogs: reading, the page-number
// pass, the three presets and two custom patterns, and the output written beside the input.
#include "eklo_book/editor/wud_text/text_cleaner_rules.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace eklo::book::editor::wud_text;

namespace {

// 50 lines a page: prose of 60 to 90 characters, now and then a short label, a diagram caption or
// an equation, the page number alone on its line, and a few blank lines.
QByteArray extracted_text(int lines) {
    QString text;
    for (int k = 0, page = 1; k < lines; ++k) {
        if (k % 50 == 49) text += QStringLiteral("%1\n").arg(page++);
        else if (k % 17 == 0) text += QStringLiteral("A %1\n").arg(k % 90);
        else if (k % 23 == 0) text += QStringLiteral("%1 %2\n").arg(k % 60).arg(k % 19);
        else if (k % 29 == 0) text += QStringLiteral("a = b\n");
        else if (k % 31 == 0) text += QStringLiteral("   \n");
        else
            text += QStringLiteral("Белые играют в угол, и чёрные отвечают ходом %1, защищая камни на стороне.\n")
                        .arg(k);
    }
    return text.toUtf8();
}

void clean_50000_lines(benchmark::State &state) {
    QTemporaryDir dir;
    const QString input = QDir(dir.path()).filePath("book.txt");
    eklo::core::write_file_atomic(input, extracted_text(50000));
    CleanerSettings settings;
    settings.input = input;
    settings.custom_patterns = QStringLiteral("\\d+\\s*[a-z]\n^Рис\\.\\s*\\d+");
    for (auto _ : state) {
        const CleanerReport report = clean_text_file(settings, {});
        state.PauseTiming();
        QFile::remove(report.output);
        state.ResumeTiming();
    }
}
BENCHMARK(clean_50000_lines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
