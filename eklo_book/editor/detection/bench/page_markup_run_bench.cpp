// The editor's own work of one outside page-markup run, the program's service call left out: the
// page image (a 1190 x 1684 page at 2 pixels per point) saved as the work file, and a program that
// writes twelve boxes run as a child and its output read back. Goal: 150 ms.
#include "eklo_book/editor/detection/page_markup_run.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace eklo::book;

namespace {

void BM_PageMarkupRunOwnWork(benchmark::State &state) {
    QTemporaryDir dir;
    QImage page(1190, 1684, QImage::Format_RGB888);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        for (int k = 0; k < 12; ++k) p.drawRect(60 + (k % 3) * 370, 60 + (k / 3) * 400, 300, 300);
    }
    const QString program = dir.filePath("gemini_page_markup");
    QString boxes;
    for (int k = 0; k < 12; ++k)
        boxes += QStringLiteral("%1{\"x\": %2, \"y\": %3, \"w\": 300, \"h\": 300}")
                     .arg(k ? ", " : "")
                     .arg(60 + (k % 3) * 370)
                     .arg(60 + (k / 3) * 400);
    QFile script(program);
    script.open(QIODevice::WriteOnly);
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s' '{\"diagrams\": [%1]}' > \"$8\"\n").arg(boxes).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const PageMarkupWorkFiles files = page_markup_work_files(dir.path(), 12, 7);
    for (auto _ : state) {
        page.save(files.image, "PNG");
        const QStringList args = page_markup_arguments(files.image, 7, PAGE_MARKUP_DEFAULT_MODEL, files.output, 0);
        const PageMarkupResult r = run_page_markup(program, args, dir.path());
        const Boxes found = read_page_markup_output(files.output, page.width(), page.height());
        if (r.exit_code != 0 || found.size() != 12) state.SkipWithError("the run did not give twelve boxes");
    }
}

} // namespace

BENCHMARK(BM_PageMarkupRunOwnWork)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
