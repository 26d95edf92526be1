// The PDF hints of the recognition context on vector pages: generated book pages with stones,
// marks and numbers, and a page whose only drawing is an empty grid.
#include "eklo_book/editor/recognition/recognition_context.h"
#include "eklo_book/editor/recognition/recognized_sgf.h"
#include "eklo_recognition/book_context.h"
#include "eklo_recognition/pdf_document.h"
#include "eklo_recognition/recognition_settings.h"
#include "eklo_recognition/recognition_step.h"
#include "eklo_recognition/testing/foreign_pages.h"
#include "eklo_recognition/testing/page_generator.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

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

// A one-page PDF of 420 x 595 points, one painter unit a point.
QByteArray pdf_page(const std::function<void(QPainter &)> &paint) {
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QSizeF(420, 595), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    paint(painter);
    painter.end();
    return pdf;
}

// A 9 x 9 grid of vector lines from (100, 100) to (260, 260) with the given texts, and no other
// drawing.
QByteArray grid_page(const QList<std::pair<QPointF, QString>> &texts) {
    return pdf_page([&](QPainter &painter) {
        painter.setPen(QPen(Qt::black, 0.8));
        for (int i = 0; i < 9; ++i) {
            painter.drawLine(QPointF(100, 100 + 20 * i), QPointF(260, 100 + 20 * i));
            painter.drawLine(QPointF(100 + 20 * i, 100), QPointF(100 + 20 * i, 260));
        }
        painter.setFont(QFont("DejaVu Sans", 9));
        for (const auto &[at, text] : texts) painter.drawText(at, text);
    });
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

// go.sty prints the number n of a stone as glyph n of a bitmap font that maps its codes to no text,
// and its glyph 32 passed for a blank: a glyph standing alone between two such came into the page's
// words as the character of its code (a stone's 55 as "7"), a hint that put a 7 on the stone. Those
// glyphs are no part of any word; the letter set in Computer Modern is one.
TEST(RecognitionContextPdf, GlyphsOfFontsWithoutTextAreNoWords) {
    QFile file(QStringLiteral(EKLO_TYPESET_FIXTURES "/go_sty_boards.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto document = eklo::recognition::PdfDocument::open_bytes(file.readAll());
    const auto page = document.page(0);
    RecognitionContextHost host;
    host.book_id = 1;
    host.load_placements = [](int, int) { return QList<Placement>{}; };
    host.pdf_page = [&](int) { return &page; };
    QList<RecognitionItem> items{crop_item(1, 1, QRectF(0, 0, page.size().width(), 500), 0)};
    _prepare_book_recognition_context(host, items);
    QStringList texts;
    for (const QVariant &v : items[0].extra.value("_pdf_glyph_hints").toList())
        texts << v.toMap().value("text").toString();
    EXPECT_EQ(texts.join(u' ').toStdString(), "a"); // the page number lies below
}

// A 13 x 13 board on a PDF page opened without its book: black stones numbered 1, 3, 5, 7 as the
// image shows them, and white stones whose numbers 2, 4, 6, 8 the page sets in white, so that no
// image reading sees them (as a faint or broken number is misread). The page's own text gives the
// white stones their moves; they were white stones set up before move 1, their moves passes.
TEST(RecognitionContextPdf, NumbersOnStonesComeFromThePageTextWithoutABook) {
    using eklo::recognition::GridPoint;
    tp::ForeignDiagram d;
    d.board_size = d.columns = d.rows = 13;
    d.style.step_x = d.style.step_y = 16;
    d.style.line = 0.5;
    d.style.edge = 1;
    d.style.label_family = QString::fromLatin1(tp::FOREIGN_SANS);
    d.style.label_points = 8;
    const GridPoint black[] = {{4, 4}, {10, 4}, {4, 10}, {10, 10}};
    const GridPoint white[] = {{5, 4}, {9, 4}, {5, 10}, {9, 10}};
    for (int i = 0; i < 4; ++i) {
        d.stones[black[i]] = "Black Stone";
        d.labels[black[i]] = QString::number(2 * i + 1);
        d.stones[white[i]] = "White Stone";
    }
    const QPointF origin(60, 80);
    const QByteArray pdf = pdf_page([&](QPainter &painter) {
        tp::paint_foreign_diagram(painter, d, origin);
        QFont font(QString::fromLatin1(tp::FOREIGN_SANS));
        font.setPointSizeF(8);
        painter.setFont(font);
        painter.setPen(Qt::white);
        for (int i = 0; i < 4; ++i) {
            const QString text = QString::number(2 * i + 2);
            const QRectF glyphs = QFontMetricsF(font, painter.device()).tightBoundingRect(text);
            const QPointF c(origin.x() + (white[i].x - 1) * 16, origin.y() + (white[i].y - 1) * 16);
            painter.drawText(QPointF(c.x() - glyphs.center().x(), c.y() - glyphs.center().y()), text);
        }
    });
    const auto document = eklo::recognition::PdfDocument::open_bytes(pdf);
    const auto page = document.page(0);
    RecognitionContextHost host; // no book
    host.pdf_page = [&](int n) { return n == 1 ? &page : nullptr; };
    QList<RecognitionItem> items{crop_item(1, 1, QRectF(origin, QSizeF(12 * 16, 12 * 16)), 10)};
    RecognitionItem &item = items[0];
    const auto [x0, y0, x1, y1] = item.crop_box;
    item.image = page.render_bgr(item.render_scale)(cv::Rect(x0, y0, x1 - x0, y1 - y0)).clone();
    item.name = "book_pdf_p001_01";
    _prepare_book_recognition_context(host, items);

    const QVariantMap settings = eklo::recognition::settings_for_diagram(
        eklo::recognition::RecognitionSettings::DEFAULTS, item.extra);
    const eklo::recognition::CropRecognition r = eklo::recognition::recognize_crop(item.image, settings, std::nullopt);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(r.grid_info.grid_size, QSize(13, 13));
    WeakNumbers weak{r.weak_markups, {}};
    const QString sgf = _recognized_batch_sgf(r.grid_info, r.stones, r.markups, item.name, settings, &item, {}, nullptr,
                                              &weak);
    const eklo::shared::SgfParseResult read = eklo::shared::SGFParser().parse(sgf);
    EXPECT_TRUE(read.black_stones.isEmpty() && read.white_stones.isEmpty()) << sgf.toStdString();
    const auto point = [](const GridPoint &g) { return QString(QChar(u'a' + g.x - 1)) + QChar(u'a' + g.y - 1); };
    QStringList want, got;
    for (int i = 0; i < 4; ++i) want << "B" + point(black[i]) << "W" + point(white[i]);
    for (const eklo::shared::SgfMove &m : read.moves) got << m.color + m.point;
    EXPECT_EQ(got, want) << sgf.toStdString();
}
