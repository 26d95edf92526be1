// The PDF hints of the recognition context on vector pages: generated book pages with stones,
// marks and numbers, and a page whose only drawing is an empty grid.
#include "eklo_book/editor/recognition/recognition_context.h"
#include "eklo_recognition/pdf_document.h"
#include "eklo_recognition/testing/page_generator.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <gtest/gtest.h>

#include <cmath>

using namespace eklo::book;
namespace tp = eklo::recognition::test_pages;

namespace {

// The crop of a board as extraction cuts it: the grid with a margin, 6 points more right and below.
RecognitionItem crop_item(int page, int index, const QRectF &grid_pt, double margin) {
    RecognitionItem item;
    item.page = page;
    item.index = index;
    const double s = item.render_scale;
    item.crop_box = {int(std::floor((grid_pt.left() - margin) * s)), int(std::floor((grid_pt.top() - margin) * s)),
                     int(std::ceil((grid_pt.right() + margin + RECOGNITION_CROP_PADDING) * s)),
                     int(std::ceil((grid_pt.bottom() + margin + RECOGNITION_CROP_PADDING) * s))};
    return item;
}

// A 9 x 9 grid of vector lines from (100, 100) to (260, 260) with the given texts, and no other
// drawing.
QByteArray grid_page(const QList<std::pair<QPointF, QString>> &texts) {
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QSizeF(420, 595), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setPen(QPen(Qt::black, 0.8));
    for (int i = 0; i < 9; ++i) {
        painter.drawLine(QPointF(100, 100 + 20 * i), QPointF(260, 100 + 20 * i));
        painter.drawLine(QPointF(100 + 20 * i, 100), QPointF(100 + 20 * i, 260));
    }
    painter.setFont(QFont("DejaVu Sans", 9));
    for (const auto &[at, text] : texts) painter.drawText(at, text);
    painter.end();
    return pdf;
}

QByteArray grid_only_page() { return grid_page({{QPointF(150, 280), "Empty"}, {QPointF(150, 450), "Outside"}}); }

// Notes printed under the board, beside it and far from it.
QByteArray grid_with_notes_page() {
    return grid_page({{QPointF(110, 280), "Diagram 2 (1-4)"},
                      {QPointF(110, 293), "2 at 1"},
                      {QPointF(280, 150), "4 at 3"},
                      {QPointF(110, 500), "9 at 8"}});
}

} // namespace

TEST(RecognitionContextPdf, TheTextLinesNextToTheBoardAreKeptForItsReplayNotes) {
    const auto document = eklo::recognition::PdfDocument::open_bytes(grid_with_notes_page());
    const auto page = document.page(0);
    RecognitionContextHost host;
    host.book_id = 1;
    host.load_placements = [](int, int) { return QList<Placement>{}; };
    host.pdf_page = [&](int) { return &page; };
    QList<RecognitionItem> items{crop_item(1, 1, QRectF(100, 100, 160, 160), 10)};
    _prepare_book_recognition_context(host, items);
    EXPECT_FALSE(items[0].extra.contains("_pdf_footnote_hints")) << "no vector stones: no footnotes of the package";
    EXPECT_EQ(items[0].extra.value("_pdf_diagram_notes").toStringList(),
              (QStringList{"4 at 3", "Diagram 2 (1-4)", "2 at 1"}))
        << items[0].extra.value("_pdf_diagram_notes").toStringList().join('|').toStdString();
}

