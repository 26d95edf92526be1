// The visible content of a page, the clips of both modes and the cropped copy, read back with poppler.
#include "eklo_book/pdf_viewer/page_crop.h"
#include "eklo_book/pdf_viewer/page_orders.h"
#include "eklo_book/pdf_viewer/tests/pdf_viewer_fixtures.h"
#include "eklo_core/errors.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::pdf_viewer;
using namespace eklo::book::pdf_viewer::testing;

namespace {

// One byte per pixel, 255 being white, so that fill() can write grey values straight into the scan
// lines.
QImage white(int w, int h) {
    QImage image(w, h, QImage::Format_Grayscale8);
    image.fill(255);
    return image;
}

// QRect's bottom() and right() are the last row and column inside the area, hence <=: QRect(10,
// 20, 20, 20) covers columns 10 to 29 and rows 20 to 39. The area must lie within the image, as
// scanLine()[x] checks no column.
void fill(QImage &image, const QRect &area, int grey) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) image.scanLine(y)[x] = uchar(grey);
}

QByteArray bytes_of(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(VisibleContent, OnlyRowsAndColumnsWithEnoughInkCount) {
    struct Case {
        const char *what;
        QSize size;
        QList<std::pair<QRect, int>> marks;
        std::optional<QRectF> expected;
    };
    // The expected right and bottom edges lie one past the last ink pixel: columns 10 to 29 give
    // 10 to 30. The dust at (150, 80) has only 2 ink pixels in each of its rows and columns, too
    // few to count, so it does not stretch the block's rectangle to (152, 82).
    const std::vector<Case> cases = {
        {"a blank page", {200, 100}, {}, std::nullopt},
        {"a speck of 2 x 2", {200, 100}, {{QRect(50, 50, 2, 2), 0}}, std::nullopt},
        {"a block", {200, 100}, {{QRect(10, 20, 20, 20), 0}}, QRectF(QPointF(10, 20), QPointF(30, 40))},
        {"grey 244 is ink", {200, 100}, {{QRect(10, 20, 5, 5), 244}}, QRectF(QPointF(10, 20), QPointF(15, 25))},
        {"grey 245 is not", {200, 100}, {{QRect(10, 20, 5, 5), 245}}, std::nullopt},
        {"dust of 2 beside a block",
         {200, 100},
         {{QRect(10, 20, 20, 20), 0}, {QRect(150, 80, 2, 2), 0}},
         QRectF(QPointF(10, 20), QPointF(30, 40))},
        // 4,000 pixels wide: a row needs 4 ink pixels.
        {"3 pixels of a wide row", {4000, 10}, {{QRect(100, 2, 3, 5), 0}}, std::nullopt},
        {"4 pixels of a wide row", {4000, 10}, {{QRect(100, 2, 4, 5), 0}}, QRectF(QPointF(100, 2), QPointF(104, 7))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QImage image = white(c.size.width(), c.size.height());
        for (const auto &[area, grey] : c.marks) fill(image, area, grey);
        EXPECT_EQ(content_rect_of_grey(image), c.expected);
    }
    QImage block = white(200, 100);
    fill(block, QRect(10, 20, 20, 20), 0);
    // The second argument is the place of the image's top left corner and is added to the result:
    // (10, 20) + (5, 7) = (15, 27).
    EXPECT_EQ(content_rect_of_grey(block, QPointF(5, 7)), QRectF(QPointF(15, 27), QPointF(35, 47)));
}

TEST(CropClip, MarginsAreCutOffOrAddedAndNeverPassThePage) {
    const QRectF a4(0, 0, 595, 842);
    // A point is 1/72 inch and an inch 25.4 mm, so 10 mm are 10 * 72 / 25.4 = 28.346 points.
    EXPECT_NEAR(mm_to_points(10), 28.35, 0.005);
    struct Case {
        const char *what;
        CropMode mode;
        QRectF base;
        CropMargins margins;
        QRectF expected;
        bool usable;
    };
    const double m10 = 10 * 72 / 25.4;
    // Manual margins cut into the page: 200 mm are 566.9 points, and twice that exceeds both 595
    // and 842, so nothing is left. Auto margins grow the content: 50 mm are 141.7 points, which
    // takes the left edge from 20 and the top from 30 below 0, where they are held at the page,
    // while the right edge reaches 261.7 and the bottom 271.7, both still inside.
    const std::vector<Case> cases = {
        {"manual 10 mm", CropMode::Manual, a4, {10, 10, 10, 10}, QRectF(m10, m10, 595 - 2 * m10, 842 - 2 * m10), true},
        {"manual 200 mm across an A4 page", CropMode::Manual, a4, {200, 200, 200, 200}, QRectF(), false},
        {"auto 10 mm around content",
         CropMode::Auto,
         QRectF(100, 100, 200, 300),
         {10, 10, 10, 10},
         QRectF(100 - m10, 100 - m10, 200 + 2 * m10, 300 + 2 * m10),
         true},
        {"auto margins past the page stop at its edges",
         CropMode::Auto,
         QRectF(20, 30, 100, 100),
         {50, 50, 50, 50},
         QRectF(0, 0, 120 + 50 * 72 / 25.4, 130 + 50 * 72 / 25.4),
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QRectF clip = crop_clip(c.mode, c.base, a4, c.margins);
        EXPECT_EQ(is_usable_clip(clip), c.usable);
        // For an unusable clip the table holds only an empty placeholder, so its edges are not
        // compared.
        if (c.usable) {
            EXPECT_NEAR(clip.left(), c.expected.left(), 1e-9);
            EXPECT_NEAR(clip.top(), c.expected.top(), 1e-9);
            EXPECT_NEAR(clip.right(), c.expected.right(), 1e-9);
            EXPECT_NEAR(clip.bottom(), c.expected.bottom(), 1e-9);
        }
        // Checked for unusable clips too: even those may not reach past the page's sides.
        EXPECT_LE(clip.right(), a4.right());
        EXPECT_GE(clip.left(), a4.left());
    }
    // The limit is strict: a side of exactly 1 point is too small, and both sides have to exceed
    // it.
    EXPECT_FALSE(is_usable_clip(QRectF(0, 0, 1.0, 50)));
    EXPECT_TRUE(is_usable_clip(QRectF(0, 0, 1.01, 1.01)));
}

TEST(CropClip, TheUniformSizeIsTheLargestWidthAndTheLargestHeight) {
    // The width 350 comes from the third entry and the height 420 from the fourth, so the result
    // matches no single clip. The missing clip is passed over, and so is the 900 wide one, because
    // its height of 0.5 makes it unusable.
    const QList<std::optional<QRectF>> clips = {QRectF(0, 0, 300, 400), std::nullopt, QRectF(10, 10, 350, 380),
                                                QRectF(0, 0, 320, 420), QRectF(0, 0, 900, 0.5)};
    EXPECT_EQ(uniform_page_size(clips), QSizeF(350, 420));
}

TEST(CropPdf, AutoCropKeepsTheContentAndCopiesBlankPagesUnchanged) {
    QTemporaryDir dir;
    const QString source = dir.filePath("book.pdf");
    // Pages without the fixture's frame: only their words are ink.
    write_text_pdf(source, {TextPage(QSizeF(400, 500), {{"alpha", {100, 200}}}, 0, {}, false),
                            TextPage(QSizeF(300, 300), {}, 0, {}, false),
                            TextPage(QSizeF(400, 500), {{"beta", {50, 80}}, {"gamma", {250, 420}}}, 0, {}, false)});
    // Kept to show at the end that cropping only reads its source.
    const QByteArray before = bytes_of(source);
    const auto document = MuPdfDocument::open(source);
    CropSettings settings;
    settings.mode = CropMode::Auto;
    settings.margins = {2, 2, 2, 2}; // a glyph's ink alone cut tight would lose its font box
    QStringList steps;
    const CropCounts counts = crop_pdf(
        *document, dir.filePath("out.pdf"), settings,
        [&](const QString &text, int value) { steps << text + " " + QString::number(value); });
    EXPECT_EQ(counts.cropped, 2);
    EXPECT_EQ(counts.skipped, 1);
    EXPECT_EQ(steps.first(), "Preparing crop... 0");
    // With three pages the steps are one for preparing, three for analysing, three for writing,
    // then saving and done. Writing therefore starts at index 4 with the value 3, and the last
    // value is 2 * 3 + 1 = 7.
    EXPECT_EQ(steps[1], "Analyzing page 1/3... 0");
    EXPECT_EQ(steps[4], "Writing page 1/3... 3");
    EXPECT_EQ(steps.mid(steps.size() - 2), QStringList({"Saving cropped PDF... 6", "Done. 7"}));
    const QList<QSizeF> sizes = page_sizes(dir.filePath("out.pdf"));
    ASSERT_EQ(sizes.size(), 3);
    // The page shrinks from 400 x 500 to the word plus 2 mm, or 5.67 points, on each side. The
    // bounds leave room for the exact extent of the glyphs.
    EXPECT_LT(sizes[0].width(), 45);
    EXPECT_LT(sizes[0].height(), 25);
    // Skipped means not cropped, not left out: the blank page is still in the copy at its full
    // size, so page numbers stay the same.
    EXPECT_EQ(sizes[1], QSizeF(300, 300));
    const QList<QList<FoundWord>> words = read_words(dir.filePath("out.pdf"));
    ASSERT_EQ(words[0].size(), 1);
    EXPECT_EQ(words[0][0].text, "alpha");
    EXPECT_LT(words[0][0].box.left(), 7);
    // beta and gamma stand in opposite corners, and one clip has to span both.
    ASSERT_EQ(words[2].size(), 2);
    EXPECT_EQ(bytes_of(source), before);
}

TEST(CropPdf, TheUniformSizePutsEachClipAtTheTopLeftOfTheLargestPage) {
    QTemporaryDir dir;
    const QString source = dir.filePath("sizes.pdf");
    write_text_pdf(source, {TextPage(QSizeF(300, 400)), TextPage(QSizeF(350, 380)), TextPage(QSizeF(320, 420))});
    const auto document = MuPdfDocument::open(source);
    CropSettings settings;
    // Without margins each clip is the whole page, so the common size is 350 from the second page
    // by 420 from the third.
    settings.margins = {0, 0, 0, 0};
    settings.uniform_size = true;
    const CropCounts counts = crop_pdf(*document, dir.filePath("out.pdf"), settings);
    EXPECT_EQ(counts.cropped, 3);
    EXPECT_EQ(page_sizes(dir.filePath("out.pdf")), QList<QSizeF>(3, QSizeF(350, 420)));

    // A separate one-word page shows where the content lands, which sizes alone cannot tell.
    // uniform_size is still set, but with a single clip the common size is that clip's own.
    write_text_pdf(dir.filePath("word.pdf"), {TextPage(QSizeF(200, 200), {{"delta", {40, 40}}}, 0, {}, false)});
    const auto word = MuPdfDocument::open(dir.filePath("word.pdf"));
    settings.margins = {10, 10, 10, 10}; // 28.35 points off each edge
    crop_pdf(*word, dir.filePath("word_out.pdf"), settings);
    const QList<QList<FoundWord>> words = read_words(dir.filePath("word_out.pdf"));
    ASSERT_EQ(words[0].size(), 1);
    // The word stood at x 40, and the clip's left edge becomes x 0 of the new page, so it is now
    // at 40 - 28.35 = 11.65.
    EXPECT_NEAR(words[0][0].box.left(), 40 - 10 * 72 / 25.4, 0.5) << "28.35 points cut off the left edge";
    const QList<QSizeF> cut = page_sizes(dir.filePath("word_out.pdf"));
    ASSERT_EQ(cut.size(), 1);
    EXPECT_NEAR(cut[0].width(), 200 - 20 * 72 / 25.4, 0.01);
}

TEST(CropPdf, NeverWritesOverItsSource) {
    QTemporaryDir dir;
    const QString source = dir.filePath("book.pdf");
    write_numbered_pdf(source, 2);
    const QByteArray before = bytes_of(source);
    const auto document = MuPdfDocument::open(source);
    // The second spelling names the same file through "/./", so equal strings cannot be the test
    // for equal files.
    for (const QString &output : {source, dir.path() + "/./book.pdf"}) {
        try {
            crop_pdf(*document, output, CropSettings{});
            // Reached only if crop_pdf returns without throwing.
            ADD_FAILURE() << "written over " << output.toStdString();
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(e.message(), OVER_THE_SOURCE_MESSAGE);
        }
    }
    EXPECT_EQ(bytes_of(source), before);
}
