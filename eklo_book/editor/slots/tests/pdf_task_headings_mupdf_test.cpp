// Task headings read by MuPDF from a PDF page written in DejaVu Serif, its italic face included.
#include "eklo_book/editor/pdf/pdf_page_dict.h"
#include "eklo_book/editor/slots/structured_task_links.h"

#include "eklo_core/testing/qt_printers.h"

#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace stl = eklo::book::editor::structured_task_links;
using eklo::book::editor::BookTarget;
using eklo::book::editor::PdfDictReader;

namespace {

// The baseline is measured from the top of the page, so larger values lie lower.
struct Line {
    const char *text;
    bool italic;
    double baseline;
};

// One A5 page (points as pixels) with the lines at x 60 and a board frame drawn at 60..260 x 300..500.
QString write_page(const QTemporaryDir &dir, const QList<Line> &lines) {
    const QString path = dir.filePath("headings.pdf");
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A5));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // At 72 dots per inch a pixel is a point. Together with the zero margins this makes the
    // painter's coordinates those of the page, so the frames in the test can repeat the same
    // numbers.
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.drawRect(QRectF(60, 300, 200, 200));
    for (const Line &line : lines) {
        QFont font(QStringLiteral("DejaVu Serif"));
        font.setPixelSize(12);
        font.setItalic(line.italic);
        painter.setFont(font);
        painter.drawText(QPointF(60, line.baseline), QString::fromUtf8(line.text));
    }
    // The PDF is complete only after this call, and the reader opens the file right after the
    // return.
    painter.end();
    return path;
}

// Drops the tops and keeps the task numbers in the order found.
QList<int> numbers(const QList<std::pair<double, int>> &headings) {
    QList<int> out;
    for (const auto &h : headings) out << h.second;
    return out;
}

TEST(PdfTaskHeadingsMuPdf, ItalicWholeTaskLinesOfARealPdfPage) {
    QTemporaryDir dir;
    const QString path = write_page(dir, {{"Задача № 3.", true, 100},
                                          {"Ход чёрных, белые живут", true, 130},
                                          {"Задача 4", false, 160},
                                          {"Ответ на задачу 5:", true, 190},
                                          {"Задача 6 и ещё текст", true, 220},
                                          {"Problem 7", true, 515}}); // just below the board: its caption
    PdfDictReader reader(path);
    ASSERT_EQ(reader.page_count(), 1);
    const auto page = reader.page(0);
    const QList<QRectF> frames = {QRectF(60, 300, 200, 200)};
    // Tasks 3 and 5 are whole italic lines. 4 is upright, 6 has more text behind it, and 7 is the
    // caption of the frame. Leaving out the frames brings back 7, dropping the italic rule brings
    // back 4.
    EXPECT_EQ(numbers(stl::pdf_task_headings(page, true, frames)), QList<int>({3, 5}));
    EXPECT_EQ(numbers(stl::pdf_task_headings(page, true)), QList<int>({3, 5, 7}));
    EXPECT_EQ(numbers(stl::pdf_task_headings(page, false, frames)), QList<int>({3, 4, 5}));
    const QList<std::pair<double, int>> tops = stl::pdf_task_headings(page, true, frames);
    ASSERT_EQ(tops.size(), 2);
    EXPECT_LT(tops[0].first, 100) << "the top of the line, above its baseline";
    // The baseline is at 100 and the font 12 high, so the top has to lie a little above 100 and
    // well below 80.
    EXPECT_GT(tops[0].first, 80);

    // A board whose top lies below a heading belongs to it.
    BookTarget board;
    board.page = 1;
    board.position = 1;
    board.link_id = 11;
    // The box holds edges, not a size: it is the frame QRectF(60, 300, 200, 200) again.
    board.box = {60.0, 300.0, 260.0, 500.0};
    QList<BookTarget> records = {board};
    const auto page_for = [&](int n) -> std::optional<eklo::book::editor::PdfPageDict> {
        // Records count pages from 1 and the reader from 0, so page 1 here is reader.page(0).
        if (n == 1) return page;
        return std::nullopt;
    };
    EXPECT_TRUE(stl::assign_answers_by_pdf_headings(records, page_for).isEmpty());
    // Heading 5, with its baseline at 190, is the last one above the board's top at 300.
    EXPECT_EQ(records[0].extra.value("heading_task").toInt(), 5);
}

} // namespace