TEST(RecognitionContextPdf, VectorStonesGridAndWordsInCropPixels) {
    const tp::GeneratedPage generated = tp::generate_page({.seed = 5, .kind = tp::PageKind::Vector, .boards = 2});
    const auto document = eklo::recognition::PdfDocument::open_bytes(generated.pdf);
    const auto page = document.page(0);
    RecognitionContextHost host;
    host.book_id = 1;
    host.load_placements = [](int, int) { return QList<Placement>{}; };
    host.pdf_page = [&](int n) { return n == 1 ? &page : nullptr; };
    QList<RecognitionItem> items;
    for (size_t b = 0; b < generated.boards.size(); ++b)
        items.append(crop_item(1, int(b) + 1, generated.boards[b].grid_box, generated.boards[b].cell / 2));
    _prepare_book_recognition_context(host, items);

    for (size_t b = 0; b < generated.boards.size(); ++b) {
        const tp::DiagramTruth &truth = generated.boards[b];
        const RecognitionItem &item = items[qsizetype(b)];
        SCOPED_TRACE(b);
        EXPECT_FALSE(item.extra.contains("_pdf_hints_error"))
            << item.extra.value("_pdf_hints_error").toString().toStdString();
        const QVariantMap grid = item.extra.value("_pdf_vector_grid").toMap();
        EXPECT_EQ(grid.value("columns").toList().size(), truth.grid_size.width());
        EXPECT_EQ(grid.value("rows").toList().size(), truth.grid_size.height());
        // The recogniser places the fragment on the board by these: without them every vector
        // grid would be a 19 x 19 board's top left corner.
        const QVariantMap edges = grid.value("edges").toMap();
        EXPECT_EQ(eklo::recognition::GridEdges({edges.value("top").toBool(), edges.value("bottom").toBool(),
                                                edges.value("left").toBool(), edges.value("right").toBool()}),
                  truth.edges);
        const QVariantList stones = item.extra.value("_pdf_vector_stones").toList();
        ASSERT_EQ(stones.size(), qsizetype(truth.stones.size()));
        // Every vector stone sits on the crop pixel of a true stone of its colour.
        const double s = item.render_scale;
        for (const QVariant &v : stones) {
            const QVariantMap stone = v.toMap();
            const double x = stone.value("center").toList().value(0).toDouble();
            const double y = stone.value("center").toList().value(1).toDouble();
            bool matched = false;
            for (const auto &[point, kind] : truth.stones) {
                const double px = (truth.grid_box.left() + (point.x - 1) * truth.cell) * s - item.crop_box[0];
                const double py = (truth.grid_box.top() + (point.y - 1) * truth.cell) * s - item.crop_box[1];
                if (std::hypot(px - x, py - y) < truth.cell * s / 4 &&
                    kind.startsWith(stone.value("color").toString(), Qt::CaseInsensitive))
                    matched = true;
            }
            EXPECT_TRUE(matched) << x << "," << y;
            EXPECT_GT(stone.value("radius").toDouble(), truth.cell * s / 4);
        }
        EXPECT_TRUE(item.extra.contains("_pdf_vector_marks"));
        EXPECT_TRUE(item.extra.contains("_pdf_footnote_hints"));
        bool numbered = false;
        for (const auto &[point, label] : truth.labels) numbered = numbered || label.toInt() > 0;
        if (numbered) EXPECT_FALSE(item.extra.value("_pdf_glyph_hints").toList().isEmpty());
    }
}

TEST(RecognitionContextPdf, AGridAloneGivesTheGridAndWordsOnly) {
    const auto document = eklo::recognition::PdfDocument::open_bytes(grid_only_page());
    const auto page = document.page(0);
    RecognitionContextHost host;
    host.book_id = 1;
    host.load_placements = [](int, int) { return QList<Placement>{}; };
    host.pdf_page = [&](int) { return &page; };
    QList<RecognitionItem> items{crop_item(2, 1, QRectF(100, 100, 160, 160), 10)};
    items[0].crop_box[3] += 50; // down to the caption under the board
    RecognitionItem pageless = crop_item(0, 1, QRectF(100, 100, 160, 160), 10);
    items.append(pageless);
    _prepare_book_recognition_context(host, items);
    const RecognitionItem &item = items[0];
    EXPECT_FALSE(item.extra.contains("_pdf_hints_error"));
    EXPECT_EQ(item.extra.value("_pdf_vector_grid").toMap().value("columns").toList().size(), 9);
    const QVariantList words = item.extra.value("_pdf_glyph_hints").toList();
    ASSERT_EQ(words.size(), 1);
    EXPECT_EQ(words[0].toMap().value("text"), "Empty");
    const QVariantList box = words[0].toMap().value("box").toList();
    ASSERT_EQ(box.size(), 4);
    EXPECT_NEAR(box[0].toDouble(), 150 * 2 - item.crop_box[0], 4);
    for (const char *key : {"_pdf_vector_stones", "_pdf_vector_marks", "_pdf_footnote_hints"})
        EXPECT_FALSE(item.extra.contains(key)) << key;
    EXPECT_TRUE(items[1].extra.isEmpty()); // no page: nothing more
}
