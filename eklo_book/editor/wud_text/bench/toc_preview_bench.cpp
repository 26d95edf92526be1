// The contents preview over a 106-page PDF whose pages 2..7 are contents pages of 30 rows each,
// with printed folios on the others: visual rows, wrapped titles and the page conversion, no OCR.
#include "eklo_book/editor/wud_text/toc_preview.h"
#include "eklo_core/event_guard.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace eklo::book::editor::wud_text;

namespace {

QString make_book(const QString &path) {
    QPdfWriter writer(path);
    // A page of 400 by 600 points, no margins and 72 dots per inch make one painter unit one PDF
    // point, so the coordinates below are page coordinates.
    writer.setPageSize(QPageSize(QSizeF(400, 600), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    painter.setFont(font);
    for (int page = 1; page <= 106; ++page) {
        // The writer starts with its first page open; a call for page 1 would leave an empty page
        // in front and shift every number.
        if (page > 1) writer.newPage();
        if (page >= 2 && page <= 7) {
            for (int row = 0; row < 30; ++row) {
                const int y = 40 + row * 17;
                // Every fifth row is a chapter line without a page number, which gives 6 chapters
                // and 24 topics a page. Topics alternate between two indents.
                if (row % 5 == 0) painter.drawText(QPointF(40, y), QStringLiteral("Глава %1").arg(page * 10 + row));
                else {
                    painter.drawText(QPointF(row % 2 ? 40 : 60, y), QStringLiteral("Тема %1 .......").arg(row));
                    // Title and number are drawn separately on one baseline, so the reader has to
                    // join them into one row.
                    painter.drawText(QPointF(340, y), QString::number(page * 10 + row));
                }
            }
        } else {
            painter.drawText(QPointF(40, 200), QStringLiteral("Текст страницы %1").arg(page));
            // Printed numbers start on PDF page 9 with 1, an offset of 8; page 106 prints 98.
            if (page > 8) painter.drawText(QPointF(195, 592), QString::number(page - 8));
        }
    }
    // Ending the painter completes the PDF, which must happen before the path is handed out for
    // reading.
    painter.end();
    return path;
}

void six_contents_pages(benchmark::State &state) {
    QTemporaryDir dir;
    const QString pdf = make_book(dir.filePath("book.pdf"));
    const QList<int> pages{2, 3, 4, 5, 6, 7};
    for (auto _ : state) {
        const QList<RawTocPage> raw = extract_pdf_text(pdf, pages, {}, true, true, QStringLiteral("ru"));
        benchmark::DoNotOptimize(normalize_toc(raw, QStringLiteral("ru"), true));
    }
}
BENCHMARK(six_contents_pages)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // The platform has to be chosen before the application object is built. That object is needed
    // for fonts and painting, hence a main of its own instead of BENCHMARK_MAIN.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QGuiApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
