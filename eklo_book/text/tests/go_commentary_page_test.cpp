// A page of Go commentary printed at 300 dpi and read by Tesseract: the checked-in OCR text
// (tests/data/go_commentary_ocr.txt) is what the move review's tests run on, and this test reads
// the page again so that the fixture stays what Tesseract makes of it.
#include "eklo_book/text/text_ocr.h"

#include "eklo_core/testing/qt_printers.h"

#include <QFile>
#include <QFont>
#include <QPainter>

#include <gtest/gtest.h>

using namespace eklo::book::text_ocr;

namespace {

const QStringList COMMENTARY{
    QStringLiteral("Ход чёрных. Чёрные начинают ходом ❶ в углу."),
    QStringLiteral("Белые отвечают ② и затем ④ на краю доски."),
    QStringLiteral("После ❸ и ⑥ у белых остаётся слабая группа."),
    QStringLiteral("Ход ○12 защищает, но ●13 захватывает камни."),
    QStringLiteral("Лучше было сыграть б. 5 вместо простого хода."),
};

QImage commentary_page(double scale) {
    QImage image(int(420 * scale), int(160 * scale), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(11);
    painter.setFont(font);
    for (qsizetype i = 0; i < COMMENTARY.size(); ++i) painter.drawText(QPointF(30, 40 + 20 * i), COMMENTARY[i]);
    return image;
}

} // namespace

TEST(GoCommentaryPage, TesseractReadsItAsTheFixtureHolds) {
    if (project_tessdata().isEmpty()) GTEST_SKIP() << "no Tesseract Russian data";
    QFile fixture(QStringLiteral(EKLO_TEXT_TEST_DATA "/go_commentary_ocr.txt"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QString expected = QString::fromUtf8(fixture.readAll()).trimmed();
    const QString read = ocr_pdf_page_without_diagrams(commentary_page, {}, 300.0 / 72.0).trimmed();
    EXPECT_EQ(read, expected);
}
