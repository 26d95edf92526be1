/*
 * Checks how the lines of a PDF page are put in reading order when full-width and two-column
 * regions follow each other. The ordering takes the lines with the page width and gives no result
 * when it finds no columns; otherwise the left column of a region comes before its right one. The
 * tests turn the result into one string, so a single comparison covers both the decision and the
 * order.
 */
#include "eklo_book/editor/wud_text/pdf_reading_order.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::book::editor::wud_text;

namespace {

// A line named by its text; "Задача" and the like count as prose (five letters or more).
PdfReadingLine line(const char *text, double x, double y, double right, int block = 0) {
    // Plain and marked text are the same here; a test that needs them to differ sets marked
    // afterwards.
    const QString t = QString::fromUtf8(text);
    return PdfReadingLine{x, y, t, t, block, right};
}

// A missing result reads "none", which keeps it apart from an empty list. Names are joined by
// spaces, which is why the test lines use hyphens inside their names.
QString order_text(const std::optional<QList<PdfReadingLine>> &order) {
    if (!order) return QStringLiteral("none");
    QStringList names;
    for (const PdfReadingLine &l : *order) names << l.raw;
    return names.join(' ');
}

} // namespace

TEST(MixedColumns, OrdersByCase) {
    // Two columns on a 400-point page: the left column ends at 180, the right one starts at 220.
    const QList<PdfReadingLine> two_columns = {
        line("Левая-один", 40, 100, 180),  line("Правая-один", 220, 100, 360), line("Левая-два", 40, 114, 180),
        line("Правая-два", 220, 114, 360), line("Левая-три", 40, 128, 180),    line("Правая-три", 220, 128, 360),
    };
    // Two facing heights are enough, as 100 and 114 show, but 100 and 103 count as one. The needed
    // gutter grows with the page: from 142 to 150 is 8 points and passes at width 300, while from
    // 141 to 150 is 9 and fails at width 400.
    struct Case {
        const char *name;
        // A full-width line inside a column region cuts it in two, and the parts are ordered
        // separately. In the last case the introduction crosses the gutter, but the jump from y 54
        // to 200 puts it in another band, so it does not hide the columns below.
        QList<PdfReadingLine> lines;
        double width;
        const char *order;
    } cases[] = {
        {"three lines only",
         {line("Первая", 40, 100, 180), line("Вторая", 220, 100, 360), line("Третья", 40, 114, 180)},
         400,
         "none"},
        {"one column of prose",
         {line("Строка-один", 40, 100, 360), line("Строка-два", 40, 114, 360), line("Строка-три", 40, 128, 360),
          line("Строка-четыре", 40, 142, 360)},
         400,
         "none"},
        {"two columns facing on three heights", two_columns, 400,
         "Левая-один Левая-два Левая-три Правая-один Правая-два Правая-три"},
        {"a full-width line between two column regions stays between them",
         {line("Левая-один", 40, 100, 180), line("Правая-один", 220, 100, 360), line("Левая-два", 40, 114, 180),
          line("Правая-два", 220, 114, 360), line("Широкая-строка", 40, 128, 360), line("Левая-три", 40, 142, 180),
          line("Правая-три", 220, 142, 360), line("Левая-четыре", 40, 156, 180), line("Правая-четыре", 220, 156, 360)},
         400,
         "Левая-один Левая-два Правая-один Правая-два Широкая-строка Левая-три Левая-четыре Правая-три Правая-четыре"},
        {"facing on one height only (a caption beside a diagram)",
         {line("Подпись", 40, 100, 180), line("Пояснение", 220, 100, 360), line("Абзац-один", 40, 114, 360),
          line("Абзац-два", 40, 128, 360)},
         400,
         "none"},
        {"heights within four points count once",
         {line("Левая-один", 40, 100, 180), line("Правая-один", 220, 100, 360), line("Левая-два", 40, 103, 180),
          line("Правая-два", 220, 103, 360)},
         400,
         "none"},
        {"a gap of 7 points on a 300-point page is no gutter",
         {line("Левая-один", 20, 100, 143), line("Правая-один", 150, 100, 280), line("Левая-два", 20, 114, 143),
          line("Правая-два", 150, 114, 280)},
         300,
         "none"},
        {"a gap of 8 points on a 300-point page is one",
         {line("Левая-один", 20, 100, 142), line("Правая-один", 150, 100, 280), line("Левая-два", 20, 114, 142),
          line("Правая-два", 150, 114, 280)},
         300,
         "Левая-один Левая-два Правая-один Правая-два"},
        {"on a 400-point page the minimum gap is 10 points",
         {line("Левая-один", 20, 100, 141), line("Правая-один", 150, 100, 380), line("Левая-два", 20, 114, 141),
          line("Правая-два", 150, 114, 380)},
         400,
         "none"},
        {"short and narrow lines are no evidence",
         {line("1", 40, 100, 50), line("2", 220, 100, 230), line("3", 40, 114, 50), line("4", 220, 114, 230)},
         400,
         "none"},
        {"bands apart: only the band with columns is split",
         {line("Вступление-один", 40, 40, 360), line("Вступление-два", 40, 54, 360), line("Левая-один", 40, 200, 180),
          line("Правая-один", 220, 200, 360), line("Левая-два", 40, 214, 180), line("Правая-два", 220, 214, 360)},
         400,
         "Вступление-один Вступление-два Левая-один Левая-два Правая-один Правая-два"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(order_text(order_mixed_columns(c.lines, c.width)), QString::fromUtf8(c.order));
    }
}

TEST(MixedColumns, InputOrderDoesNotMatterAndFieldsSurvive) {
    // The input follows neither rows nor columns; the block numbers 1 to 4 give the expected
    // places.
    QList<PdfReadingLine> lines = {
        line("Правая-два", 220, 114, 360, 4),
        line("Левая-один", 40, 100, 180, 1),
        line("Правая-один", 220, 100, 360, 3),
        line("Левая-два", 40, 114, 180, 2),
    };
    // Marked now differs from raw, so a line rebuilt from its raw text would fail the last check.
    lines[0].marked = QStringLiteral("**Правая-два**");
    const auto order = order_mixed_columns(lines, 400);
    // Must stop the test on failure, since the result is dereferenced below.
    ASSERT_TRUE(order.has_value());
    EXPECT_EQ(order_text(order), QStringLiteral("Левая-один Левая-два Правая-один Правая-два"));
    EXPECT_EQ(order->last(), lines[0]) << "every field of a line is kept";
}
