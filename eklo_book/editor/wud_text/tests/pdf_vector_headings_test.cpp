/*
 * Checks the recovery of headings that a PDF draws as filled outlines instead of text. Drawings
 * are grouped into regions, a region is rendered and read by Tesseract, and the words are then
 * accepted or refused as a heading. The steps are tested apart on a hand-made page and together on
 * a real PDF. Where a result depends on the Russian Tesseract data, the test first asks for its
 * folder. The shared time limit and the environment variable changed here have to be reset,
 * because later tests in the process would see them.
 */
#include "eklo_book/editor/wud_text/pdf_vector_headings.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace eklo::book::editor;
using namespace eklo::book::editor::wud_text;

namespace {

// A 400 x 500 page with one text line at (40, 100)-(300, 112) and the drawings given.
class DrawnPage : public ExtractionPage {
public:
    QList<PdfDrawing> paths;
    // When false, render returns a null image, which stands for a failed rendering.
    bool renders = true;

    int number() const override { return 1; }
    QSizeF size() const override { return {400, 500}; }
    std::optional<PdfPageDict> dict() const override {
        PdfPageDict d{400, 500, {}};
        // The line has a box but no spans: the region cases need its place, not its words.
        d.blocks << PdfTextBlock{QRectF(40, 100, 260, 12), {PdfTextLine{QRectF(40, 100, 260, 12), {}}}};
        return d;
    }
    QString plain_text() const override { return {}; }
    // The size follows the clip and scale as in a real rendering, but the image is plain white and
    // holds nothing to read.
    QImage render(double scale, const QRectF &clip) const override {
        if (!renders) return {};
        QImage image(int(clip.width() * scale), int(clip.height() * scale), QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    }
    QList<QRectF> pictures() const override { return {}; }
    QList<PdfDrawing> drawings() const override { return paths; }
};

// The second field marks the path as filled; the stroked case passes false.
PdfDrawing filled(double x, double y, double w, double h) { return {QRectF(x, y, w, h), true}; }

QString regions_text(const QList<QRectF> &regions) {
    QStringList out;
    // Prints edges, not sizes: "40,199,74,214" is 34 wide and 15 tall.
    for (const QRectF &r : regions)
        out << QStringLiteral("%1,%2,%3,%4").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
    return out.join(' ');
}

} // namespace

TEST(VectorHeadingRegions, PiecesRowsAndWhatIsLeftOut) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Covers x 40 to 200 and y 300 to 460. It is passed in every case but touches just the piece
    // at (60, 320), as the others lie above it.
    const QList<QRectF> frame = {QRectF(40, 300, 160, 160)};
    // The limits are inclusive: heights of 3 and 25 stay, 2.9 and 25.5 go. The page is 400 wide,
    // so 0.8 of it is 320 and a piece of 321 is refused. The pieces from 40 to 48 and from 50 to
    // 58 make a row of 18, below the minimum of 20.
    struct Case {
        const char *name;
        // Height is checked again after grouping: pieces of 20 and 21 pass alone, but together
        // they reach from 200 to 226, which is 26. Tops at 199, 200 and 202 share a row, while 200
        // and 206 do not.
        QList<PdfDrawing> drawings;
        const char *regions;
    } cases[] = {
        {"letters drawn apart on one row make one region",
         {filled(40, 200, 10, 14), filled(52, 202, 10, 12), filled(64, 199, 10, 15)},
         "40,199,74,214"},
        {"a stroked path is no glyph", {{QRectF(40, 200, 30, 14), false}}, ""},
        {"a piece over the text line", {filled(30, 105, 40, 10)}, ""},
        {"a piece inside a diagram frame", {filled(60, 320, 40, 10)}, ""},
        {"off the page", {filled(380, 200, 30, 14)}, ""},
        {"too tall, then the tallest kept", {filled(40, 200, 30, 25.5), filled(40, 240, 30, 25)}, "40,240,70,265"},
        {"too low, then the lowest kept", {filled(40, 200, 30, 2.9), filled(40, 240, 30, 3)}, "40,240,70,243"},
        {"wider than 0.8 of the page", {filled(10, 200, 321, 14)}, ""},
        {"a row narrower than 20 points", {filled(40, 200, 8, 14), filled(50, 200, 8, 14)}, ""},
        {"tops 6 points apart are two rows",
         {filled(40, 200, 30, 14), filled(40, 206, 30, 14)},
         "40,200,70,214 40,206,70,220"},
        {"a row grown taller than 25 points", {filled(40, 200, 30, 20), filled(80, 205, 30, 21)}, ""},
        {"damaged bounds: NaN and inverted",
         {filled(nan, 200, 30, 14), {QRectF(QPointF(70, 214), QPointF(40, 200)), true}},
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DrawnPage page;
        page.paths = c.drawings;
        EXPECT_EQ(regions_text(vector_heading_regions(page, frame)), QString::fromUtf8(c.regions));
    }
}

TEST(VectorHeadingRegions, AtMostTwelveRegionsAPage) {
    DrawnPage page;
    // The rows start at 130, below the text line, and are 20 points apart, so 13 separate regions
    // are possible and the limit drops one.
    for (int k = 0; k < 13; ++k) page.paths << filled(40, 130 + 20 * k, 30, 10);
    EXPECT_EQ(vector_heading_regions(page, {}).size(), 12);
}

TEST(VectorHeadings, AcceptedRecognitions) {
    using W = caption_ocr::OcrWord;
    // One word under 35 refuses the whole heading, but blank words are skipped before their
    // confidence counts. Digits are not letters, so "Ш 12" has one letter and fails the minimum of
    // three.
    struct Case {
        const char *name;
        QList<W> words;
        const char *text; // nullptr: rejected
    } cases[] = {
        {"a chapter word and a number", {{"Глава", 91}, {"12", 88}}, "Глава 12"},
        {"blank words are passed over", {{" ", 10}, {"Глава", 91}, {"", 0}, {"12", 88}}, "Глава 12"},
        {"dashes, parentheses, stops and commas",
         {{"Часть", 60}, {"(II)", 60}, {"–", 40}, {"начало.", 50}},
         "Часть (II) – начало."},
        {"one word below 35", {{"Глава", 91}, {"12", 34.9f}}, nullptr},
        {"exactly 35", {{"Глава", 35}}, "Глава"},
        {"a colon", {{"Глава:", 91}}, nullptr},
        {"quotation marks", {{"«Глава»", 91}}, nullptr},
        {"fewer than three letters", {{"Ш", 91}, {"12", 91}}, nullptr},
        {"no words", {}, nullptr},
        {"longer than 100 characters", {{QString(101, u'а'), 91}}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto text = accepted_heading(c.words);
        if (!c.text) EXPECT_FALSE(text.has_value());
        else EXPECT_EQ(text, std::optional<QString>(QString::fromUtf8(c.text)));
    }
}

TEST(VectorHeadings, NothingWithoutRegionsOrTesseractAndARenderFailureRaises) {
    DrawnPage page;
    EXPECT_TRUE(recover_vector_headings(page, {}).isEmpty()) << "no drawings";
    page.paths << filled(40, 200, 30, 14);
    page.renders = false;
    // Without the language data the function returns before it renders, so the exception can be
    // expected only when the data is there.
    if (!caption_ocr::tesseract_data_folder().isEmpty()) {
        EXPECT_THROW(recover_vector_headings(page, {}), eklo::core::RuntimeError);
    }
    QTemporaryDir empty;
    // Points the data lookup at an empty folder.
    qputenv("EKLO_TESSDATA", empty.path().toUtf8());
    // renders is still false, so an empty result shows that the data is looked for before the page
    // is rendered. EXPECT goes on after a failure, so the variable is still removed below.
    EXPECT_TRUE(recover_vector_headings(page, {}).isEmpty()) << "no Russian data: nothing read, nothing raised";
    qunsetenv("EKLO_TESSDATA");
}

// A real PDF: a text line, a heading drawn letter by letter as filled outlines, a filled square
// inside a diagram frame and a stroked rule.
TEST(VectorHeadings, OutlinedHeadingOfARealPdfIsReadAsALevelThreeHeading) {
    if (caption_ocr::tesseract_data_folder().isEmpty()) GTEST_SKIP() << "no Tesseract Russian data";
    QTemporaryDir dir;
    const QString path = dir.filePath("outlined.pdf");
    {
        // The inner block destroys the painter and the writer before the file is opened for
        // reading, so the PDF is complete by then.
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QSizeF(400, 500), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At 72 dots per inch one painter unit is one point, and the zero margins put the origin
        // at the page corner, so the coordinates below match the extracted ones.
        writer.setResolution(72);
        QPainter painter(&writer);
        QFont regular(QStringLiteral("DejaVu Sans"));
        regular.setPixelSize(10);
        painter.setFont(regular);
        painter.drawText(QPointF(40, 100), QStringLiteral("Обычный текст абзаца."));
        QFont heading = regular;
        heading.setPixelSize(18);
        heading.setBold(true);
        const QFontMetricsF metrics(heading);
        double x = 40;
        // Each character becomes a filled path of its own, so the PDF holds shapes and no text for
        // the heading. The space draws nothing and just moves x on.
        for (const QChar c : QStringLiteral("Глава 12")) {
            QPainterPath glyph;
            glyph.addText(QPointF(x, 200), heading, QString(c));
            painter.fillPath(glyph, Qt::black);
            x += metrics.horizontalAdvance(c);
        }
        // At 20 by 10 points the square would pass the size limits; the diagram frame is what
        // keeps it out.
        painter.fillRect(QRectF(80, 340, 20, 10), Qt::black);
        painter.setPen(QPen(Qt::black, 1));
        painter.drawLine(QPointF(40, 250), QPointF(300, 250));
        painter.end();
    }
    const PdfDictReader reader(path);
    const MuPdfExtractionPage page(reader, 0);
    const QList<QRectF> frames = {QRectF(40, 300, 160, 160)};
    const QList<QRectF> regions = vector_heading_regions(page, frames);
    ASSERT_EQ(regions.size(), 1) << regions_text(regions).toStdString();
    // The baseline is at 200 and the letters are 18 high, so the region must fit between y 180 and
    // 205.
    EXPECT_TRUE(QRectF(38, 180, 120, 25).contains(regions[0])) << regions_text(regions).toStdString();
    vector_heading_time_limit_ms() = 600000; // a loaded machine must not turn the reading into a time-out
    const QList<PdfReadingLine> lines = recover_vector_headings(page, frames);
    // Lowered again before the assertion, which would leave the test at once on failure.
    vector_heading_time_limit_ms() = 15000;
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].marked, QStringLiteral("### Глава 12"));
    EXPECT_EQ(lines[0].raw, QStringLiteral("Глава 12"));
    EXPECT_EQ(lines[0].block, -1000);
    // The line takes its place from the region, not from the boxes of the recognised words.
    EXPECT_EQ(lines[0].x, regions[0].left());
    EXPECT_EQ(lines[0].y, regions[0].top());
    EXPECT_EQ(lines[0].right, regions[0].right());
}
