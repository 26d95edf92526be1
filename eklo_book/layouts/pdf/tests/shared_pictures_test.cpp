// Pictures drawn by the book writer, judged by poppler and qpdf: one image object per distinct
// picture however often the pages show it.
#include "eklo_book/layouts/pdf/pdf_book_writer.h"
#include "eklo_core/testing/pdf_readers.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>

using eklo::book::layouts::pdf::PdfBookWriter;

namespace {

QByteArray png(QRgb colour, bool marked = false) {
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(colour);
    if (marked) image.setPixel(30, 30, qRgb(0, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(SharedPictures, EqualPicturesAreOneImageObjectAndPagesStayApart) {
    const QByteArray a = png(qRgb(250, 200, 120)), b = png(qRgb(120, 160, 250));
    const QByteArray a_marked = png(qRgb(250, 200, 120), true); // differs from a by one pixel
    // Per page, the pictures in drawing order; the two blank pages are equal pages.
    const std::vector<std::vector<QByteArray>> pages = {{a, a, b}, {}, {a, b}, {}, {b, a_marked}};
    QTemporaryDir dir;
    const QString path = dir.filePath("book.pdf");
    {
        PdfBookWriter writer(path, QString());
        for (const auto &pictures : pages) {
            writer.begin_page(QSizeF(300, 300));
            double x = 10;
            for (const QByteArray &picture : pictures) {
                writer.picture_box(QRectF(x, 10, 60, 60), picture);
                x += 70;
            }
            writer.end_page();
        }
        writer.close();
    }
    EXPECT_TRUE(eklo::testing::passes_qpdf_check(path));
    EXPECT_EQ(eklo::testing::poppler_info(path, "Pages"), "5");

    const QList<eklo::testing::PdfImageRow> images = eklo::testing::poppler_images(path);
    ASSERT_EQ(images.size(), 7);
    std::map<int, int> per_page;
    std::set<int> objects;
    for (const auto &row : images) {
        ++per_page[row.page];
        objects.insert(row.object);
    }
    EXPECT_EQ(per_page, (std::map<int, int>{{1, 3}, {3, 2}, {5, 2}}));
    EXPECT_EQ(objects.size(), 3u) << "a, b and the marked a";
    // Drawing order on each page: a a b | a b | b a'.
    EXPECT_EQ(images[0].object, images[1].object);
    EXPECT_EQ(images[0].object, images[3].object);
    EXPECT_EQ(images[2].object, images[4].object);
    EXPECT_EQ(images[2].object, images[5].object);
    EXPECT_NE(images[6].object, images[0].object);
    for (int page : {2, 4}) EXPECT_TRUE(eklo::testing::poppler_text(path, page).trimmed().isEmpty());
}
