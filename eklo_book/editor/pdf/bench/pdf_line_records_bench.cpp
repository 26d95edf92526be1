// Line records over a 300-page book (40 lines a page in four blocks, two frames a page), and the
// grouping and styling of the whole book's records.
#include "eklo_book/editor/pdf/pdf_line_records.h"

#include <benchmark/benchmark.h>

using namespace eklo::book::editor;
using namespace eklo::book::editor::pdf_text_structure;

namespace {

// Four blocks start 130 apart and are 120 high. Their ten lines step by 12, so the last one ends
// 119 below the block's top and stays inside it.
PdfPageDict make_page(int number) {
    PdfPageDict page;
    page.width = 420;
    page.height = 595;
    for (int b = 0; b < 4; ++b) {
        PdfTextBlock block;
        block.bbox = QRectF(40, 40 + b * 130, 340, 120);
        for (int l = 0; l < 10; ++l) {
            const double y = block.bbox.top() + l * 12;
            // The first line of a block is indented by 15, and each line has a bold run between
            // two regular ones, so font changes occur within lines.
            block.lines << PdfTextLine{
                QRectF(40 + (l == 0 ? 15 : 0), y, 320, 11),
                {{QStringLiteral("Чорні грають "), "ABCDEF+Serif", 10.2, 4},
                 {QStringLiteral("сильно"), "ABCDEF+Serif-Bold", 10.2, 20},
                 {QStringLiteral(" у кут, сторінка %1, рядок %2").arg(number).arg(l), "ABCDEF+Serif", 10.2, 4}}};
        }
        page.blocks << block;
    }
    return page;
}

void BM_PdfRecords300Pages(benchmark::State &state) {
    // Built before the timed loop, so page construction is not measured.
    QList<PdfPageDict> pages;
    for (int p = 1; p <= 300; ++p) pages << make_page(p);
    // The first frame lies over the second block and the second over the third, so the frames meet
    // text lines on each page.
    const QList<QRectF> frames{QRectF(40, 170, 150, 110), QRectF(220, 300, 150, 110)};
    for (auto _ : state) {
        qsizetype total = 0;
        for (int p = 0; p < pages.size(); ++p) total += pdf_records(pages[p], p + 1, frames).size();
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_PdfRecords300Pages)->Unit(benchmark::kMillisecond);

void BM_GroupAndApply300Pages(benchmark::State &state) {
    QList<PdfLineRecord> records;
    QString text;
    for (int p = 1; p <= 300; ++p) {
        const QList<PdfLineRecord> page = pdf_records(make_page(p), p);
        records << page;
        // Each page's text follows a line with "@" and the page number.
        text += QStringLiteral("@%1\n").arg(p);
        for (const PdfLineRecord &r : page) text += r.text + u'\n';
    }
    for (auto _ : state) {
        // Grouping starts again from the same records in each round, so all three calls are timed
        // together.
        QList<PdfStyleGroup> groups = infer_groups(records);
        restore_group_styles(groups, {}, false);
        benchmark::DoNotOptimize(apply_groups(text, groups));
    }
}
BENCHMARK(BM_GroupAndApply300Pages)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
