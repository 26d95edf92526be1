/*
 * Checks when a page's embedded text must give way to image OCR, when an OCR result is complete
 * enough, and how its lines are joined. Pages drawn by the tests then go through recognition and
 * speck removal, so the expected text and the place of each mark are known. Positions are in
 * points and the images are made at a scale, which the helpers apply when they draw or count
 * pixels. Only the recognition test needs Tesseract data, and it skips itself without them.
 */
#include "eklo_book/text/text_ocr.h"

#include "eklo_core/testing/qt_printers.h"

#include <QFont>
#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

using namespace eklo::book::text_ocr;

namespace {

const QStringList PAGE_LINES{
    QStringLiteral("Чёрные начинают и захватывают три камня в углу."),
    QStringLiteral("Белые отвечают ударом и строят стену вдоль края."),
    QStringLiteral("Эта позиция часто встречается в партиях мастеров."),
    QStringLiteral("Вместо простого соединения лучше сыграть атари."),
    QStringLiteral("После размена у чёрных остаётся живая группа."),
    QStringLiteral("Правильный ответ показан на следующей странице."),
};

// A generated Russian page: 420 × 595 points, six prose lines and a board-sized box of noise.
QImage russian_page(double scale, const QRectF &board) {
    QImage image(int(420 * scale), int(595 * scale), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // From here on all coordinates and the font size are in points; the painter turns them into
    // pixels.
    painter.scale(scale, scale);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(11);
    painter.setFont(font);
    // The baselines run from 60 to 150, well above the board that the test puts at 200.
    for (qsizetype i = 0; i < PAGE_LINES.size(); ++i) painter.drawText(QPointF(30, 60 + 18 * i), PAGE_LINES[i]);
    painter.setPen(QPen(Qt::black, 1));
    for (int k = 0; k <= 8; ++k) {
        painter.drawLine(QPointF(board.left(), board.top() + k * board.height() / 8),
                         QPointF(board.right(), board.top() + k * board.height() / 8));
        painter.drawLine(QPointF(board.left() + k * board.width() / 8, board.top()),
                         QPointF(board.left() + k * board.width() / 8, board.bottom()));
    }
    // Letters inside the board that must not turn up in the recognised text.
    painter.drawText(QPointF(board.left() + 10, board.top() + 40), QStringLiteral("ЖЖЖ 123"));
    return image;
}

qsizetype edit_distance(const QString &a, const QString &b) {
    // One row of the Levenshtein table is enough: before round i it holds the distances from the
    // first i - 1 characters of `a` to each prefix of `b`.
    std::vector<qsizetype> row(size_t(b.size() + 1));
    for (qsizetype j = 0; j <= b.size(); ++j) row[size_t(j)] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            // The old value is kept before it is overwritten, because the next column needs it as
            // its diagonal.
            const qsizetype up = row[size_t(j)];
            row[size_t(j)] = std::min({up + 1, row[size_t(j - 1)] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[size_t(b.size())];
}

} // namespace

TEST(TextOcr, DamagedTextLayers) {
    struct Case {
        const char *text;
        bool needs;
    };
    // An empty layer, or one with nothing but a marker and asterisks, needs OCR. Numbers alone are
    // no damage: the line with B4, W17 and 12 passes, while the one with "Б4а7" does not.
    const Case cases[] = {
        {"", true},
        {"@GOMARK:BLACK_TRIANGLE@ ** *", true},
        {"Ход Б4а7 и 123", true},
        {"Черные ходят B4, затем W17 на стр. 12", false},
        {"Страница 1234/5", true},
        {"слово_ПРОБ текст", true},
        {"тексТекст / дальше", true},
        {"Обычный русский текст без цифр.", false},
    };
    for (const Case &c : cases) EXPECT_EQ(embedded_text_needs_image_ocr(QString::fromUtf8(c.text)), c.needs) << c.text;
}

TEST(TextOcr, CompletenessAndLineJoining) {
    const QString words = QStringLiteral("слово ").repeated(20);
    // 79 characters are too few even against a layer of seven letters, while the 120 of `words`
    // are enough.
    EXPECT_FALSE(image_ocr_is_complete(QString(79, u'ж'), QStringLiteral("коротко")));
    EXPECT_TRUE(image_ocr_is_complete(words, QStringLiteral("коротко")));
    // The layer " * " has no letters to compare with, so a single letter will do; digits alone do
    // not, even against an empty layer.
    EXPECT_TRUE(image_ocr_is_complete(QStringLiteral("a"), QStringLiteral(" * ")));
    EXPECT_FALSE(image_ocr_is_complete(QStringLiteral("123"), QString()));
    // A result one third as long as the layer's text counts as incomplete.
    EXPECT_FALSE(image_ocr_is_complete(words, words.repeated(3)));
    // A hyphen at a line end goes only when a small letter follows: "захва-" and "тывают" become
    // one word, but the hyphens before "Чёрные" and "5" stay. An empty line still separates
    // paragraphs.
    EXPECT_EQ(join_tesseract_paragraph_lines(QStringLiteral(" захва-\nтывают  камни\n\nБелые-\nЧёрные\nход-\n5 ")),
              QStringLiteral("захватывают камни\n\nБелые- Чёрные ход- 5"));
}

TEST(TextOcr, ReadsAGeneratedRussianPageWithoutItsBoard) {
    if (project_tessdata().isEmpty()) GTEST_SKIP() << "no Tesseract Russian data";
    const QRectF board(250, 200, 160, 160);
    // The second box ends at 480 × 660 points, beyond the page of 420 × 595, so boxes that stick
    // out must be handled too.
    const QString text = ocr_pdf_page_without_diagrams([&](double scale) { return russian_page(scale, board); },
                                                       {board, QRectF(380, 560, 100, 100)});
    const QString expected = PAGE_LINES.join(u' ');
    // Each wrong, missing or extra character costs one edit, so 0.97 allows about three in a
    // hundred.
    const double accuracy = 1.0 - double(edit_distance(text, expected)) / double(expected.size());
    EXPECT_GE(accuracy, 0.97) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("ЖЖЖ")));
    // Kept lines: Tesseract's line breaks stay.
    const QString lines = ocr_pdf_page_without_diagrams([&](double scale) { return russian_page(scale, board); },
                                                        {board}, 4.0, true);
    // Six printed lines have five breaks between them.
    EXPECT_GE(lines.count(u'\n'), 5);
    EXPECT_EQ(ocr_pdf_page_without_diagrams([](double) { return QImage(); }, {}), QString());
}

namespace {

// Dark pixels inside `area` (in points) of an image at `scale` pixels per point.
int ink_in(const QImage &image, const QRectF &area, double scale) {
    int n = 0;
    // Rounded outwards to whole pixels and cut to the image, so no pixel outside it is read.
    // QRect's right and bottom are inclusive, hence the <= in the loops.
    const QRect r = QRectF(area.topLeft() * scale, area.size() * scale).toAlignedRect() & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += qGray(image.pixel(x, y)) < 180;
    return n;
}

} // namespace

TEST(TextOcr, SpecksGoButSmallGlyphsOfALineStay) {
    const QRectF line(20, 20, 120, 20), dust(200, 100, 60, 40);
    // A dot of one point is a single pixel at scale 1 and 4 × 4 pixels at scale 4, so the size
    // limit for specks has to follow the scale.
    for (const double scale : {1.0, 2.0, 4.0}) {
        for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_Grayscale8}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " format " << int(format));
            QImage page(int(300 * scale), int(200 * scale), format);
            page.fill(Qt::white);
            {
                QPainter painter(&page);
                painter.scale(scale, scale);
                QFont font(QStringLiteral("DejaVu Sans"));
                font.setPixelSize(9);
                painter.setFont(font);
                // The dots of these letters are about as small as the dust; only their place in a
                // line of text sets them apart.
                painter.drawText(QPointF(line.left() + 2, line.top() + 14), QStringLiteral("i. 1 ii, l.i"));
                // Dust: lone dots and a lone small blot, far from any text.
                painter.fillRect(QRectF(dust.left() + 5, dust.top() + 5, 1, 1), Qt::black);
                painter.fillRect(QRectF(dust.left() + 30, dust.top() + 20, 1.5, 1.5), Qt::black);
                painter.fillRect(QRectF(dust.left() + 45, dust.top() + 8, 6, 5), Qt::black);
            }
            const int before = ink_in(page, line, scale);
            // Without ink to begin with, the comparisons below would hold for an empty page.
            ASSERT_GT(before, 0);
            ASSERT_GT(ink_in(page, dust, scale), 0);
            const QImage cleaned = without_specks(page, scale);
            EXPECT_EQ(cleaned.size(), page.size());
            // The count must be exactly the same: not one dark pixel of the text may be lost.
            EXPECT_EQ(ink_in(cleaned, line, scale), before);
            EXPECT_EQ(ink_in(cleaned, dust, scale), 0);
        }
    }
}
