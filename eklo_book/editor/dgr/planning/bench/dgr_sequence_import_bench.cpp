// Caption alignment of a large book: 3,000 source files against 3,000 frames (time and the two
// tables' memory), the tables' size that the editor has to hold.
#include "eklo_book/editor/dgr/planning/dgr_sequence_import.h"

#include <QElapsedTimer>

#include <sys/resource.h>

#include <cstdio>

using namespace eklo::book::editor;
using namespace eklo::book::editor::dgr_sequence_import;

int main(int argc, char **argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 3000;
    FileGroups groups;
    QList<BookTarget> frames;
    for (int i = 0; i < n; ++i) {
        const int chapter = 1 + i / 300;
        groups[chapter] << SourceEntry{1 + i % 300, QStringLiteral("/src/c-%1-%2.DGR").arg(chapter).arg(1 + i % 300)};
        BookTarget t;
        t.page = 10 + i / 4;
        t.position = 1 + i % 4;
        // every 17th frame's caption is unreadable
        if (i % 17 != 0) t.title = QStringLiteral("Диаграмма %1").arg(1 + i % 300);
        frames << t;
    }
    const auto peak_mb = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_maxrss) / 1024; // kilobytes on Linux
    };
    const double before_mb = peak_mb();
    QElapsedTimer timer;
    timer.start();
    const NumberedMapping m = align_numbered_targets(groups, frames);
    const double tables_mb = 2.0 * (n + 1.0) * (n + 1.0) * 4 / (1024 * 1024);
    std::printf("align_numbered_targets %d x %d: %.0f ms, %zu mapped, %lld issues, tables %.1f MB, peak memory "
                "%.1f MB (%.1f MB before aligning)\n",
                n, n, double(timer.elapsed()), m.mapping.size(), static_cast<long long>(m.issues.size()), tables_mb,
                peak_mb(), before_mb);
    return 0;
}
