/*
 * Checks how photos are cut out of a book's PDF: reading the picture tokens, rendering an area at
 * a given width, caching the cuts, refusing unusable areas, opening protected files and sizing the
 * photo window. The rendering tests write a small PDF into a temporary folder, ask for an area as
 * PNG and look at its pixels or at the render and cache counts. The token and window-size tests
 * are tables of cases and need no file.
 */
#include "eklo_reader/pdf/page_images.h"

#include "eklo_reader/pdf/tests/reader_pdf_fixtures.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::reader;
using namespace eklo::reader::testing;

namespace {

// The mark of the fixture pages with 10 points of paper around it.
const PictureToken AROUND_MARK{MARK_X - 10, MARK_Y - 10, MARK_X + MARK_SIZE + 10, MARK_Y + MARK_SIZE + 10, {}};

// A missing PNG becomes a null image, so tests need only check isNull().
QImage image_of(const std::optional<QByteArray> &png) { return png ? QImage::fromData(*png, "PNG") : QImage(); }

class PageImagesTest : public ::testing::Test {
protected:
    // Each test gets a folder of its own, removed with the fixture, after the PageImages in the
    // test body are gone.
    QTemporaryDir dir;
    QString marked(int pages = 3) {
        const QString path = dir.filePath(QStringLiteral("marked.pdf"));
        write_marked_pdf(path, pages);
        return path;
    }
};

} // namespace

TEST(PictureTokenPattern, ReadsNumbersAndCaptionOfWholeTokensOnly) {
    struct Case {
        const char *text;
        bool matches;
        PictureToken token;
    };
    const Case cases[] = {
        {"@IMAGE:10,20.5,300,400: A board  @", true, {10, 20.5, 300, 400, QStringLiteral("A board")}},
        {"@IMAGE:0,0,1.25,2:@", true, {0, 0, 1.25, 2, QString()}},
        {"@IMAGE:1,2,3:three numbers@", false, {}},
        {"@IMAGE:1,2,x,4:letters@", false, {}},
        {"@IMAGE:-1,2,3,4:signed@", false, {}},
        {"@IMAGE:1,2,3,4.:dot without digits@", false, {}},
        {"@image:1,2,3,4:lower case@", false, {}},
    };
    for (const Case &c : cases) {
        const auto m = IMAGE_TOKEN.match(QString::fromUtf8(c.text));
        // match() also finds a token inside longer text, so the length is compared to be sure the
        // whole string was taken.
        const bool whole = m.hasMatch() && m.capturedLength() == QString::fromUtf8(c.text).size();
        EXPECT_EQ(whole, c.matches) << c.text;
        // parse is only given a real match; a wrong mismatch is already reported by the line
        // above.
        if (c.matches && whole) {
            EXPECT_EQ(parse(m), c.token) << c.text;
        }
    }
}

TEST_F(PageImagesTest, APhotoIsTheAreaOfThePageAtTheAskedWidth) {
    PageImages images(marked());
    const QImage photo = image_of(images.png(2, AROUND_MARK, 120));
    ASSERT_FALSE(photo.isNull());
    EXPECT_EQ(photo.size(), QSize(120, 120));
    // The mark fills the middle, paper the 10-point border (40 pixels at 4 pixels a point).
    EXPECT_EQ(photo.pixelColor(60, 60), QColor(Qt::black));
    EXPECT_EQ(photo.pixelColor(20, 20), QColor(Qt::white));
    EXPECT_EQ(photo.pixelColor(100, 100), QColor(Qt::white));
    // Columns 41 and 38 lie on either side of the mark's left edge at 40, which pins the scale and
    // offset. They keep off the edge itself, where smoothing may mix the colours.
    EXPECT_EQ(photo.pixelColor(41, 60), QColor(Qt::black));
    EXPECT_EQ(photo.pixelColor(38, 60), QColor(Qt::white));
}

