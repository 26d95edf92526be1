// Outlined heading regions of a page with 5,000 drawings and 60 text lines; the reading order of a
// 200-line page of two-column bands between prose.
#include "eklo_book/editor/wud_text/pdf_reading_order.h"
#include "eklo_book/editor/wud_text/pdf_vector_headings.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace eklo::book::editor;
using namespace eklo::book::editor::wud_text;

namespace {

class BusyPage : public ExtractionPage {
public:
    // Of the overrides only dict() and drawings() carry data, and the benchmark fills both before
    // timing. The other overrides return fixed or empty values, so the timing contains no PDF
    // parsing.
    QList<PdfDrawing> paths;
    PdfPageDict text{420, 595, {}};
    int number() const override { return 1; }
    QSizeF size() const override { return {420, 595}; }
    std::optional<PdfPageDict> dict() const override { return text; }
    QString plain_text() const override { return {}; }
    QImage render(double, const QRectF &) const override { return {}; }
    QList<QRectF> pictures() const override { return {}; }
    QList<PdfDrawing> drawings() const override { return paths; }
};

void BM_VectorHeadingRegions5000Drawings(benchmark::State &state) {
    BusyPage page;
    // The fixed seed gives the same 5,000 rectangles on every run with one standard library, which
    // keeps timings comparable.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> x(0, 400), y(0, 580), side(0.5, 14);
    // Every third drawing, starting with k = 0, gets false as its second value; the other two get
    // true.
    for (int k = 0; k < 5000; ++k)
        page.paths << PdfDrawing{QRectF(x(random), y(random), side(random), side(random)), k % 3 != 0};
    // Lines are 8 high and 9.5 apart, leaving gaps of 1.5. The last one starts at 20 + 9.5 * 59 =
    // 580.5 and ends at 588.5, still inside the page height of 595.
    for (int k = 0; k < 60; ++k)
        page.text.blocks << PdfTextBlock{QRectF(40, 20 + 9.5 * k, 340, 8),
                                         {PdfTextLine{QRectF(40, 20 + 9.5 * k, 340, 8), {}}}};
    const QList<QRectF> frames = {QRectF(40, 300, 160, 160), QRectF(220, 300, 160, 160)};
    for (auto _ : state) benchmark::DoNotOptimize(vector_heading_regions(page, frames));
}
BENCHMARK(BM_VectorHeadingRegions5000Drawings)->Unit(benchmark::kMillisecond);

void BM_OrderMixedColumns200Lines(benchmark::State &state) {
    QList<PdfReadingLine> lines;
    double y = 40;
    // A band has 4 full-width lines and 8 rows of two column lines, so 20 lines; ten bands give
    // the 200. y runs on through both inner loops, so bands follow each other without overlap.
    for (int band = 0; band < 10; ++band) {
        for (int k = 0; k < 4; ++k, y += 12)
            lines << PdfReadingLine{40, y, "Широкая строка", "Широкая строка", band * 3, 380};
        for (int k = 0; k < 8; ++k, y += 12) {
            // Both columns share the same y in a row, so sorting by height alone would interleave
            // them.
            lines << PdfReadingLine{40, y, "Левая колонка", "Левая колонка", band * 3 + 1, 200};
            lines << PdfReadingLine{220, y, "Правая колонка", "Правая колонка", band * 3 + 2, 380};
        }
    }
    for (auto _ : state) benchmark::DoNotOptimize(order_mixed_columns(lines, 420));
}
BENCHMARK(BM_OrderMixedColumns200Lines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
