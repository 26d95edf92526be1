// The raster form draws through the preview renderer, which sets text with the GUI's fonts.
#include "eklo_book/problem_book/vector_board.h"
#include "eklo_core/errors.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace eklo::book::problem_book;

// A requested size under 180 is raised to 180, and a larger one such as 240 is kept. Each pixel
// must be exactly 0 or 255, so antialiased edges may not survive in the image.
TEST(MonochromePng, IsPureBlackAndWhiteAtLeast180Pixels) {
    const QString sgf = "(;SZ[19]AB[cq][dq]AW[cp][dp](;B[bp];W[bo]))";
    const QImage small = QImage::fromData(monochrome_png(sgf, 100, VariationPath{0}, std::nullopt), "PNG");
    ASSERT_FALSE(small.isNull());
    EXPECT_EQ(small.size(), QSize(180, 180));
    EXPECT_EQ(small.format(), QImage::Format_Grayscale8);
    int black = 0, white = 0;
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            const int v = qGray(small.pixel(x, y));
            ASSERT_TRUE(v == 0 || v == 255) << x << "," << y << " " << v;
            (v == 0 ? black : white) += 1;
        }
    }
    EXPECT_GT(black, 0); // the grid and the stones
    EXPECT_GT(white, black);
    EXPECT_EQ(QImage::fromData(monochrome_png(sgf, 240, std::nullopt, Viewport{0, 9, 10, 10}), "PNG").width(), 240);
    // The same SGF rendered above, so the viewport alone causes this refusal.
    EXPECT_THROW(monochrome_png(sgf, 100, std::nullopt, Viewport{15, 15, 10, 10}), eklo::core::Error);
    // Unreadable SGF throws as well; the caller does not get empty image data back.
    EXPECT_THROW(monochrome_png("not sgf", 100, std::nullopt, std::nullopt), eklo::core::Error);
}
