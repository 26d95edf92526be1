/*
 * Checks the orderings that bring the positioned text lines of a page into reading order: visual
 * rows, a grid of diagram boxes, task blocks and numbered answers. The special layouts fall back
 * to visual rows when the page gives too little evidence, such as a single box or no task heading.
 * order_pdf_text_line_records also accepts a mixed-column ordering, whose result takes precedence.
 * The tests compare the marked texts, so the helper gives a record the same plain and marked text.
 */
#include "eklo_book/editor/wud_text/reading_order.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book::editor::wud_text;

namespace {

// The last field of the record is the right edge, so the width is added to x: a line at 40 with
// width 200 ends at 240.
LineRecord line(double x, double y, const QString &text, int block = 0, double width = 120) {
    return LineRecord{x, y, text, text, block, x + width};
}

QStringList texts(const QList<LineRecord> &records) {
    QStringList out;
    for (const LineRecord &r : records) out << r.marked;
    return out;
}

} // namespace

TEST(ReadingOrder, VisualRowsCompareWithTheFirstRecordOfTheRow) {
    // The row starts with "a" at 100. "c" at 106 is 6 below it and still belongs, while "d" at
    // 106.5 starts a new row although it is just 0.5 below "c". In one row "d" would come first,
    // with the smallest x.
    const QList<LineRecord> records{line(50, 106, "c"), line(10, 100, "a"), line(30, 104, "b"), line(5, 106.5, "d")};
    EXPECT_EQ(texts(order_visual_text_rows(records)), (QStringList{"a", "b", "c", "d"}));
    EXPECT_TRUE(order_visual_text_rows({}).isEmpty());
}

TEST(ReadingOrder, TaskCardGrid) {
    // The boxes are given out of order, so the grid has to be sorted into rows and columns first.
    // A box takes the caption just above it and the text below it: y 85 and 310 belong to a box
    // from 100 to 300. The title at 40 is too far above and stays in front.
    const QList<QRectF> boxes{QRectF(300, 100, 200, 200), QRectF(50, 100, 200, 200), QRectF(50, 400, 200, 200),
                              QRectF(300, 400, 200, 200)};
    const QList<LineRecord> records{
        line(60, 610, "bottom left text", 0, 100),  line(310, 610, "bottom right text", 0, 100),
        line(60, 310, "top left text", 0, 100),     line(310, 310, "top right text", 0, 100),
        line(310, 85, "top right caption", 0, 100), line(60, 385, "bottom left caption", 0, 100),
        line(60, 40, "Page title", 0, 300),         line(60, 330, "top left more", 0, 100)};
    EXPECT_EQ(texts(order_problem_grid_line_records(records, boxes)),
              (QStringList{"Page title", "top left text", "top left more", "top right caption", "top right text",
                           "bottom left caption", "bottom left text", "bottom right text"}));
    // One box: visual rows.
    EXPECT_EQ(texts(order_problem_grid_line_records(records, {boxes[0]})), texts(order_visual_text_rows(records)));
}

TEST(ReadingOrder, Book34TaskBlocks) {
    // Task 4 is printed below task 5 but read before it, with the reference block from the right
    // column between them. The lines at y 420 and 421 share a row and are joined into one record.
    const double width = 600;
    const QList<LineRecord> records{
        line(40, 40, "Тема страницы", 9, 200),    line(40, 100, "**Задача 5. Ход черных**", 1, 200),
        line(40, 120, "текст пятой", 1, 200),     line(340, 100, "Справочная диаграмма 2", 2, 200),
        line(340, 120, "текст справки", 2, 200),  line(40, 400, "Задача 4. Ход белых", 3, 200),
        line(40, 420, "текст четвертой", 3, 100), line(150, 421, "и хвост", 3, 100),
    };
    EXPECT_EQ(texts(order_book34_task_records(records, width)),
              (QStringList{"Тема страницы", "Задача 4. Ход белых", "текст четвертой и хвост", "Справочная диаграмма 2",
                           "текст справки", "**Задача 5. Ход черных**", "текст пятой"}));
    // A letter "б" inside the task number is read as the digit 6, so "1б" becomes "16".
    const auto fixed = order_book34_task_records({line(40, 100, "Задача 1б. Ход чёрных")}, width);
    EXPECT_EQ(fixed.front().marked, QStringLiteral("Задача 16. Ход чёрных"));
    // Without headings: visual rows.
    EXPECT_EQ(texts(order_book34_task_records({line(40, 120, "b"), line(40, 100, "a")}, width)),
              (QStringList{"a", "b"}));
}

TEST(ReadingOrder, AnswerColumns) {
    const double width = 600;
    // The PDF stores the left column first.
    const QList<LineRecord> records{
        line(40, 20, "Ответы", 0, 200),          line(40, 100, "251", 1, 20),
        line(70, 100, "левая первая", 1, 200),   line(40, 300, "253", 1, 20),
        line(70, 300, "левая вторая", 1, 200),   line(340, 100, "252", 2, 20),
        line(370, 100, "правая первая", 2, 200), line(340, 300, "254", 2, 20),
        line(370, 300, "правая вторая", 2, 200),
    };
    // The answers run across the columns, left then right at the same height, and a number stays
    // with the text beside it: 251 and 252 at y 100, then 253 and 254 at y 300.
    EXPECT_EQ(texts(order_pdf_text_line_records(records, width)),
              (QStringList{"Ответы", "251", "левая первая", "252", "правая первая", "253", "левая вторая", "254",
                           "правая вторая"}));
}

TEST(ReadingOrder, SingleAnswerNumberComesBeforeItsText) {
    // The number sits 2 points lower than its text, so sorting by y alone would put it second.
    const QList<LineRecord> records{line(70, 100, "Белые ходят первыми и живут", 0, 300), line(40, 102, "12", 1, 20),
                                    line(70, 114, "вторая строка ответа", 0, 300)};
    EXPECT_EQ(texts(order_pdf_text_line_records(records, 600)),
              (QStringList{"12", "Белые ходят первыми и живут", "вторая строка ответа"}));
    // One answer row without column evidence: top to bottom, left to right.
    const QList<LineRecord> row{line(300, 50, "2", 0, 10), line(40, 50, "1", 0, 10), line(40, 80, "текст", 0, 10)};
    EXPECT_EQ(texts(order_pdf_text_line_records(row, 600)), (QStringList{"1", "2", "текст"}));
    // The mixed-column ordering wins when it finds columns.
    const MixedColumnOrder reversed = [](const QList<LineRecord> &r, double) {
        return std::optional<QList<LineRecord>>(QList<LineRecord>(r.rbegin(), r.rend()));
    };
    EXPECT_EQ(texts(order_pdf_text_line_records(row, 600, reversed)), (QStringList{"текст", "1", "2"}));
}