TEST_F(PageImagesTest, CutsAreCachedPerPageRectangleAndWidthAndTheCacheEmptiesPast64) {
    PageImages images(marked());
    ASSERT_TRUE(images.png(1, AROUND_MARK, 100));
    ASSERT_TRUE(images.png(1, AROUND_MARK, 100));
    // Two equal requests, one render: the second came from the cache.
    EXPECT_EQ(images.renders(), 1);
    ASSERT_TRUE(images.png(1, AROUND_MARK, 101));
    ASSERT_TRUE(images.png(2, AROUND_MARK, 100));
    EXPECT_EQ(images.renders(), 3);
    // Three cuts are held already, so widths 10 to 71 on page 3 add the 62 that make 65. The next
    // new cut finds more than 64, empties the cache and is then the only one in it.
    for (int width = 10; images.cached() < 65; ++width) ASSERT_TRUE(images.png(3, AROUND_MARK, width));
    ASSERT_TRUE(images.png(3, AROUND_MARK, 500));
    EXPECT_EQ(images.cached(), 1);
    images.close();
    EXPECT_EQ(images.cached(), 0);
    // close() drops the cuts but does not end the object's use.
    EXPECT_TRUE(images.png(1, AROUND_MARK, 100)); // opened again
}

TEST_F(PageImagesTest, RectanglesAndPagesThatHoldNoPhotoGiveNothingAndAreNotCached) {
    PageImages images(marked());
    const PictureToken cases[] = {
        {60, 20, 40, 50, {}},     // inverted across
        {20, 60, 40, 50, {}},     // inverted down
        {20, 30, 40, 30, {}},     // flat
        {20, 30, 20, 50, {}},     // no width
        {150, 250, 260, 290, {}}, // past the page's right edge (200 points)
        {10, 250, 60, 400, {}},   // past its foot (300 points)
        {0, 0, 1, 300, {}},       // on the page, but 1000 pixels wide it would be a huge cut
    };
    for (const PictureToken &r : cases) {
        // Only the last case starts at x 0 and gets width 1000: 1 point across at 1000 pixels
        // would make its 300 points 300000 pixels high.
        EXPECT_FALSE(images.png(1, r, r.x0 == 0 ? 1000 : 200)) << r.x0 << "," << r.y0 << "," << r.x1 << "," << r.y1;
    }
    // Pages count from 1 and the file has three, so 0 and 4 are the nearest pages outside.
    EXPECT_FALSE(images.png(0, AROUND_MARK, 100));
    EXPECT_FALSE(images.png(4, AROUND_MARK, 100));
    EXPECT_EQ(images.cached(), 0);
    EXPECT_TRUE(images.png(1, {0, 0, 200, 300, {}}, 100)); // the whole page is a photo
}

TEST_F(PageImagesTest, AProtectedPdfGivesPhotosOnlyWithTheBooksPassword) {
    const QString path = dir.filePath(QStringLiteral("protected.pdf"));
    write_protected_pdf(path, QStringLiteral("book-secret"));
    // The right password comes first, to show that the file can be read; the wrong, absent and
    // missing-file cases then give nothing instead of throwing.
    EXPECT_TRUE(PageImages(path, QStringLiteral("book-secret")).png(1, AROUND_MARK, 60));
    EXPECT_FALSE(PageImages(path, QStringLiteral("wrong")).png(1, AROUND_MARK, 60));
    EXPECT_FALSE(PageImages(path).png(1, AROUND_MARK, 60));
    EXPECT_FALSE(PageImages(dir.filePath(QStringLiteral("missing.pdf"))).png(1, AROUND_MARK, 60));
}

TEST(PhotoWindowSize, FollowsTheRectangleWithinTheScreen) {
    struct Case {
        PictureToken rect;
        bool caption;
        int width, height, window_height;
    };
    const Case cases[] = {
        {{0, 0, 300, 200, {}}, false, 750, 500, 500},
        {{0, 0, 300, 200, {}}, true, 750, 500, 560},
        {{50, 100, 150, 700, {}}, false, 135, 810, 810}, // the height is held, the width follows
    };
    for (const Case &c : cases) {
        // In the third case the rectangle is 100 by 600, so height is the limit: 810 is three
        // quarters of 1080, and 810 / 6 gives the width 135. The caption case adds 60 to the
        // window's height and leaves the photo's size alone.
        const PhotoWindowSize size = photo_window_size(QSize(1920, 1080), c.rect, c.caption);
        EXPECT_EQ(size.width, c.width) << c.rect.x1;
        EXPECT_EQ(size.height, c.height) << c.rect.x1;
        EXPECT_EQ(size.window_height, c.window_height) << c.rect.x1;
    }
}
