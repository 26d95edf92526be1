// Page text extraction over a generated 200-page PDF (30 prose lines with bold and italic words and
// one board-sized box a page), and the OCR fallback of one generated Russian page.
#include "eklo_book/editor/wud_text/page_extraction.h"
#include "eklo_book/text/text_ocr.h"
#include "eklo_core/event_guard.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

using namespace eklo::book::editor;
using namespace eklo::book::editor::wud_text;

namespace {

// The same rectangle is drawn on the page and passed to the extraction and the OCR as a diagram
// area, so the two cannot drift apart. It covers x 220 to 380 and y 300 to 460.
const QRectF BOARD(220, 300, 160, 160);

QString make_book(const QString &path, int pages) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QSizeF(420, 595), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont regular(QStringLiteral("DejaVu Serif"));
    regular.setPixelSize(10);
    QFont bold = regular;
    bold.setBold(true);
    QFont italic = regular;
    italic.setItalic(true);
    for (int page = 0; page < pages; ++page) {
        if (page) writer.newPage();
        for (int line = 0; line < 30; ++line) {
            const double y = 40 + 15 * line;
            painter.setFont(regular);
            painter.drawText(QPointF(30, y), QStringLiteral("Чёрные играют в угол и"));
            painter.setFont(line % 4 ? italic : bold);
            painter.drawText(QPointF(150, y), QStringLiteral("захватывают"));
            painter.setFont(regular);
            painter.drawText(QPointF(215, y), QStringLiteral("камни, строка %1.").arg(line));
        }
        painter.drawRect(BOARD);
        painter.drawText(QPointF(205, 580), QString::number(page + 1));
    }
    painter.end();
    return path;
}

void extract_pages(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = make_book(dir.filePath(QStringLiteral("book.pdf")), 200);
    // The reader is opened once outside the loop, so the time covers building the page and
    // extracting its text, not opening the file.
    const PdfDictReader reader(path);
    int index = 0;
    for (auto _ : state) {
        // Page indexes start at 0 here. With the 200 iterations set below and 200 pages in the
        // book, each page is taken once; a larger count would wrap round to index 0.
        const MuPdfExtractionPage page(reader, index++ % 200);
        benchmark::DoNotOptimize(extract_wud_page_text(page, {BOARD}));
    }
    // A rate counter is divided by the measured time, so the number of iterations becomes pages
    // per second, one page to an iteration.
    state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(extract_pages)->Unit(benchmark::kMillisecond)->Iterations(200);

void ocr_page(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = make_book(dir.filePath(QStringLiteral("book.pdf")), 1);
    const PdfDictReader reader(path);
    // Without the Russian data there is nothing to measure, so the benchmark is marked as skipped
    // before the loop is entered.
    if (eklo::book::text_ocr::project_tessdata().isEmpty()) {
        state.SkipWithError("no Tesseract Russian data");
        return;
    }
    // The OCR chooses the scale and calls back for the picture, so rendering page index 0 is part
    // of the measured time.
    for (auto _ : state)
        benchmark::DoNotOptimize(eklo::book::text_ocr::ocr_pdf_page_without_diagrams(
            [&](double scale) { return reader.render(0, scale); }, {BOARD}));
}
BENCHMARK(ocr_page)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    // Must precede the application, which picks its platform on construction. The application in
    // turn must exist before the benchmarks run, as they draw text with fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    eklo::core::GuardedApplication<QGuiApplication> app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
